#!/usr/bin/env bash
# CPU time of AVIF and HEIC outputs: ImageMagick's convert at the encoders' own speed against the
# converter's silent run at its own speed (empty, the library's writer) and at the fastest encoder
# speed, 9 ([AVIF] speed / [HEIC] speed), on a few photos.
#
# Reproduce (from the top of the repository; cores 11-14 kept for it):
#
#   taskset -c 11-14 bash bench/heif_speed.sh
#   BENCH_FILES=8 taskset -c 11-14 bash bench/heif_speed.sh     more photos (default 4)
#   BENCH_SPEEDS="9 8 0" taskset -c 11-14 bash bench/heif_speed.sh   other speeds (default "9")
#
# The photos are the camera photos of the mate-backgrounds package (installed with apt-get when it
# is missing and the script runs as root), scaled to 3 megapixels; without them, synthetic plasma
# pictures of the same size. Each measurement is one run under /usr/bin/time -v of all the photos
# (convert once per photo, in a shell loop; the converter once for the whole folder, one photo at
# a time, PARAMS/threads=1); the CPU seconds are user plus system time of the run and everything
# it started. The table also shows the outputs' total size. Nothing here is a test: the numbers
# depend on the machine.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
COUNT=${BENCH_FILES:-4}
SPEEDS=${BENCH_SPEEDS:-9}
CONVERT=/usr/bin/convert
WORK=$BUILD/bench/heif_speed
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature

[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package 'time')" >&2; exit 1; }
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target Pixavo_imgmill >/dev/null
if [ ! -d "$PHOTO_FOLDER" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get install -y --no-install-recommends mate-backgrounds >/dev/null 2>&1 || true
fi

rm -rf "$WORK"
mkdir -p "$WORK/src" "$WORK/install" "$WORK/tmp"
photos=("$PHOTO_FOLDER"/*.jpg)
for ((n = 1; n <= COUNT; n++)); do
    name=$(printf '%s/src/photo-%02d.jpg' "$WORK" "$n")
    if [ -f "${photos[0]}" ]; then
        MAGICK_THREAD_LIMIT=1 "$CONVERT" "${photos[$(((n - 1) % ${#photos[@]}))]}" -auto-orient \
            -resize 3000000@ -quality 90 -strip "$name"
    else
        "$CONVERT" -size 2000x1500 -seed "$n" plasma:fractal -quality 90 "$name"
    fi
done
# The converter runs from a folder of its own, as an installed copy, with the libraries it loads.
cp "$BUILD/dist/Pixavo_imgmill" "$BUILD"/dist/*.so "$WORK/install/"

# cpu_of REPORT: user plus system seconds of a /usr/bin/time -v report.
cpu_of() {
    awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f", u + s }' "$1"
}
row() { # LABEL REPORT FOLDER EXTENSION
    local files size
    files=$(find "$3" -name "*.$4" | wc -l)
    size=$(du -cb "$3"/*."$4" | tail -n 1 | awk '{ printf "%.2f", $1 / 1048576 }')
    printf '%-6s %-34s %8s %6s %9s\n' "$4" "$1" "$(cpu_of "$2")" "$files" "$size"
}
ours() { # TYPE SECTION SPEED OUT
    mkdir -p "$4"
    cat >"$WORK/install/Pixavo_imgmill.ini" <<INI
[FOLDERS]
source=$WORK/src
target=$4
[PARAMS]
recurse=0
move=0
delete=0
scan=0
size=
density=72
threads=1
image_type=$1
[$2]
quality=
speed=$3
[PROCESS]
ID=
INI
    /usr/bin/time -v -o "$4.time" env TMPDIR="$WORK/tmp" "$WORK/install/Pixavo_imgmill" >/dev/null
}

echo "$COUNT photos of 3 megapixels; $(nproc) cores usable; $("$CONVERT" -version | head -n 1)"
printf '%-6s %-34s %8s %6s %9s\n' format run "CPU s" files MiB
for format in avif heic; do
    case $format in
    avif) type=13 section=AVIF own=6 ;;
    heic) type=14 section=HEIC own=3 ;;
    esac
    out=$WORK/convert-$format
    mkdir -p "$out"
    /usr/bin/time -v -o "$out.time" bash -c \
        'for f in "$1"/*.jpg; do "$2" "$f" "$3/$(basename "$f" .jpg).$4"; done' _ \
        "$WORK/src" "$CONVERT" "$out" "$format"
    row "convert (encoder's own speed, $own)" "$out.time" "$out" "$format"
    ours "$type" "$section" "" "$WORK/ours-$format"
    row "ours, speed empty" "$WORK/ours-$format.time" "$WORK/ours-$format" "$format"
    same=0
    for f in "$out"/*."$format"; do
        cmp -s "$f" "$WORK/ours-$format/$(basename "$f")" && same=$((same + 1))
    done
    echo "       (speed empty: $same of $COUNT files byte-identical to convert's)"
    for speed in $SPEEDS; do
        ours "$type" "$section" "$speed" "$WORK/ours-$format-$speed"
        row "ours, speed $speed" "$WORK/ours-$format-$speed.time" "$WORK/ours-$format-$speed" \
            "$format"
    done
done
