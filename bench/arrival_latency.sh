#!/usr/bin/env bash
# The time from a picture's arrival in a hot folder (its rename into the folder) to its output
# (the output file complete in the target folder: the last close_write or moved_to of its name that
# inotifywait sees; a writer may create and close a file before it writes it), for COUNT pictures
# (default 20) of 640x480 (0.3 MP) moved in one at a time at random intervals of 0.5 to 3 s
# (PAUSE_MIN to PAUSE_MAX; the same for every contender, from SEED), converted into PNG:
#   arrival   Pixavo_imgmill scanning with convert_on_arrival=1 (scan_delay=60: only the watch
#             starts the cycles), each source moved once converted
#   scanning  Pixavo_imgmill scanning with convert_on_arrival=0 and the smallest scan delay,
#             scan_delay=0: a cycle every 4 s (the shortest cycle)
#   loop      inotifywait -m -e close_write,moved_to | while read; convert ... (three lines)
# Prints the median and the worst latency of each, in milliseconds.
#
# Needs inotify-tools (inotifywait) and imagemagick (convert), for this benchmark only.
#
#   taskset -c 11-14 bench/arrival_latency.sh
#   COUNT=40 SEED=3 BUILD=$PWD/build bench/arrival_latency.sh
#   PAUSE_MIN=5 PAUSE_MAX=8 COUNT=10 bench/arrival_latency.sh     arrivals further apart
set -euo pipefail
# Each contender and each watch runs as a job of its own process group, ended as a whole.
set -m

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
COUNT=${COUNT:-20}
SEED=${SEED:-7}
# The shortest and the longest pause between two arrivals, in seconds.
PAUSE_MIN=${PAUSE_MIN:-0.5}
PAUSE_MAX=${PAUSE_MAX:-3}
WORK=$BUILD/bench/arrival

for tool in inotifywait convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is needed (Debian packages inotify-tools, imagemagick)" >&2
        exit 1
    fi
done
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target Pixavo_imgmill pixavo_imgmill_window pixavo_imgmill_pdf >/dev/null

rm -rf "$WORK"
mkdir -p "$WORK/pictures"
for i in $(seq 1 "$COUNT"); do
    convert -seed "$i" -size 640x480 plasma:fractal -quality 90 "$WORK/pictures/p$i.jpg"
done
# The pauses before each arrival, in seconds, the same for every contender.
awk -v seed="$SEED" -v n="$COUNT" -v least="$PAUSE_MIN" -v most="$PAUSE_MAX" \
    'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%.3f\n", least + (most - least) * rand() }' \
    >"$WORK/pauses.txt"

# Runs one contender: $1 its name; the rest, a command that converts what arrives in $src into
# $out and runs until it is sent SIGTERM. Prints its line.
measure() {
    local name=$1
    shift
    local case=$WORK/$name
    src=$case/src out=$case/out
    mkdir -p "$src" "$out" "$case/staging" "$case/moved" "$case/tmp"
    : >"$case/appeared.txt"
    # Each output as it appears: its first close_write or moved_to under its final name.
    (inotifywait -m -q -e close_write,moved_to --format '%f' "$out" |
        while read -r file; do echo "$EPOCHREALTIME $file"; done >"$case/appeared.txt") &
    local watcher=$!
    "$@" &
    local contender=$!
    ready_"$name"
    : >"$case/arrived.txt"
    local i=0
    while read -r pause; do
        i=$((i + 1))
        cp "$WORK/pictures/p$i.jpg" "$case/staging/"
        sleep "$pause"
        mv "$case/staging/p$i.jpg" "$src/p$i.jpg"
        echo "$EPOCHREALTIME p$i" >>"$case/arrived.txt"
    done <"$WORK/pauses.txt"
    local waited=0
    until [ "$(awk '$2 ~ /^p[0-9]+\.png$/ { print $2 }' "$case/appeared.txt" | sort -u | wc -l)" \
        -ge "$COUNT" ] || [ "$waited" -ge 600 ]; do
        sleep 0.2
        waited=$((waited + 1))
    done
    # What the last output's writer still closes or renames.
    sleep 1
    kill -TERM -- "-$contender" 2>/dev/null || true
    wait "$contender" 2>/dev/null || true
    kill -TERM -- "-$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    awk -v name="$name" -v count="$COUNT" '
        FNR == NR { arrived[$2] = $1; next }
        $2 ~ /^p[0-9]+\.png$/ {
            key = substr($2, 1, length($2) - 4)
            if (key in arrived) { last[key] = ($1 - arrived[key]) * 1000 }
        }
        END {
            for (key in last) ms[++n] = last[key]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (ms[j] < ms[i]) { t = ms[i]; ms[i] = ms[j]; ms[j] = t }
            median = n % 2 ? ms[(n + 1) / 2] : (ms[n / 2] + ms[n / 2 + 1]) / 2
            printf "%-9s %3d of %d converted   median %6.0f ms   worst %6.0f ms\n", name, n, count, median, ms[n]
        }' "$case/arrived.txt" "$case/appeared.txt"
}

# The converter of the build, from a folder of its own with its settings beside it.
converter() {
    local case=$WORK/$1 params=$2
    mkdir -p "$case/install"
    cp "$BUILD/dist/Pixavo_imgmill" "$BUILD/dist/pixavo_imgmill_window.so" \
        "$BUILD/dist/pixavo_imgmill_pdf.so" "$case/install/"
    printf '[FOLDERS]\nsource=%s\ntarget=%s\nmove_path=%s\n[PARAMS]\nscan=1\nmove=1\nimage_type=7\n%s' \
        "$case/src" "$case/out" "$case/moved" "$params" >"$case/install/Pixavo_imgmill.ini"
    TMPDIR=$case/tmp HOME=$case exec "$case/install/Pixavo_imgmill" </dev/null 2>"$case/stderr.txt"
}
# Ready once its first cycle (over the empty folder) is in its job log.
converter_ready() {
    until grep -qs 'converted files: ' "$WORK/$1"/tmp/pixavo_imgmill-*/pixavo_imgmill.log; do
        sleep 0.1
    done
}
ready_arrival() { converter_ready arrival; }
ready_scanning() { converter_ready scanning; }
# The loop is ready once inotifywait watches (it says so on standard error).
ready_loop() {
    until grep -qs 'Watches established' "$WORK/loop/loop.err"; do sleep 0.1; done
}

loop() {
    inotifywait -m -e close_write,moved_to --format '%w%f' "$src" 2>"$WORK/loop/loop.err" |
        while read -r f; do
            convert "$f" "$out/$(basename "${f%.*}").png"
        done
}

echo "$COUNT pictures of 640x480, moved in at random intervals of $PAUSE_MIN-$PAUSE_MAX s (seed $SEED)"
measure arrival converter arrival $'convert_on_arrival=1\nscan_delay=60\n'
measure scanning converter scanning $'convert_on_arrival=0\nscan_delay=0\n'
mkdir -p "$WORK/loop"
measure loop loop
