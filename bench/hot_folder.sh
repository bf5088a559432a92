#!/bin/sh
# Scan cycles over a hot folder of many small pictures that are converted already.
#
# Builds bench/hot_folder_bench.cpp (a target of the CMake build), makes COUNT (default 10000)
# JPEGs of 64x48 pixels once in $BUILD/bench/hot/src, and runs three scan cycles of one process
# into $BUILD/bench/hot/out (TIFF, four conversions at once) under /usr/bin/time -v: the first
# converts every picture, the later ones find nothing new. Each cycle's time includes the scan's
# 2 s wait for its second look.
#
#   bench/hot_folder.sh
#   COUNT=2000 BUILD=$PWD/build bench/hot_folder.sh
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
COUNT=${COUNT:-10000}
WORK=$BUILD/bench/hot

if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target hot_folder_bench Pixavo_imgmill >/dev/null
mkdir -p "$WORK"

/usr/bin/time -v -o "$WORK/time.txt" "$BUILD/bench/hot_folder_bench" "$WORK" "$COUNT" \
    "$BUILD/dist/Pixavo_imgmill"
peak_kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
echo "peak resident size of the scanning process: $((peak_kib / 1024)) MiB"
