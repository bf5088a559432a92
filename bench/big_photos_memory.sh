#!/bin/bash
# A job of many very large photos on all cores: does it stay within the machine's memory?
#
# Makes one square photo of BENCH_MEGAPIXELS (default 200) from a wallpaper photo (with vips) and BENCH_COUNT
# (default 30) copies of it, then converts them to JPEG in one job of the converter's install copy
# and reports: the wall time (/usr/bin/time -v), the most memory the machine had in use at once
# (MemTotal - MemAvailable, sampled every 0.1 s, less what was in use before the job), the library's
# pixel-cache files on disk (the most files named magick-* seen at once in the job's temporary
# folder, looked at with the memory),
# the pages swapped out (/proc/vmstat pswpout), and the sources converted.
#
#   taskset -c 0-14 bash bench/big_photos_memory.sh
#   BENCH_CONVERTER=other-build/dist/Pixavo_imgmill bash bench/big_photos_memory.sh
#
# Needs libvips-tools and /usr/bin/time. The photos are kept in build/bench-big-photos/ (a few MB
# each).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$here/build/bench-big-photos
converter=${BENCH_CONVERTER:-$here/build/dist/Pixavo_imgmill}
count=${BENCH_COUNT:-30}
megapixels=${BENCH_MEGAPIXELS:-200}
photo=${BENCH_PHOTO:-$(find /usr/share/backgrounds/mate/nature -name '*.jpg' | sort | head -1)}

for tool in vips /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2 && exit 1; }
done

corpus=$work/corpus-$megapixels-$count
if [ ! -f "$corpus/.done" ]; then
    rm -rf "$corpus" && mkdir -p "$corpus"
    # A square of the area, cut from the photo scaled up: ImageMagick's own policy refuses sides
    # beyond 16384 pixels, which a photo of that area in its own proportions may have.
    width=$(vipsheader -f width "$photo") height=$(vipsheader -f height "$photo")
    side=$(awk -v mp="$megapixels" 'BEGIN {printf "%d", sqrt(mp * 1000000)}')
    scale=$(awk -v s="$side" -v w="$width" -v h="$height" 'BEGIN {m = w < h ? w : h; printf "%.6f", (s + 1) / m}')
    vips resize "$photo" "$work/scaled.v" "$scale"
    vips crop "$work/scaled.v" "$corpus/p000.jpg[Q=90,strip]" 0 0 "$side" "$side"
    rm -f "$work/scaled.v"
    for ((i = 1; i < count; i++)); do
        cp "$corpus/p000.jpg" "$corpus/$(printf 'p%03d.jpg' "$i")"
    done
    touch "$corpus/.done"
fi

install=$work/install out=$work/out tmp=$work/tmp
rm -rf "$install" "$out" "$tmp" && mkdir -p "$install" "$out" "$tmp"
cleanup() {
    [ -n "${meter:-}" ] && kill "$meter" 2>/dev/null
    rm -rf "$out" "$tmp"
}
trap cleanup EXIT
cp "$converter" "$(dirname "$converter")"/*.so "$install/"
printf "[FOLDERS]\nsource=%s\ntarget=%s\ntemp_path=%s\n[PARAMS]\nimage_type=4\n" \
    "$corpus" "$out" "$tmp" >"$install/Pixavo_imgmill.ini"

used_now() { awk '/^MemTotal:/ {t = $2} /^MemAvailable:/ {a = $2} END {print t - a}' /proc/meminfo; }
before=$(used_now)
swapped_before=$(awk '/^pswpout / {print $2}' /proc/vmstat)

rm -f "$work/most.txt" "$work/files.txt"
(
    most=0 files=0
    while :; do
        now=$(used_now)
        [ "$now" -gt "$most" ] && most=$now && echo "$most" >"$work/most.txt"
        seen=$(find "$tmp" -name 'magick-*' 2>/dev/null | wc -l)
        [ "$seen" -gt "$files" ] && files=$seen && echo "$files" >"$work/files.txt"
        sleep 0.1
    done
) &
meter=$!

TMPDIR=$tmp /usr/bin/time -v -o "$work/time.txt" "$install/Pixavo_imgmill" >/dev/null 2>&1 || true
kill "$meter" 2>/dev/null || true
wait 2>/dev/null || true
meter=''

wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time.txt")
most=$(cat "$work/most.txt" 2>/dev/null || echo "$before")
cache_files=$(cat "$work/files.txt" 2>/dev/null || echo 0)
swapped=$(($(awk '/^pswpout / {print $2}' /proc/vmstat) - swapped_before))
converted=$(find "$out" -name '*.jpg' | wc -l)
memory_total=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)

printf '%s photos of %s MP to JPEG on %s cores (machine %d MiB)\n' "$count" "$megapixels" \
    "$(nproc)" $((memory_total / 1024))
printf '  wall %.1f s; memory in use at most %d MiB over the %d MiB before; pixel-cache files on disk at once (most) %d; pages swapped out %d; converted %d of %d\n' \
    "$wall" $(((most - before) / 1024)) $((before / 1024)) "$cache_files" "$swapped" "$converted" "$count"
