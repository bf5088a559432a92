#!/usr/bin/env bash
# How a job's speed grows with the cores: the converter's silent run (PARAMS/threads=N) pinned with
# taskset to 1, 2, 4 and 7 cores, on 24 camera photographs of 6 to 12 megapixels (the recipe of
# bench/photo_corpus.sh) to PNG and to TIFF, timed from outside with /usr/bin/time -v. Several
# builds can be measured against each other: their runs are interleaved, one of each in turn.
#
# Reproduce (from the top of the repository):
#
#   bash bench/core_scaling.sh
#   BENCH_CONVERTERS="before=/path/to/old/dist/Pixavo_imgmill after=build/dist/Pixavo_imgmill" \
#       BENCH_FIRST_CPU=4 BENCH_RUNS=5 bash bench/core_scaling.sh
#
# Settings (environment):
#   BENCH_CONVERTERS="this=build/dist/Pixavo_imgmill"
#                              NAME=PATH of each build measured (its libraries beside it); the
#                              default is built first
#   BENCH_CORES="1 2 4 7"      the numbers of cores measured (each at most nproc)
#   BENCH_FIRST_CPU=0          N cores are CPUs FIRST..FIRST+N-1 (taskset)
#   BENCH_FORMATS="png tiff"   png: [PNG] quality 75; tiff: [TIFF] compress=4 (LZW)
#   BENCH_RUNS=5               runs of each measurement, round by round; medians are shown
#   BENCH_OTHERS_LIMIT=10      a run during which other processes took more than this share of
#                              the pinned CPUs (in %, from /proc/stat) is measured again, up to
#                              three times; the column "others" gives the median share
#   BUILD=build                the build folder (configured with Ninja, RelWithDebInfo, when it has
#                              no build.ninja yet)
#
# Needs the wallpaper package mate-backgrounds for the photographs (installed with apt-get when
# missing, as root). Everything is written below $BUILD/bench-scaling; each run starts from an
# empty output folder with the written data flushed to disk (sync) before it, outside the timings.
#
# Columns: format, cores, build; wall s and cpu s, the medians of the elapsed time and of the user
# and system time of the job and its workers; speed-up, the build's median wall time on one core
# over this one; of linear, the speed-up over the cores; others, the median share of the pinned
# CPUs that other processes took during the runs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
WORK=$BUILD/bench-scaling
CONVERTERS=${BENCH_CONVERTERS:-}
CORES_LIST=${BENCH_CORES:-1 2 4 7}
FIRST_CPU=${BENCH_FIRST_CPU:-0}
FORMATS=${BENCH_FORMATS:-png tiff}
RUNS=${BENCH_RUNS:-5}
OTHERS_LIMIT=${BENCH_OTHERS_LIMIT:-10}
CONVERT=/usr/bin/convert
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature
# shellcheck source=bench/photo_corpus.sh
source "$ROOT/bench/photo_corpus.sh"

say() { printf '%s\n' "$*" >&2; }

ensure_wallpaper_photos

if [ -z "$CONVERTERS" ]; then
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" --target Pixavo_imgmill pixavo_imgmill_pdf >/dev/null
    CONVERTERS="this=$BUILD/dist/Pixavo_imgmill"
