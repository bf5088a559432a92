#!/usr/bin/env bash
# Where a job's cores wait: runs the converter's silent job with its timeline on (PIXAVO_TIMELINE,
# converter/core/workers/job_timeline.h), pinned with taskset to N cores, on 24 camera photographs
# of 6 to 12 megapixels (the recipe of bench/photo_corpus.sh) to PNG and to TIFF, and prints for
# each worker its busy and idle time and where the idle time goes.
#
# Reproduce (from the top of the repository):
#
#   bash bench/worker_timeline.sh
#   BENCH_CORES="2 7" BENCH_FIRST_CPU=4 BENCH_RUNS=5 bash bench/worker_timeline.sh
#
# Settings (environment):
#   BENCH_CORES="7"            the numbers of cores measured (each at most nproc)
#   BENCH_FIRST_CPU=0          N cores are CPUs FIRST..FIRST+N-1 (taskset)
#   BENCH_FORMATS="png tiff"   png: [PNG] quality 75; tiff: [TIFF] compress=4 (LZW)
#   BENCH_RUNS=3               runs of each measurement; the run of median wall time is shown in
#                              full, and the median of every column over the runs below it
#   BENCH_CONVERTER=PATH       measure another build's Pixavo_imgmill (its libraries beside it)
#   BENCH_KEEP=FOLDER          keep every run's timeline there
#   BUILD=build                the build folder (configured with Ninja, RelWithDebInfo, when it has
#                              no build.ninja yet)
#
# Needs the wallpaper package mate-backgrounds for the photographs (installed with apt-get when
# missing, as root). Everything is written below $BUILD/bench-timeline; each run starts from an
# empty output folder with the written data flushed to disk (sync) before it.
#
# Columns of a worker (seconds; the job's time is from the program's start to its end, as the
# timeline's process-start and process-exit say):
#   pics      the pictures it converted
#   busy      converting: from each hand-out (or the end of its previous picture, or its start-up,
#             whichever is last) to the answer
#   job-before the job process's own work before its first hand-out (library start, discovery,
#             planning), the same for every worker
#   start-up  from the job's first hand-out until the worker is ready and has its first picture
#   gaps      between an answer and its next hand-out
#   tail      after its last answer until the last answer of all (the other workers still busy)
#   job-after the job process's own work after the last answer (workers ended, outputs flushed to
#             disk, log written, exit), the same for every worker
# The summary line gives the sums over the workers and the share of the cores' time spent busy.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
WORK=$BUILD/bench-timeline
CORES_LIST=${BENCH_CORES:-7}
FIRST_CPU=${BENCH_FIRST_CPU:-0}
FORMATS=${BENCH_FORMATS:-png tiff}
RUNS=${BENCH_RUNS:-3}
KEEP=${BENCH_KEEP:-}
CONVERT=/usr/bin/convert
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature
# shellcheck source=bench/photo_corpus.sh
source "$ROOT/bench/photo_corpus.sh"

say() { printf '%s\n' "$*" >&2; }

ensure_wallpaper_photos

