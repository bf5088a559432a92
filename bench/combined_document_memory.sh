#!/bin/sh
# Peak memory and time of the combined documents for growing page counts.
#
# Builds bench/combined_document_bench.cpp (a target of the CMake build) in its own build folder,
# makes the 12-megapixel photos once into a cache folder, then builds one document for each format
# and page count under /usr/bin/time and prints the peak resident size and the time taken. The
# pages are made one after another in one process, so the peak is that of one page being made
# plus the join.
#
#   bench/combined_document_memory.sh                 PDF and TIFF (LZW), page counts 10 50 200
#   COUNTS="10 20" FORMATS=dcx bench/combined_document_memory.sh
#
# BUILD (default build-bench) is the build folder; the photos are kept in $BUILD/bench/photos and
# the documents are written to $BUILD/bench/out, each removed after it has been measured.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
COUNTS=${COUNTS:-10 50 200}
FORMATS=${FORMATS:-pdf tiff}
WORK=$BUILD/bench
PHOTOS=$WORK/photos
OUT=$WORK/out
PROGRAM=$BUILD/bench/combined_document_bench

if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target combined_document_bench >/dev/null
mkdir -p "$WORK"

largest=0
for count in $COUNTS; do
    [ "$count" -gt "$largest" ] && largest=$count
done
echo "Making $largest photos of 4000x3000 in $PHOTOS (once)..."
"$PROGRAM" make "$PHOTOS" "$largest"

echo "format  pages  peak RSS (MiB)  wall time  document"
for format in $FORMATS; do
    for count in $COUNTS; do
        rm -rf "$OUT"
        report=$WORK/time-$format-$count.txt
        result=$(/usr/bin/time -v -o "$report" "$PROGRAM" build "$PHOTOS" "$count" "$OUT" "$format")
        peak_kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$report")
        wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
        size=$(echo "$result" | sed -n 's/.*document \([0-9]* MiB\).*/\1/p')
        printf '%6s  %5s  %14s  %9s  %s\n' "$format" "$count" "$((peak_kib / 1024))" "$wall" "$size"
        rm -rf "$OUT"
    done
done