fi
# Each build runs from a folder of its own, with its own settings file.
names=()
for entry in $CONVERTERS; do
    name=${entry%%=*}
    path=${entry#*=}
    case $path in /*) ;; *) path=$ROOT/$path ;; esac
    mkdir -p "$WORK/$name"
    cp "$path" "$(dirname "$path")"/*.so "$WORK/$name/"
    names+=("$name")
done
mkdir -p "$WORK/tmp"

sources=$WORK/corpus-photos
ensure_job_photos "$sources"


# The busy clock ticks of CPUs FIRST..LAST so far (user, nice, system, irq, softirq, steal).
busy_ticks() { # FIRST LAST
    awk -v first="$1" -v last="$2" '
        /^cpu[0-9]+ / { n = substr($1, 4) + 0
                        if (n >= first && n <= last) busy += $2 + $3 + $4 + $7 + $8 + $9 }
        END { print busy }' /proc/stat
}
ticks_per_second=$(getconf CLK_TCK)

# One timed run: prints "wall cpu others%".
measure() { # NAME CORES
    local folder=$WORK/$1 last=$((FIRST_CPU + $2 - 1)) before after
    rm -rf "$WORK/out"
    mkdir -p "$WORK/out"
    sync
    before=$(busy_ticks "$FIRST_CPU" "$last")
    TMPDIR=$WORK/tmp /usr/bin/time -v -o "$WORK/time.txt" \
        taskset -c "$FIRST_CPU-$last" "$folder/Pixavo_imgmill"
    after=$(busy_ticks "$FIRST_CPU" "$last")
    [ "$(find "$WORK/out" -type f | wc -l)" -eq 24 ] || {
        say "$1 wrote $(find "$WORK/out" -type f | wc -l) of 24 outputs"
        exit 1
    }
    awk -v busy=$((after - before)) -v hz="$ticks_per_second" -v cores="$2" '
        /User time/ { cpu += $NF }
        /System time/ { cpu += $NF }
        /Elapsed/ { n = split($NF, part, ":"); wall = 0
                    for (i = 1; i <= n; ++i) wall = wall * 60 + part[i] }
        END { others = (busy / hz - cpu) / (wall * cores) * 100
              printf "%.3f %.3f %.1f\n", wall, cpu, others < 0 ? 0 : others }' "$WORK/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A walls cpus others
for _ in $(seq 1 "$RUNS"); do
    for format in $FORMATS; do
        for cores in $CORES_LIST; do
            [ "$cores" -le "$(nproc)" ] || continue
            for name in "${names[@]}"; do
                {
                    printf '[FOLDERS]\nsource=%s\ntarget=%s\n[PARAMS]\nthreads=%s\n' \
                        "$sources" "$WORK/out" "$cores"
                    job_format_settings "$format"
                } >"$WORK/$name/Pixavo_imgmill.ini"
                for attempt in 1 2 3; do
                    read -r wall cpu other < <(measure "$name" "$cores")
                    awk -v o="$other" -v l="$OTHERS_LIMIT" 'BEGIN { exit !(o <= l) }' && break
                    [ "$attempt" -lt 3 ] && say "($format $cores $name: others took $other %, again)"
                done
                key="$format $cores $name"
                walls[$key]+="$wall "
                cpus[$key]+="$cpu "
                others[$key]+="$other "
            done
        done
    done
done

printf '%-6s %5s %-10s %8s %8s %9s %10s %7s\n' format cores build "wall s" "cpu s" speed-up \
    "of linear" others
for format in $FORMATS; do
    for cores in $CORES_LIST; do
        [ "$cores" -le "$(nproc)" ] || continue
        for name in "${names[@]}"; do
            key="$format $cores $name"
            wall=$(printf '%s\n' ${walls[$key]} | median)
            cpu=$(printf '%s\n' ${cpus[$key]} | median)
            other=$(printf '%s\n' ${others[$key]} | median)
            one=${walls["$format 1 $name"]:-}
            if [ -n "$one" ]; then
                one=$(printf '%s\n' $one | median)
                speedup=$(echo "$one / $wall" | bc -l)
                printf '%-6s %5s %-10s %8.2f %8.2f %9.2f %9.1f%% %6.1f%%\n' "$format" "$cores" \
                    "$name" "$wall" "$cpu" "$speedup" "$(echo "100 * $speedup / $cores" | bc -l)" \
                    "$other"
            else
                printf '%-6s %5s %-10s %8.2f %8.2f %9s %10s %6.1f%%\n' "$format" "$cores" "$name" \
                    "$wall" "$cpu" - - "$other"
            fi
        done
    done
done
