#!/usr/bin/env bash
# One job against many single-file runs at once: the converter's silent run with PARAMS/threads=N
# against GNU parallel starting one single-file run per source, N at a time, both pinned to the
# same N cores, on real photographs and on many small pictures. Checks that both wrote the same
# bytes for every source.
#
# Reproduce (from the top of the repository):
#
#   bash bench/parallel_runs.sh
#   BENCH_CORES="2 7" BENCH_FORMATS="png tiff" BENCH_RUNS=3 bash bench/parallel_runs.sh
#
# Settings (environment):
#   BENCH_CORES="2 7"          the numbers of cores measured (each at most nproc)
#   BENCH_FIRST_CPU=0          the first CPU of the pinned set: N cores are CPUs FIRST..FIRST+N-1
#                              (taskset), so a run can keep off cores that something else uses
#   BENCH_FORMATS="png tiff"   png: [PNG] quality 75; tiff: [TIFF] compress=4 (LZW)
#   BENCH_CORPORA="photos small"
#                              photos: 24 camera photographs of 6 to 12 megapixels; small: 200
#                              pictures of 0.3 megapixels (the recipes of bench/photo_corpus.sh)
#   BENCH_RUNS=3               runs of each measurement, round by round; the median is shown
#   BUILD=build                the build folder (configured with Ninja, RelWithDebInfo, when it has
#                              no build.ninja yet)
#
# Needs GNU parallel (package parallel) and the wallpaper package mate-backgrounds for the
# photographs; both are installed with apt-get when missing (as root).
#
# Everything is written below $BUILD/bench-parallel: the converter runs from its own folder there,
# with its own settings file and TMPDIR. Each run starts from an empty output folder, with the
# written data flushed to disk (sync) before it, outside the timings.
#
# Columns: corpus, format, cores; job s and parallel s, the median wall-clock seconds of the job
# and of the whole parallel run (GNU parallel itself included, as a user runs it); parallel / job,
# above 1 is slower than the job; same bytes, whether every output of the parallel run equals the
# job's (a PNG file's time of writing aside).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
WORK=$BUILD/bench-parallel
CORES_LIST=${BENCH_CORES:-2 7}
FIRST_CPU=${BENCH_FIRST_CPU:-0}
FORMATS=${BENCH_FORMATS:-png tiff}
CORPORA=${BENCH_CORPORA:-photos small}
RUNS=${BENCH_RUNS:-3}
CONVERT=/usr/bin/convert
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature
# shellcheck source=bench/photo_corpus.sh
source "$ROOT/bench/photo_corpus.sh"

say() { printf '%s\n' "$*" >&2; }

install_missing() { # PACKAGE...
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        say "missing packages: ${missing[*]} (install them as root)"
        exit 1
    fi
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing parallel mate-backgrounds imagemagick

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target Pixavo_imgmill pixavo_imgmill_pdf >/dev/null

mkdir -p "$WORK/install" "$WORK/tmp"
cp "$BUILD/dist/Pixavo_imgmill" "$BUILD"/dist/*.so "$WORK/install/"
converter=$WORK/install/Pixavo_imgmill

make_corpus() { # NAME COUNT RECIPE
    local folder=$WORK/corpus-$1
    if [ "$(find "$folder" -name '*.jpg' 2>/dev/null | wc -l)" -ne "$2" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        for n in $(seq 1 "$2"); do
            "$3" "$n" "$folder/$(printf 'photo-%03d.jpg' "$n")"
        done
    fi
    echo "$folder"
}

format_settings() { # FORMAT
    case $1 in
    png) printf 'image_type=7\n[PNG]\nquality=75\n' ;;
    tiff) printf 'image_type=10\n[TIFF]\ncompress=4\n' ;;
    *) say "unknown format $1" && exit 1 ;;
    esac
}
extension() { case $1 in png) echo png ;; tiff) echo tif ;; esac }

# Whether two outputs hold the same bytes, apart from the time of writing that a PNG file
# carries (its tIME chunk).
same_output() { # FILE FILE
    python3 - "$1" "$2" <<'PYTHON'
import struct, sys

def without_write_time(path):
    data = open(path, "rb").read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return data
    kept, at = [data[:8]], 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        chunk = data[at:at + 12 + length]
        if chunk[4:8] != b"tIME":
            kept.append(chunk)
        at += 12 + length
    return b"".join(kept)

sys.exit(0 if without_write_time(sys.argv[1]) == without_write_time(sys.argv[2]) else 1)
PYTHON
}

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %-6s %5s %8s %11s %14s %10s\n' corpus format cores "job s" "parallel s" \
    "parallel / job" "same bytes"
for corpus in $CORPORA; do
    case $corpus in
    photos) sources=$(make_corpus photos 24 make_real) ;;
    small) sources=$(make_corpus small 200 make_real_small) ;;
    *) say "unknown corpus $corpus" && exit 1 ;;
    esac
    for format in $FORMATS; do
        ext=$(extension "$format")
        for cores in $CORES_LIST; do
            [ "$cores" -le "$(nproc)" ] || continue
            cpus=$FIRST_CPU-$((FIRST_CPU + cores - 1))
            {
                printf '[FOLDERS]\nsource=%s\ntarget=%s\n[PARAMS]\nthreads=%s\n' \
                    "$sources" "$WORK/out-job" "$cores"
                format_settings "$format"
            } >"$WORK/install/Pixavo_imgmill.ini"
            job_times=()
            parallel_times=()
            for _ in $(seq 1 "$RUNS"); do
                rm -rf "$WORK/out-job" "$WORK/out-parallel"
                mkdir -p "$WORK/out-job" "$WORK/out-parallel"
                sync
                start=$(now)
                TMPDIR=$WORK/tmp taskset -c "$cpus" "$converter"
                job_times+=("$(echo "$(now) - $start" | bc)")
                sync
                start=$(now)
                TMPDIR=$WORK/tmp taskset -c "$cpus" parallel -j "$cores" \
                    "$converter" {} "$WORK/out-parallel/{/.}.$ext" ::: "$sources"/*.jpg
                parallel_times+=("$(echo "$(now) - $start" | bc)")
            done
            same=yes
            for output in "$WORK"/out-job/*; do
                same_output "$output" "$WORK/out-parallel/$(basename "$output")" || same=no
            done
            [ "$(find "$WORK/out-job" -type f | wc -l)" -eq "$(find "$sources" -name '*.jpg' | wc -l)" ] ||
                same="no (job wrote too few)"
            job=$(printf '%s\n' "${job_times[@]}" | median)
            par=$(printf '%s\n' "${parallel_times[@]}" | median)
            printf '%-8s %-6s %5s %8.2f %11.2f %14.2f %10s\n' "$corpus" "$format" "$cores" "$job" \
                "$par" "$(echo "$par / $job" | bc -l)" "$same"
        done
    done
done
