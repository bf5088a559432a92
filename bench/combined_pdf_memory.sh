#!/bin/sh
# Peak memory and time of the combined PDF document for growing page counts.
#
# Builds the converter core in its own build folder, compiles bench/combined_pdf_bench.cpp against
# it, makes the 12-megapixel photos once into a cache folder, then builds one document for each
# page count under /usr/bin/time and prints the peak resident size and the time taken.
#
#   bench/combined_pdf_memory.sh              page counts 50 100 200
#   COUNTS="10 20" bench/combined_pdf_memory.sh
#
# BUILD (default build-bench) is the build folder; the photos are kept in $BUILD/bench/photos and
# the documents are written to $BUILD/bench/out, each removed after it has been measured.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
COUNTS=${COUNTS:-50 100 200}
WORK=$BUILD/bench
PHOTOS=$WORK/photos
OUT=$WORK/out
PROGRAM=$WORK/combined_pdf_bench

if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXAVO_TESTS=OFF \
        >/dev/null
fi
cmake --build "$BUILD" --target pixavo_converter_core pixavo_common >/dev/null
mkdir -p "$WORK"
# The library's own headers are system headers here, as in the CMake build.
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -Wall -Wextra \
    -I"$ROOT/converter/core" -I"$ROOT/common" -I"$ROOT/tests/support" \
    $(pkg-config --cflags MagickWand | sed 's/-I/-isystem /g') \
    "$ROOT/bench/combined_pdf_bench.cpp" -o "$PROGRAM" \
    "$BUILD/converter/libpixavo_converter_core.a" "$BUILD/common/libpixavo_common.a" \
    $(pkg-config --libs MagickWand libqpdf)

largest=0
for count in $COUNTS; do
    [ "$count" -gt "$largest" ] && largest=$count
done
echo "Making $largest photos of 4000x3000 in $PHOTOS (once)..."
"$PROGRAM" make "$PHOTOS" "$largest"

echo "pages  peak RSS (MiB)  wall time  document"
for count in $COUNTS; do
    rm -rf "$OUT"
    report=$WORK/time-$count.txt
    result=$(/usr/bin/time -v -o "$report" "$PROGRAM" build "$PHOTOS" "$count" "$OUT")
    peak_kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$report")
    wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
    size=$(echo "$result" | sed -n 's/.*document \([0-9]* MiB\).*/\1/p')
    printf '%5s  %14s  %9s  %s\n' "$count" "$((peak_kib / 1024))" "$wall" "$size"
    rm -rf "$OUT"
done