mkdir -p "$WORK/install" "$WORK/tmp"
if [ -n "${BENCH_CONVERTER:-}" ]; then
    cp "$BENCH_CONVERTER" "$(dirname "$BENCH_CONVERTER")"/*.so "$WORK/install/"
else
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" --target Pixavo_imgmill pixavo_imgmill_pdf >/dev/null
    cp "$BUILD/dist/Pixavo_imgmill" "$BUILD"/dist/*.so "$WORK/install/"
fi
converter=$WORK/install/Pixavo_imgmill

sources=$WORK/corpus-photos
ensure_job_photos "$sources"


# Reads the timelines named on the command line (one run each) and prints the workers of the run
# of median job time, then the median of each column over the runs.
analyse() { # TIMELINE...
    python3 - "$@" <<'PYTHON'
import statistics, sys

COLUMNS = ["busy", "job-before", "start-up", "gaps", "tail", "job-after"]

def analyse(path):
    job, workers = {}, {}
    for line in open(path):
        fields = line.split()
        t, subject = float(fields[0]), fields[2]
        if subject == "job":
            job.setdefault(fields[3], t)
            if fields[3] in ("last-answer", "process-exit", "workers-ended", "synced",
                             "log-flushed"):
                job[fields[3]] = t
            continue
        number, event = int(fields[3]), fields[4]
        w = workers.setdefault(number, {"ready": None, "handed": [], "answered": []})
        if event == "started":
            w["started"] = t
        elif event == "ready":
            w["ready"] = t
        elif event == "handed":
            w["handed"].append(t)
        elif event in ("answered", "timed-out"):
            w["answered"].append(t)
        elif event == "stopped":
            w["stopped"] = t
    start, end = job["process-start"], job["process-exit"]
    first, last = job["first-hand-out"], job["last-answer"]
    rows = []
    for number in sorted(workers):
        w = workers[number]
        if not w["answered"]:
            continue
        ready = w["ready"] if w["ready"] is not None else w["started"]
        busy = gaps = 0.0
        previous = None
        for handed, answered in zip(w["handed"], w["answered"]):
            begin = max(handed, ready, previous if previous is not None else handed)
            busy += answered - begin
            if previous is not None:
                gaps += max(0.0, handed - previous)
            previous = answered
        rows.append({
            "worker": number, "pics": len(w["answered"]), "busy": busy,
            "job-before": first - start,
            "start-up": max(ready, w["handed"][0]) - first,
            "gaps": gaps, "tail": last - w["answered"][-1], "job-after": end - last,
        })
    return end - start, rows

runs = [analyse(path) for path in sys.argv[1:]]
order = sorted(range(len(runs)), key=lambda i: runs[i][0])
wall, rows = runs[order[len(order) // 2]]
print(f"  {'worker':>6} {'pics':>4} " + " ".join(f"{c:>10}" for c in COLUMNS))
for row in rows:
    print(f"  {row['worker']:>6} {row['pics']:>4} " +
          " ".join(f"{row[c]:>10.3f}" for c in COLUMNS))

def summary(wall, rows):
    sums = {c: sum(row[c] for row in rows) for c in COLUMNS}
    sums["share"] = sums["busy"] / (wall * len(rows))
    sums["wall"] = wall
    return sums

sums = [summary(*run) for run in runs]
medians = {key: statistics.median(s[key] for s in sums) for key in sums[0]}
print(f"  {'sum':>6} {'':>4} " + " ".join(f"{medians[c]:>10.3f}" for c in COLUMNS) +
      f"   job {medians['wall']:.3f} s, busy {100 * medians['share']:.1f} % "
      f"(medians of {len(runs)} runs)")
PYTHON
}

for format in $FORMATS; do
    for cores in $CORES_LIST; do
        [ "$cores" -le "$(nproc)" ] || continue
        cpus=$FIRST_CPU-$((FIRST_CPU + cores - 1))
        {
            printf '[FOLDERS]\nsource=%s\ntarget=%s\n[PARAMS]\nthreads=%s\n' \
                "$sources" "$WORK/out" "$cores"
            job_format_settings "$format"
        } >"$WORK/install/Pixavo_imgmill.ini"
        timelines=()
        for run in $(seq 1 "$RUNS"); do
            rm -rf "$WORK/out"
            mkdir -p "$WORK/out"
            sync
            timeline=$WORK/timeline-$format-$cores-$run.txt
            rm -f "$timeline"
            TMPDIR=$WORK/tmp PIXAVO_TIMELINE=$timeline taskset -c "$cpus" "$converter"
            [ "$(find "$WORK/out" -type f | wc -l)" -eq 24 ] || {
                say "the job wrote $(find "$WORK/out" -type f | wc -l) of 24 outputs"
                exit 1
            }
            timelines+=("$timeline")
            [ -z "$KEEP" ] || { mkdir -p "$KEEP" && cp "$timeline" "$KEEP/"; }
        done
        echo "$format, $cores cores (CPUs $cpus):"
        analyse "${timelines[@]}"
    done
done
