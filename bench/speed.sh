#!/usr/bin/env bash
# Speed of the converter's silent run against the batch tools a user could pick instead
# (ImageMagick's own mogrify, GraphicsMagick's gm mogrify and libvips' vips copy), on fixed corpora
# of JPEG photos, for PNG, TIFF with LZW, 24-bit BMP and PDF (and, when asked, GIF, JPEG 2000 and
# JPEG at half size), on long jobs, on short ones and on many small files.
#
# Reproduce (from the top of the repository):
#
#   bash bench/speed.sh                      the full run: 48 photos of 6 to 12 megapixels of each
#                                            corpus and 400 small pictures, 3 runs of each
#                                            measurement (7 on the short jobs)
#   BENCH_FILES=12 bash bench/speed.sh       a quick run on the first 12 photos of each corpus
#
# Other settings (environment):
#   BENCH_FORMATS="png tiff bmp pdf"   the formats of the long jobs ("combined" alone measures the
#                                      combined documents; they are measured when their format is
#                                      in the list); "none": the short jobs only. Also known: gif,
#                                      jp2 (JPEG 2000) and jpeg (quality 85 at half the size)
#   BENCH_CORPORA="synthetic photos small"
#                                      the corpora (see 2.)
#   BENCH_SMALL_FILES=400              the pictures of the small corpus measured (default:
#                                      BENCH_FILES when it is set, otherwise all 400)
#   BENCH_PEERS="mogrify gm vips"      the other tools measured beside the converter (see 3.);
#                                      "none": the converter alone
#   BENCH_RUNS=3                       runs of each measurement; the table shows the run of median
#                                      time and the spread (shortest and longest) of all of them
#   BENCH_SHORT=1                      also the short jobs: 12 photos of 3 megapixels of each corpus
#                                      (0: not)
#   BENCH_SHORT_FORMATS="tiff png"     the formats of the short jobs ("none": the long jobs only)
#   BENCH_SHORT_RUNS=7                 runs of each measurement of the short jobs: a job of about a
#                                      second varies by a tenth between runs, so its median needs
#                                      more of them; they cost little
#   BENCH_COMBINED="pdf"               the combined documents to measure, by name; unset: those of
#                                      COMBINED_JOBS below that are "on" (see 3.)
#   BENCH_WAIT_IDLE=1                  wait, before measuring, until the machine is idle: no other
#                                      converter, convert, mogrify, gm, vips or benchmark process,
#                                      and a 1-minute load below BENCH_IDLE_LOAD (0.5); polls every 30 s
#                                      for at most BENCH_IDLE_MAX seconds (1200), then measures anyway
#                                      and says so. Before each run it also waits until no other job
#                                      runs and the machine used below 5 % of its CPU over 5 s, and
#                                      a run during which other processes took more than
#                                      BENCH_MAX_OTHERS % (15) of the CPU is measured again (at
#                                      most 3 times; the table notes it). 0: measure at once.
#   BENCH_CONVERTER=PATH               measure this converter program instead of the one built
#                                      (say, a copy built from an earlier commit)
#   BUILD=build                        the build folder (configured with Ninja, RelWithDebInfo, when
#                                      it has no build.ninja yet)
#
# What it does:
#   1. Builds the converter program in $BUILD (cmake + ninja) and a small process-tree meter, whose
#      C source is written out by this script, into $BUILD/bench-speed/tools. Only Debian's
#      ImageMagick 6 command-line tools, cc, cmake and ninja are used; the photo corpora need the
#      wallpaper package below, and the peers gm and vips the packages graphicsmagick and
#      libvips-tools, which the script installs with apt-get when they are missing (as root;
#      otherwise those corpora or peers are left out and the script says so).
#   2. Makes each corpus once, with one library thread so that the bytes are the same on every run;
#      the recipe and the checksums are kept beside the photos, printed, and checked on every run:
#        synthetic        $BUILD/bench-corpus: photo-001.jpg ... made by
#                         `convert -seed N -size WxH plasma: -quality 90 -strip`, N the photo's
#                         number, the sizes cycling through 3000x2000, 3500x2500 and 4000x3000
#        synthetic-short  $BUILD/bench-corpus-short: 12 such pictures of 2000x1500 (3 megapixels)
#        photos           $BUILD/bench-corpus-photos: real camera photographs, the JPEG files of
#                         Debian's mate-backgrounds package (/usr/share/backgrounds/mate/nature, 12
#                         photos of 1280x1024 to 2560x1920) in name order, each scaled once, the whole
#                         picture with its proportions, to an area of 6, 9 or 12 megapixels in turn
#                         (`convert PHOTO -auto-orient -filter Lanczos -resize AREA@ -quality 90
#                         -strip`); each photo comes at another area each time round the list
#        photos-short     $BUILD/bench-corpus-photos-short: the 12 photos scaled to 3 megapixels
#        small            $BUILD/bench-corpus-small: many small files, 400 pictures of 0.3
#                         megapixels made from the same photographs, round and round the list in
#                         name order (`convert PHOTO -auto-orient -filter Lanczos -resize 300000@
#                         -quality 90 -strip`); measured like the long jobs
#   3. For each corpus and format, from an empty output folder each time and with the written data
#      flushed to disk (sync) between runs, outside the timings, in BENCH_RUNS rounds (short jobs:
#      BENCH_SHORT_RUNS) of one run of each (round by round, so that a machine whose speed drifts
#      slows every tool alike):
#        ours threads=1    the converter's silent run, PARAMS/threads=1 (one source after another,
#                          in one worker process); not on the short jobs
#        ours threads=0    the same with threads=0 (one worker process per core)
#        mogrify           /usr/bin/mogrify -path OUT -format ... with the equivalent options, one
#                          process for the whole corpus
#        mogrify x2        two mogrify processes side by side on halves of the corpus of equal pixel
#                          count, each with MAGICK_THREAD_LIMIT = cores / 2, as the converter gives
#                          its workers
#        gm mogrify        /usr/bin/gm mogrify -output-directory OUT -format ... with the same
#                          options as mogrify, one process for the whole corpus (run in the
#                          sources' folder: gm keeps a source's path below the output folder)
#        gm mogrify x2     two gm mogrify processes on the same halves, each with OMP_NUM_THREADS =
#                          cores / 2 (GraphicsMagick's threads are OpenMP's)
#        vips copy x2      one `vips copy SOURCE OUT/NAME.EXT[OPTIONS]` per source, two at a time
#                          (xargs -P 2), each with VIPS_CONCURRENCY = cores / 2; PNG
#                          `[compression=7,filter=all]` (zlib level 7 with adaptive row filters,
#                          what quality 75 means to ImageMagick), TIFF `[compression=lzw]`, BMP by
#                          the extension (vips hands it to ImageMagick's writer), all with
#                          `--xres --yres` of 150 dpi; GIF by the extension (libvips' own cgif
#                          saver), JPEG 2000 `[lossless]` (as ImageMagick writes it without a
#                          quality); JPEG at half size is `vips resize SOURCE OUT/NAME.jpg[Q=85]
#                          0.5`; vips has no PDF writer, so it has no PDF rows
#      BENCH_PEERS picks mogrify (its two rows), gm (its two rows) and vips; a peer that cannot
#      write PDF, JPEG 2000 or GIF here (found by a trial write) has no rows of that format, and
#      the script says so.
#      Options: PNG `-quality 75 -density 150`; TIFF `-compress LZW -density 150`; BMP
#      `-type TrueColor -compress None -density 150`; PDF `-compress RLE -density 72`; GIF and
#      JPEG 2000 `-density 150`; JPEG `-resize 50% -quality 85 -density 150` (what the converter's
#      settings [PNG] quality=75, [TIFF] compress=4 dpi_h=dpi_v=150, [BMP] bmp_type=2 compress=0,
#      [PDF] dpi=72, [GIF] progressive=0 compress=0, [JPEG] quality=85 with [PARAMS] size=50%, and
#      [PARAMS] density=150 give).
#      Then, for the long jobs, the combined documents of COMBINED_JOBS, round by round: the
#      converter writing one file of the document's format per source ("ours one file each",
#      threads=0), the converter making one document of all the sources (threads=0), and
#      `convert <all files> OPTIONS -adjoin FILE` on the library's default resource limits; a
#      failure of convert is reported as it happens (exit code and message). One line of COMBINED_JOBS each: the one-document PDF ([PDF]
#      adjoin=1) and the combined TIFF and DCX documents ([PARAMS] adjoin=1 with image_type 10 or 1,
#      named by [PDF] name); a line whose second field is "off" is left out, and BENCH_COMBINED="pdf
#      tiff dcx" picks the lines for one run.
#   4. Checks once per corpus and format that the converter (threads=0) and each peer (mogrify,
#      gm mogrify, vips copy x2) wrote the same number of files, and for PNG the same pixel size for
#      each file.
#
# PDF and the system policy: Debian's /etc/ImageMagick-6/policy.xml forbids the command-line tools
# to write PDF. mogrify and convert are given a private policy: a copy of that file with only the
# PDF rule changed to rights="write", in a folder named by MAGICK_CONFIGURE_PATH. ImageMagick
# 6.9.11 still reads the system file as well, and a "none" rule there wins over any grant; when a
# trial write shows that, the private copy is also mounted over the system path inside a private
# mount namespace (unshare --mount) for those processes only. The system file is never changed.
# The script prints which way was taken. The converter grants itself the PDF write right.
#
# Columns of the tables (one table per corpus; every figure but min-max is of the median run):
#   format        output format
#   tool          see 3. above
#   seconds       wall-clock time of the median run, start to end of the measured process tree
#   min-max s     the shortest and the longest wall-clock time of all runs of the measurement
#   files/s       sources converted per second (the corpus size / seconds)
#   x mogrify     throughput relative to one mogrify process on the same format
#                 (mogrify seconds / seconds; above 1 is faster than mogrify); for a combined
#                 document, relative to convert -adjoin
#   x mogrify x2  the same relative to two mogrify processes side by side
#   x best peer   for the converter's rows: the same relative to the fastest other tool of the
#                 format (named in brackets)
#   cpu s         user + system CPU time of the whole process tree
#   largest MiB   peak resident size of the largest single process of the tree, exact, from
#                 wait4() (what `/usr/bin/time -f %M` reports)
#   tree MiB      the highest sum of the resident sizes of all processes of the tree at one
#                 moment (sampled from /proc every 50 ms)
#   parent MiB    peak resident size (VmHWM) of the converter's parent process (sampled)
#   worker MiB    the highest peak resident size (VmHWM) of one worker process (sampled);
#                 "-" when the run had no worker
#   others %      CPU time used by processes outside the measured tree during the run, as a share
#                 of all cores' time; a high value means the figure of that row is disturbed. It
#                 includes the kernel's writeback of the run's own output (a few per cent for the
#                 short BMP and PDF runs, which write over a gigabyte)
# The meter itself uses about 2 % of one core while it samples; results.txt records it as
# meter_cpu, and no column counts it.
#
# Everything is written below $BUILD/bench-speed (outputs are removed after each run); the
# converter runs from its own folder there, with its own settings file and TMPDIR, so that it
# neither touches build/dist nor meets another converter's single-instance lock.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
WORK=$BUILD/bench-speed
CORPUS=$BUILD/bench-corpus
CORPUS_SIZE=48
FILES=${BENCH_FILES:-$CORPUS_SIZE}
FORMATS=${BENCH_FORMATS:-png tiff bmp pdf}
CORPORA=${BENCH_CORPORA:-synthetic photos small}
SMALL_SIZE=400
SMALL_FILES=${BENCH_SMALL_FILES:-${BENCH_FILES:-$SMALL_SIZE}}
PEERS=${BENCH_PEERS:-mogrify gm vips}
[ "$PEERS" = none ] && PEERS=""
RUNS=${BENCH_RUNS:-3}
SHORT=${BENCH_SHORT:-1}
SHORT_FORMATS=${BENCH_SHORT_FORMATS:-tiff png}
SHORT_RUNS=${BENCH_SHORT_RUNS:-7}
WAIT_IDLE=${BENCH_WAIT_IDLE:-1}
IDLE_LOAD=${BENCH_IDLE_LOAD:-0.5}
IDLE_MAX=${BENCH_IDLE_MAX:-1200}
CONVERT=/usr/bin/convert
MOGRIFY=/usr/bin/mogrify
GM=/usr/bin/gm
VIPS=/usr/bin/vips
IDENTIFY=/usr/bin/identify
SYSTEM_POLICY=/etc/ImageMagick-6/policy.xml
CORES=$(nproc)

# ---------------------------------------------------------------------------------------------
# Two mogrify processes side by side: bench/speed.sh --two-mogrify LIST1 LIST2 -- OPTIONS...
# (the measured command of "mogrify x2"; each list holds one file name a line); --two-gm the same
# with gm mogrify ("gm mogrify x2").
if [ "${1:-}" = "--two-mogrify" ] || [ "${1:-}" = "--two-gm" ]; then
    program=("$MOGRIFY")
    [ "$1" = --two-gm ] && program=("$GM" mogrify)
    first=$2
    second=$3
    mapfile -t one <"$first"
    mapfile -t two <"$second"
    if [ "$1" = --two-gm ]; then
        # gm mogrify -output-directory keeps a source's path below the folder: the sources are
        # named from their own folder.
        cd "$(dirname "${one[0]}")"
        one=("${one[@]##*/}")
        two=("${two[@]##*/}")
    fi
    shift 4
    "${program[@]}" "$@" "${one[@]}" &
    a=$!
    "${program[@]}" "$@" "${two[@]}" &
    b=$!
    status=0
    wait "$a" || status=$?
    wait "$b" || status=$?
    exit "$status"
fi

say() { printf '%s\n' "$*"; }
export LC_ALL=C # the same name order and number format everywhere

for runs in "BENCH_RUNS=$RUNS" "BENCH_SHORT_RUNS=$SHORT_RUNS"; do
    if ! [[ ${runs#*=} =~ ^[0-9]+$ ]] || [ "${runs#*=}" -lt 1 ] || [ "${runs#*=}" -gt 99 ]; then
        say "${runs%%=*} must be a number from 1 to 99" >&2
        exit 2
    fi
done

for files in "BENCH_FILES=$FILES" "BENCH_SMALL_FILES=$SMALL_FILES"; do
    if ! [[ ${files#*=} =~ ^[0-9]+$ ]] || [ "${files#*=}" -lt 2 ] || [ "${files#*=}" -gt 999 ]; then
        say "${files%%=*} must be a number from 2 to 999" >&2
        exit 2
    fi
done

for format in $FORMATS $SHORT_FORMATS; do
    case $format in
    png | tiff | bmp | pdf | gif | jp2 | jpeg | combined | none) ;;
    *)
        say "unknown format \"$format\" (png, tiff, bmp, pdf, gif, jp2, jpeg, combined, or none)" >&2
        exit 2
        ;;
    esac
done

for peer in $PEERS; do
    case $peer in
    mogrify | gm | vips) ;;
    *)
        say "unknown peer \"$peer\" in BENCH_PEERS (mogrify, gm, vips, or none)" >&2
        exit 2
        ;;
    esac
done

for tool in "$CONVERT" "$MOGRIFY" "$IDENTIFY" cmake ninja cc; do
    if ! command -v "$tool" >/dev/null; then
        say "$tool is needed: bash scripts/install-deps.sh installs it" >&2
        exit 1
    fi
done

# ---------------------------------------------------------------------------------------------
# 1. The converter and the process-tree meter.
say "== Building the converter in $BUILD"
say "   (nothing is installed: the meter below replaces /usr/bin/time and hyperfine)"
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")
cmake --build "$BUILD" --target Pixavo_imgmill >/dev/null
COMMIT=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo "no git")
if [ -n "$(git -C "$ROOT" status --porcelain -- . ':(exclude)bench' 2>/dev/null)" ]; then
    COMMIT+=" with local changes"
fi
say "   $BUILD/dist/Pixavo_imgmill (build type ${build_type:-unset}, commit $COMMIT)"
CONVERTER=$BUILD/dist/Pixavo_imgmill
if [ -n "${BENCH_CONVERTER:-}" ]; then
    CONVERTER=$BENCH_CONVERTER
    COMMIT="another program: $BENCH_CONVERTER"
    say "   measured instead: $BENCH_CONVERTER"
fi

mkdir -p "$WORK/tools"
METER=$WORK/tools/treemeter
cat >"$WORK/tools/treemeter.c.new" <<'C_SOURCE'
/* treemeter RESULT -- COMMAND [ARG...]
 * Runs COMMAND, samples its process tree from /proc every 50 ms, and writes to RESULT one line of
 * key=value pairs: wall seconds, exit status, CPU seconds of the tree, the exact peak resident size
 * of its largest process (wait4), the sampled peak of the root process and of its descendants, the
 * highest sum of resident sizes at one moment, and the CPU time the rest of the machine used. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_PROCS 65536

/* Indexed by process id, below the system's pid_max. */
static int *parent_of;
static long *rss_of;
static char *in_tree;
static long *hwm_seen;
static int pid_limit = 4194304;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static long read_text(const char *path, char *buffer, size_t size) {
    FILE *file = fopen(path, "r");
    if (file == NULL) return -1;
    size_t n = fread(buffer, 1, size - 1, file);
    fclose(file);
    buffer[n] = '\0';
    return (long)n;
}

/* Busy clock ticks of all cores since boot: user, nice, system, irq, softirq, steal. */
static long long busy_ticks(void) {
    char text[512];
    if (read_text("/proc/stat", text, sizeof text) < 0) return 0;
    long long v[8] = {0};
    sscanf(text, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3], &v[4],
           &v[5], &v[6], &v[7]);
    return v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
}

static long vm_hwm_kib(int pid) {
    char path[64], text[4096];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    if (read_text(path, text, sizeof text) < 0) return 0;
    const char *line = strstr(text, "VmHWM:");
    return line ? strtol(line + 6, NULL, 10) : 0;
}

static long root_hwm = 0, descendant_hwm = 0, tree_peak = 0;
static int descendants_seen = 0;
static long page_kib = 4;

static void sample(int root) {
    static int pids[MAX_PROCS];
    int count = 0;
    DIR *proc = opendir("/proc");
    if (proc == NULL) return;
    struct dirent *entry;
    while ((entry = readdir(proc)) != NULL && count < MAX_PROCS) {
        if (!isdigit((unsigned char)entry->d_name[0])) continue;
        int pid = atoi(entry->d_name);
        if (pid <= 0 || pid >= pid_limit) continue;
        char path[64], text[1024];
        snprintf(path, sizeof path, "/proc/%d/stat", pid);
        if (read_text(path, text, sizeof text) < 0) continue;
        const char *close = strrchr(text, ')');
        if (close == NULL) continue;
        /* After the name: state ppid ... with rss the 22nd field after the state. */
        char state;
        int ppid;
        long rss = 0;
        const char *p = close + 2;
        if (sscanf(p, "%c %d", &state, &ppid) != 2) continue;
        for (int field = 0; field < 21 && p != NULL; ++field) {
            p = strchr(p, ' ');
            if (p) ++p;
        }
        if (p) rss = strtol(p, NULL, 10);
        parent_of[pid] = ppid;
        rss_of[pid] = rss * page_kib;
        in_tree[pid] = pid == root ? 1 : 0;
        pids[count++] = pid;
    }
    closedir(proc);
    /* Mark the descendants of the root: repeat until nothing changes (trees are shallow). */
    for (int changed = 1; changed;) {
        changed = 0;
        for (int i = 0; i < count; ++i) {
            int pid = pids[i];
            int ppid = parent_of[pid];
            if (!in_tree[pid] && ppid > 0 && ppid < pid_limit && in_tree[ppid]) {
                in_tree[pid] = 1;
                changed = 1;
            }
        }
    }
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        int pid = pids[i];
        if (!in_tree[pid]) continue;
        sum += rss_of[pid];
        long hwm = vm_hwm_kib(pid);
        if (pid == root) {
            if (hwm > root_hwm) root_hwm = hwm;
        } else {
            if (hwm_seen[pid] == 0) ++descendants_seen;
            if (hwm > hwm_seen[pid]) hwm_seen[pid] = hwm;
            if (hwm > descendant_hwm) descendant_hwm = hwm;
        }
    }
    if (sum > tree_peak) tree_peak = sum;
    for (int i = 0; i < count; ++i) in_tree[pids[i]] = 0;
}

int main(int argc, char **argv) {
    if (argc < 4 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: treemeter RESULT -- COMMAND [ARG...]\n");
        return 2;
    }
    page_kib = sysconf(_SC_PAGESIZE) / 1024;
    char text[64];
    if (read_text("/proc/sys/kernel/pid_max", text, sizeof text) > 0 && atoi(text) > 0)
        pid_limit = atoi(text);
    parent_of = calloc((size_t)pid_limit, sizeof *parent_of);
    rss_of = calloc((size_t)pid_limit, sizeof *rss_of);
    in_tree = calloc((size_t)pid_limit, sizeof *in_tree);
    hwm_seen = calloc((size_t)pid_limit, sizeof *hwm_seen);
    if (!parent_of || !rss_of || !in_tree || !hwm_seen) {
        fprintf(stderr, "treemeter: out of memory\n");
        return 2;
    }
    const double hz = (double)sysconf(_SC_CLK_TCK);
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, NULL);

    const long long busy_start = busy_ticks();
    const double start = now();
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &child_signal, NULL);
        execvp(argv[3], argv + 3);
        fprintf(stderr, "treemeter: cannot run %s: %s\n", argv[3], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        sample(child);
        struct timespec wait = {0, 50 * 1000 * 1000};
        sigtimedwait(&child_signal, NULL, &wait);
    }
    const double wall = now() - start;
    const long long busy_end = busy_ticks();

    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    const double tree_cpu = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                            (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    const double meter_cpu = (double)self.ru_utime.tv_sec + self.ru_utime.tv_usec / 1e6 +
                             (double)self.ru_stime.tv_sec + self.ru_stime.tv_usec / 1e6;
    const double busy = (double)(busy_end - busy_start) / hz;
    double others = busy - tree_cpu - meter_cpu;
    if (others < 0) others = 0;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    FILE *result = fopen(argv[1], "w");
    if (result == NULL) {
        perror(argv[1]);
        return 2;
    }
    fprintf(result,
            "wall=%.3f rc=%d cpu=%.2f largest_kib=%ld root_kib=%ld descendant_kib=%ld "
            "descendants=%d tree_kib=%ld others_cpu=%.2f meter_cpu=%.3f\n",
            wall, code, tree_cpu, usage.ru_maxrss, root_hwm, descendant_hwm, descendants_seen,
            tree_peak, others, meter_cpu);
    fclose(result);
    return code;
}
C_SOURCE
if ! cmp -s "$WORK/tools/treemeter.c.new" "$WORK/tools/treemeter.c" || [ ! -x "$METER" ]; then
    mv "$WORK/tools/treemeter.c.new" "$WORK/tools/treemeter.c"
    cc -O2 -Wall -Wextra -o "$METER" "$WORK/tools/treemeter.c"
else
    rm -f "$WORK/tools/treemeter.c.new"
fi

# The converter runs from a folder of its own, as an installed copy.
INSTALL=$WORK/install
rm -rf "$INSTALL"
mkdir -p "$INSTALL"
cp "$CONVERTER" "$INSTALL/Pixavo_imgmill"
cp "$BUILD"/dist/*.so "$INSTALL/" # the libraries it loads when it needs them
RUN_TMP=$WORK/tmp
mkdir -p "$RUN_TMP"
JOB_LOG=$RUN_TMP/pixavo_imgmill-$(id -u)/pixavo_imgmill.log

# ---------------------------------------------------------------------------------------------
# 2. The corpora.
#
# Each corpus is made once into a folder of its own below $BUILD, with the recipe that made it and
# the checksums of its photos beside them; a corpus made by another recipe or ImageMagick version
# is made again, and one that no longer matches its checksums stops the script.
IM_VERSION=$($CONVERT -version | head -n 1)
SIZES=(3000x2000 3500x2500 4000x3000)
SHORT_SIZE=2000x1500
SHORT_FILES=12
PHOTO_PACKAGE=mate-backgrounds
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature
PHOTO_MEGAPIXELS=(6 9 12)
SHORT_MEGAPIXELS=3

photo_name() { printf 'photo-%03d.jpg' "$1"; }

# make_corpus FOLDER RECIPE COUNT MAKER: makes the photos 1..COUNT that are missing, MAKER N PATH
# making photo N (two at a time, one library thread each, so that the bytes are the same on every
# run), and checks the checksums.
make_corpus() {
    local folder=$1 recipe=$2 count=$3 maker=$4 n
    say "== Corpus in $folder"
    if [ -f "$folder/RECIPE" ] && [ "$(cat "$folder/RECIPE")" != "$recipe" ]; then
        say "   made by another recipe or ImageMagick version: made again"
        rm -rf "$folder"
    fi
    mkdir -p "$folder"
    local missing=()
    for ((n = 1; n <= count; n++)); do
        [ -f "$folder/$(photo_name "$n")" ] || missing+=("$n")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        say "   making ${#missing[@]} photos (once; a few seconds each, $CORES at a time)"
        export CONVERT PHOTO_FOLDER
        export -f "${maker?}" photo_name
        # shellcheck disable=SC2016 # expanded by the inner shell
        printf '%s\n' "${missing[@]}" | xargs -P "$CORES" -n 1 bash -c '
            name=$(photo_name "$1")
            '"$maker"' "$1" "$0/.partial-$name" && mv "$0/.partial-$name" "$0/$name"' "$folder"
        rm -f "$folder/SHA256SUMS"
    fi
    if [ ! -f "$folder/SHA256SUMS" ]; then
        (cd "$folder" && sha256sum photo-*.jpg >SHA256SUMS)
        printf '%s' "$recipe" >"$folder/RECIPE"
    fi
    (cd "$folder" && sha256sum --quiet -c SHA256SUMS) || {
        say "   the corpus does not match its checksums: remove $folder and run again" >&2
        exit 1
    }
    say "   $count photos, checksum list $(sha256sum "$folder/SHA256SUMS" | cut -c1-16)"
}

# Photo-like pictures: plasma fractals, the sizes cycling through SIZES.
make_synthetic() { # N PATH
    local sizes=(3000x2000 3500x2500 4000x3000)
    MAGICK_THREAD_LIMIT=1 "$CONVERT" -seed "$1" -size "${sizes[$((($1 - 1) % 3))]}" plasma: \
        -quality 90 -strip "$2"
}
make_synthetic_short() { # N PATH
    MAGICK_THREAD_LIMIT=1 "$CONVERT" -seed "$1" -size 2000x1500 plasma: -quality 90 -strip "$2"
}

# Real photographs (make_real, make_real_short).
source "$(dirname "${BASH_SOURCE[0]}")/photo_corpus.sh"

# What the photo corpora are made from: the package, its version and its photos.
photo_source() {
    local package_version
    package_version=$(dpkg-query -W -f '${Version}' "$PHOTO_PACKAGE" 2>/dev/null || echo unknown)
    echo "$PHOTO_PACKAGE $package_version, $PHOTO_FOLDER/*.jpg ($(find "$PHOTO_FOLDER" -maxdepth 1 -name '*.jpg' | wc -l) photos)"
}

# The wallpaper package, installed with apt-get when it is missing (its pictures are read from the
# system's folder; nothing else of it is used).
photos_available() {
    if ! compgen -G "$PHOTO_FOLDER/*.jpg" >/dev/null; then
        say "== Installing $PHOTO_PACKAGE (real photographs for the photo corpus)"
        if [ "$(id -u)" -ne 0 ] ||
            ! apt-get install -y --no-install-recommends "$PHOTO_PACKAGE" >"$WORK/apt.txt" 2>&1; then
            say "   apt-get install $PHOTO_PACKAGE failed: $(tail -n 1 "$WORK/apt.txt" 2>/dev/null)"
            say "   (run as root, or install it by hand); the photo corpus is left out"
            return 1
        fi
    fi
    compgen -G "$PHOTO_FOLDER/*.jpg" >/dev/null
}

# The corpora of this run: name, folder and size of each.
CORPUS_NAMES=()
declare -A CORPUS_DIR CORPUS_FILES CORPUS_ABOUT
add_corpus() { # NAME FOLDER FILES ABOUT
    CORPUS_NAMES+=("$1")
    CORPUS_DIR[$1]=$2
    CORPUS_FILES[$1]=$3
    CORPUS_ABOUT[$1]=$4
}
for corpus in $CORPORA; do
    case $corpus in
    synthetic)
        make_corpus "$BUILD/bench-corpus" \
            "plasma corpus 1: convert -seed N -size WxH plasma: -quality 90 -strip; sizes ${SIZES[*]}; $IM_VERSION" \
            "$((FILES > CORPUS_SIZE ? FILES : CORPUS_SIZE))" make_synthetic
        add_corpus synthetic "$BUILD/bench-corpus" "$FILES" "photo-like plasma pictures of 6 to 12 MP"
        if [ "$SHORT" != 0 ]; then
            make_corpus "$BUILD/bench-corpus-short" \
                "plasma short corpus 1: convert -seed N -size $SHORT_SIZE plasma: -quality 90 -strip; $IM_VERSION" \
                "$SHORT_FILES" make_synthetic_short
            add_corpus synthetic-short "$BUILD/bench-corpus-short" "$SHORT_FILES" \
                "a short job: photo-like plasma pictures of 3 MP"
        fi
        ;;
    photos)
        if photos_available; then
            about=$(photo_source)
            make_corpus "$BUILD/bench-corpus-photos" \
                "photo corpus 1: $about; convert PHOTO -auto-orient -filter Lanczos -resize AREA@ -quality 90 -strip; areas ${PHOTO_MEGAPIXELS[*]} MP; $IM_VERSION" \
                "$((FILES > CORPUS_SIZE ? FILES : CORPUS_SIZE))" make_real
            add_corpus photos "$BUILD/bench-corpus-photos" "$FILES" \
                "real photographs ($PHOTO_PACKAGE) scaled to 6 to 12 MP"
            if [ "$SHORT" != 0 ]; then
                make_corpus "$BUILD/bench-corpus-photos-short" \
                    "photo short corpus 1: $about; convert PHOTO -auto-orient -filter Lanczos -resize ${SHORT_MEGAPIXELS}000000@ -quality 90 -strip; $IM_VERSION" \
                    "$SHORT_FILES" make_real_short
                add_corpus photos-short "$BUILD/bench-corpus-photos-short" "$SHORT_FILES" \
                    "a short job: real photographs ($PHOTO_PACKAGE) scaled to 3 MP"
            fi
        fi
        ;;
    small)
        if photos_available; then
            about=$(photo_source)
            make_corpus "$BUILD/bench-corpus-small" \
                "small corpus 1: $about, round and round in name order; convert PHOTO -auto-orient -filter Lanczos -resize 300000@ -quality 90 -strip; $IM_VERSION" \
                "$((SMALL_FILES > SMALL_SIZE ? SMALL_FILES : SMALL_SIZE))" make_real_small
            add_corpus small "$BUILD/bench-corpus-small" "$SMALL_FILES" \
                "many small files: real photographs ($PHOTO_PACKAGE) scaled to 0.3 MP"
        fi
        ;;
    *)
        say "unknown corpus \"$corpus\" in BENCH_CORPORA (synthetic, photos, small)" >&2
        exit 2
        ;;
    esac
done
if [ "${#CORPUS_NAMES[@]}" -eq 0 ]; then
    say "no corpus to measure" >&2
    exit 1
fi

# ---------------------------------------------------------------------------------------------
# The peers: GraphicsMagick and libvips, installed with apt-get when they are missing.
peer_available() { # PACKAGE PROGRAM
    if [ ! -x "$2" ]; then
        say "== Installing $1 (the peer $(basename "$2"))"
        if [ "$(id -u)" -ne 0 ] ||
            ! apt-get install -y --no-install-recommends "$1" >"$WORK/apt.txt" 2>&1; then
            say "   apt-get install $1 failed: $(tail -n 1 "$WORK/apt.txt" 2>/dev/null)"
            say "   (run as root, or install it by hand); its rows are left out"
            return 1
        fi
    fi
    [ -x "$2" ]
}
PEERS_ON=""
for peer in $PEERS; do
    case $peer in
    mogrify) PEERS_ON+=" mogrify" ;;
    gm) peer_available graphicsmagick "$GM" && PEERS_ON+=" gm" ;;
    vips) peer_available libvips-tools "$VIPS" && PEERS_ON+=" vips" ;;
    esac
done
PEER_VERSIONS="ImageMagick $($CONVERT -version | head -n 1 | cut -d' ' -f3)"
case " $PEERS_ON " in *" gm "*) PEER_VERSIONS+=", $($GM version | head -n 1 | cut -d' ' -f1-2)" ;; esac
case " $PEERS_ON " in *" vips "*) PEER_VERSIONS+=", $($VIPS --version)" ;; esac
say "== Peers:${PEERS_ON:- none} ($PEER_VERSIONS)"

# ---------------------------------------------------------------------------------------------
# The private policy for writing PDF with mogrify and convert.
POLICY_DIR=$WORK/policy
mkdir -p "$POLICY_DIR"
PDF_DENY='<policy domain="coder" rights="none" pattern="PDF" />'
PDF_GRANT='<policy domain="coder" rights="write" pattern="PDF" />'
if [ -f "$SYSTEM_POLICY" ]; then
    sed "s#$PDF_DENY#$PDF_GRANT#" "$SYSTEM_POLICY" >"$POLICY_DIR/policy.xml"
else
    printf '<policymap>\n  %s\n</policymap>\n' "$PDF_GRANT" >"$POLICY_DIR/policy.xml"
fi
IM_PDF=(env MAGICK_CONFIGURE_PATH="$POLICY_DIR")
pdf_trial() {
    local trial=$WORK/pdf-trial
    rm -rf "$trial"
    mkdir -p "$trial"
    "$CONVERT" -size 8x8 xc:gray "$trial/t.jpg"
    "$@" "$MOGRIFY" -path "$trial" -format pdf "$trial/t.jpg" 2>"$trial/err" && [ -s "$trial/t.pdf" ]
}
say "== PDF writing for mogrify and convert"
say "   private policy $POLICY_DIR/policy.xml: the system file with only the PDF rule changed:"
diff "$SYSTEM_POLICY" "$POLICY_DIR/policy.xml" | sed -n 's/^[<>]/     &/p' || true
if pdf_trial "${IM_PDF[@]}"; then
    say "   MAGICK_CONFIGURE_PATH=$POLICY_DIR is enough to write PDF"
    PDF_WAY="MAGICK_CONFIGURE_PATH"
else
    say "   with MAGICK_CONFIGURE_PATH alone: $(head -n 1 "$WORK/pdf-trial/err")"
    say "   (the system file is read too, and its \"none\" rule wins over the private grant)"
    # The measured command follows the three paths as the rest of the arguments.
    # shellcheck disable=SC2016 # expanded by the inner shell
    IM_PDF=(unshare --mount sh -c \
        'p=$1; s=$2; d=$3; shift 3; mount --bind "$p" "$s" && exec env MAGICK_CONFIGURE_PATH="$d" "$@"' \
        sh "$POLICY_DIR/policy.xml" "$SYSTEM_POLICY" "$POLICY_DIR")
    if pdf_trial "${IM_PDF[@]}"; then
        say "   so the private copy is also mounted over $SYSTEM_POLICY inside a private mount"
        say "   namespace (unshare --mount) for mogrify and convert only; the system file is unchanged"
        PDF_WAY="MAGICK_CONFIGURE_PATH + private mount namespace"
    else
        say "   mogrify cannot be given the PDF write right here: $(head -n 1 "$WORK/pdf-trial/err")"
        say "   its PDF rows are left out"
        PDF_WAY=""
    fi
fi
rm -rf "$WORK/pdf-trial"

# Whether gm and vips can write the formats of this run that a build may lack (PDF, JPEG 2000,
# GIF): one trial write each. GraphicsMagick has a PDF writer of its own and no policy forbidding
# it, and a JPEG 2000 writer only when built with one; libvips has no PDF writer (its ImageMagick
# saver takes a format only when named, and that would be ImageMagick's writer again).
PEER_FORMATS="" # NAME:FORMAT words of what a trial wrote
PDF_PEERS=""
PEER_NOTES=()
peer_trial() { # NAME FORMAT COMMAND... (writing $trial/t.FORMAT)
    local name=$1 format=$2
    shift 2
    if "$@" 2>"$trial/err" && [ -s "$trial/t.$format" ]; then
        PEER_FORMATS+=" $name:$format"
        [ "$format" = pdf ] && PDF_PEERS+=" $name"
        say "   $name writes $format"
    else
        PEER_NOTES+=("$format|$name cannot write $format ($(head -n 1 "$trial/err" | cut -c1-100)): its $format rows are left out")
        say "   ${PEER_NOTES[-1]#*|}"
    fi
    rm -f "$trial/t.$format"
}
trial=$WORK/peer-trial
case " $PEERS_ON " in *" gm "* | *" vips "*)
    say "== Trial writes of the other peers"
    rm -rf "$trial"
    mkdir -p "$trial"
    "$CONVERT" -size 8x8 xc:gray "$trial/t.jpg"
    for format in pdf jp2 gif; do
        case " $FORMATS " in *" $format "*) ;; *) [ "$format" = pdf ] || continue ;; esac
        case " $PEERS_ON " in *" gm "*)
            peer_trial gm "$format" env -C "$trial" "$GM" mogrify -output-directory "$trial" \
                -format "$format" t.jpg
            ;;
        esac
        case " $PEERS_ON " in *" vips "*)
            peer_trial vips "$format" "$VIPS" copy "$trial/t.jpg" "$trial/t.$format" ;;
        esac
    done
    rm -rf "$trial"
    ;;
esac

# ---------------------------------------------------------------------------------------------
# Waiting for an idle machine.

# Other people's converter, convert, mogrify, gm, vips or benchmark processes (not this script's
# own).
foreign_jobs() {
    local snapshot
    snapshot=$(ps -eo pid=,ppid=,args=)
    awk -v self=$$ '
        { pid = $1; ppid[pid] = $2; $1 = ""; $2 = ""; args[pid] = substr($0, 3); order[++n] = pid }
        END {
            for (p = self; p > 1 && p in ppid; p = ppid[p]) mine[p] = 1
            for (i = 1; i <= n; i++) {
                pid = order[i]
                if (pid in mine) continue
                ours = 0
                for (p = pid; p > 1 && p in ppid; p = ppid[p]) if (p == self) { ours = 1; break }
                if (ours) continue
                a = args[pid]
                if (a ~ /Pixavo_imgmill|(^|[ \/])(convert|mogrify|gm|vips)( |$)|bench/) print pid " " substr(a, 1, 100)
            }
        }' <<<"$snapshot"
}
load1() { cut -d' ' -f1 /proc/loadavg; }
is_idle() {
    [ -z "$(foreign_jobs)" ] && awk -v l="$(load1)" -v max="$IDLE_LOAD" 'BEGIN { exit !(l < max) }'
}
IDLE_NOTE="not checked (BENCH_WAIT_IDLE=0)"
if [ "$WAIT_IDLE" != 0 ]; then
    say "== Waiting for an idle machine (1-minute load below $IDLE_LOAD, no other jobs; at most ${IDLE_MAX} s)"
    waited=0
    until is_idle; do
        if [ "$waited" -ge "$IDLE_MAX" ]; then
            break
        fi
        say "   $(date +%T) load $(load1); other jobs: $(foreign_jobs | wc -l)"
        foreign_jobs | head -n 5 | sed 's/^/     /'
        sleep 30
        waited=$((waited + 30))
    done
    if is_idle; then
        IDLE_NOTE="idle after ${waited} s of waiting (load $(load1))"
    else
        IDLE_NOTE="NOT idle after ${waited} s (load $(load1), $(foreign_jobs | wc -l) other jobs): figures may be disturbed"
    fi
    say "   $IDLE_NOTE"
fi
START_LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------------------------------------
# 3. Measuring.
OUT=$WORK/out
SRC=$WORK/sources
RESULTS=$WORK/results.txt
HALF1=$WORK/half1.txt
HALF2=$WORK/half2.txt
VIPS_PAIRS=$WORK/vips-pairs.txt
: >"$RESULTS"

# The combined documents: one line each, "name|on or off|image_type|settings below image_type|
# output file|convert's options". A line is measured when it is on (or named in BENCH_COMBINED) and
# its format is in BENCH_FORMATS (or "combined" is); the converter makes one document of all the
# sources, convert the same with -adjoin.
COMBINED_JOBS=(
    $'pdf|on|6|[PDF]\ndpi=72\nadjoin=1\nname=combined|combined.pdf|-density 72 -compress RLE'
    $'tiff|on|10|adjoin=1\n[TIFF]\ncompress=4\ndpi_h=150\ndpi_v=150\nblack=0\nadjoin=0\n[PDF]\nname=combined|combined.tif|-density 150 -compress LZW'
    $'dcx|on|1|adjoin=1\n[PDF]\nname=combined|combined.dcx|-density 150'
)

# Writes the converter's settings file: write_ini FORMAT THREADS [TYPE EXTRA]. It holds the empty
# [PROCESS] ID that the converter keeps there after its first run; without it every run would
# first rewrite the settings file (with two fsyncs), which an installed converter does only once.
write_ini() {
    local format=$1 threads=$2 type=${3:-} extra=${4:-} size=""
    case $format in
    png) type=7 extra=$'[PNG]\nquality=75\nprogressive=0' ;;
    tiff) type=10 extra=$'[TIFF]\ncompress=4\ndpi_h=150\ndpi_v=150\nblack=0\nadjoin=0' ;;
    bmp) type=0 extra=$'[BMP]\nbmp_type=2\ncompress=0' ;;
    pdf) type=6 extra=$'[PDF]\ndpi=72\nadjoin=0' ;;
    gif) type=3 extra=$'[GIF]\nprogressive=0\ncompress=0' ;;
    jp2) type=5 ;;
    jpeg) type=4 extra=$'[JPEG]\nquality=85' size=50% ;;
    esac
    cat >"$INSTALL/Pixavo_imgmill.ini" <<INI
[FOLDERS]
source=$SRC
target=$OUT
[PARAMS]
recurse=0
move=0
delete=0
scan=0
size=$size
keep_proportions=1
density=150
threads=$threads
image_type=$type
$extra
[PROCESS]
ID=
INI
}

mogrify_options() {
    case $1 in
    png) printf '%s\n' -format png -quality 75 -density 150 ;;
    tiff) printf '%s\n' -format tif -compress LZW -density 150 ;;
    bmp) printf '%s\n' -format bmp -type TrueColor -compress None -density 150 ;;
    pdf) printf '%s\n' -format pdf -compress RLE -density 72 ;;
    gif) printf '%s\n' -format gif -density 150 ;;
    jp2) printf '%s\n' -format jp2 -density 150 ;;
    jpeg) printf '%s\n' -format jpg -resize 50% -quality 85 -density 150 ;;
    esac
}

# vips: the output's extension with the saver's options, the operation (copy, or resize to half
# the size for JPEG) and the options of the operation itself (150 dpi, in pixels per millimetre).
vips_suffix() {
    case $1 in
    png) printf '%s' '.png[compression=7,filter=all]' ;;
    tiff) printf '%s' '.tif[compression=lzw]' ;;
    bmp) printf '%s' '.bmp' ;;
    gif) printf '%s' '.gif' ;;
    jp2) printf '%s' '.jp2[lossless]' ;;
    jpeg) printf '%s' '.jpg[Q=85]' ;;
    esac
}
vips_operation() {
    case $1 in
    jpeg) printf '%s' resize ;;
    *) printf '%s' copy ;;
    esac
}
VIPS_OPTIONS=(--xres=5.9055118 --yres=5.9055118)

# Whether peer NAME is measured on FORMAT: peer_on NAME FORMAT
peer_on() {
    case " $PEERS_ON " in *" $1 "*) ;; *) return 1 ;; esac
    case $2 in pdf | jp2 | gif) ;; *) return 0 ;; esac
    if [ "$1" = mogrify ]; then
        [ "$2" != pdf ] || [ -n "$PDF_WAY" ]
        return
    fi
    case " $PEER_FORMATS " in *" $1:$2 "*) return 0 ;; *) return 1 ;; esac
}

fresh_output() {
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync
}

# The share (per cent of all cores) of CPU time the machine used over the next 5 seconds.
busy_share() {
    local before after
    before=$(awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat)
    sleep 5
    after=$(awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat)
    awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v cores="$CORES" \
        'BEGIN { printf "%.0f", 100 * d / (5 * hz * cores) }'
}

# Before each run: waits (at most BENCH_IDLE_MAX seconds) until no other job runs and the machine
# used below 5 % of its CPU time over 5 seconds (the load average still holds the previous run).
wait_quiet() {
    [ "$WAIT_IDLE" = 0 ] && return 0
    local waited=0 share
    while :; do
        share=$(busy_share)
        if [ -z "$(foreign_jobs)" ] && [ "$share" -lt 5 ]; then
            return 0
        fi
        if [ "$waited" -ge "$IDLE_MAX" ]; then
            say "   still busy after ${waited} s (${share} % CPU): measuring anyway"
            return 0
        fi
        [ "$waited" -eq 0 ] && say "   $(date +%T) the machine is busy (${share} % CPU, $(foreign_jobs | wc -l) other jobs): waiting"
        sleep 25
        waited=$((waited + 30))
    done
}

# measure_run KEY COMMAND... : one run of COMMAND under the meter from an empty output folder; its
# figures join the runs of KEY. A run during which other processes used more than
# BENCH_MAX_OTHERS per cent (15) of the CPU time is measured again, at most twice.
measure_run() {
    local key=$1
    shift
    local result=$WORK/meter.txt errors=$WORK/stderr.txt rc attempt others
    for attempt in 1 2 3; do
        wait_quiet
        fresh_output
        rc=0
        "$METER" "$result" -- "$@" >/dev/null 2>"$errors" || rc=$?
        others=$(awk -v cores="$CORES" '{
            for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
            printf "%.0f", (v["wall"] > 0 ? 100 * v["others_cpu"] / (v["wall"] * cores) : 0) }' "$result")
        if [ "$WAIT_IDLE" = 0 ] || [ "$others" -le "${BENCH_MAX_OTHERS:-15}" ] || [ "$attempt" -eq 3 ]; then
            break
        fi
        say "   $key: other processes took ${others} % of the CPU meanwhile: measured again"
        printf '%s\n' "some runs measured again (others disturbed them)" >"$WORK/note-$key.txt"
    done
    if [ "$rc" -ne 0 ]; then
        printf 'exit %s: %s\n' "$rc" "$(grep -v '^$' "$errors" | head -n 1 | cut -c1-160)" \
            >>"$WORK/note-$key.txt"
    fi
    printf '%s\n' "$(cat "$result")" >>"$WORK/runs-$key.txt"
    find "$OUT" -type f ! -name '.*' | wc -l >"$WORK/outputs-$key.txt"
}

# record FORMAT TOOL KEY : one result line from the runs of KEY: the figures of the run of median
# wall time, with the shortest and longest wall time of all runs.
record() {
    local format=$1 tool=$2 key=$3
    local runs_file=$WORK/runs-$key.txt median spread note=""
    [ -f "$WORK/note-$key.txt" ] && note=$(sort -u "$WORK/note-$key.txt" | paste -sd';' | sed 's/;/; /g')
    # The median run by wall time; with an even count the faster of the two middle ones.
    median=$(awk '{ match($0, /wall=[^ ]*/); print substr($0, RSTART + 5, RLENGTH - 5) " " $0 }' \
        "$runs_file" | sort -n -k1,1 | awk -v n="$(wc -l <"$runs_file")" \
        'NR == int((n + 1) / 2) { $1 = ""; print substr($0, 2) }')
    spread=$(awk '{ match($0, /wall=[^ ]*/); w = substr($0, RSTART + 5, RLENGTH - 5) + 0
        if (NR == 1 || w < lo) lo = w; if (NR == 1 || w > hi) hi = w }
        END { printf "min=%.3f max=%.3f runs=%d", lo, hi, NR }' "$runs_file")
    printf '%s|%s|%s|%s %s|outputs=%s|%s\n' "$CORPUS" "$format" "$tool" "$median" "$spread" \
        "$(cat "$WORK/outputs-$key.txt")" "$note" >>"$RESULTS"
    printf '   %-15s %-9s %-15s %s (%s) outputs=%s %s\n' "$CORPUS" "$format" "$tool" \
        "$(cut -d' ' -f1-3 <<<"$median")" "$spread" "$(cat "$WORK/outputs-$key.txt")" "$note"
    rm -f "$runs_file" "$WORK/note-$key.txt" "$WORK/outputs-$key.txt"
}

# The converter's silent run; its job log must name every source as converted, after every run.
check_job_log() {
    local converted
    converted=$(tr -d '\r' <"$JOB_LOG" | grep -c ' converted$' || true)
    if [ "$FORMAT_RUN" = combined ]; then
        converted=$(tr -d '\r' <"$JOB_LOG" | sed -n 's/^converted files: //p')
    fi
    if [ "$converted" != "$COUNT" ]; then
        say "   the job log names $converted of $COUNT sources as converted:"
        tail -n 5 "$JOB_LOG" | sed 's/^/     /'
    fi
}
# One run of the converter on single conversions, among the runs of KEY: run_ours_once FORMAT
# THREADS KEY [TYPE] (TYPE for a format that write_ini does not know by name).
run_ours_once() {
    write_ini "$1" "$2" "${4:-}"
    FORMAT_RUN=$1
    measure_run "$3" env TMPDIR="$RUN_TMP" "$INSTALL/Pixavo_imgmill"
    check_job_log
}

compare_outputs() { # FORMAT OURS_FOLDER PEER_FOLDER [PEER]
    local format=$1 ours=$2 theirs=$3 peer=${4:-mogrify} a b
    a=$(find "$ours" -type f ! -name '.*' | wc -l)
    b=$(find "$theirs" -type f ! -name '.*' | wc -l)
    local line="   check $CORPUS $format: ours $a files, $peer $b files"
    if [ "$a" -eq "$b" ] && [ "$a" -eq "$COUNT" ]; then line+=" (same)"; else line+=" (DIFFERENT)"; fi
    line+=", $(du -sb "$ours" | awk '{ printf "%.1f", $1 / 1048576 }') MiB"
    line+=" against $(du -sb "$theirs" | awk '{ printf "%.1f", $1 / 1048576 }') MiB"
    if [ "$format" = png ]; then
        if diff <(cd "$ours" && "$IDENTIFY" -ping -format '%f %wx%h\n' ./*.png | sort) \
            <(cd "$theirs" && "$IDENTIFY" -ping -format '%f %wx%h\n' ./*.png | sort) >/dev/null; then
            line+=", same pixel size for every file"
        else
            line+=", pixel sizes DIFFER"
        fi
    fi
    local same=0 name
    for name in $(cd "$ours" && ls); do
        cmp -s "$ours/$name" "$theirs/$name" && same=$((same + 1))
    done
    line+="; byte-identical: $same"
    say "$line"
    printf '%s\n' "$line" >>"$WORK/checks.txt"
}

# The sources of one corpus: its first COUNT photos, linked into a folder of their own, and halves
# of equal pixel count for the two mogrify processes (the largest photos first, each to the half
# with fewer pixels so far).
lay_out_sources() { # FOLDER COUNT
    local folder=$1 n name
    rm -rf "$SRC"
    mkdir -p "$SRC"
    for ((n = 1; n <= COUNT; n++)); do
        name=$(photo_name "$n")
        ln "$folder/$name" "$SRC/$name" 2>/dev/null || cp "$folder/$name" "$SRC/$name"
    done
    mapfile -t SOURCES < <(find "$SRC" -maxdepth 1 -name 'photo-*.jpg' | sort)
    "$IDENTIFY" -ping -format '%w %h %i\n' "${SOURCES[@]}" >"$WORK/sizes.txt"
    total_pixels=$(awk '{ s += $1 * $2 } END { print s }' "$WORK/sizes.txt")
    say "   ${#SOURCES[@]} photos, $((total_pixels / 1000000)) megapixels in all"
    awk '{ print $1 * $2, $3 }' "$WORK/sizes.txt" | sort -k1,1nr -k2,2 | awk -v one="$HALF1" -v two="$HALF2" '
        BEGIN { printf "" > one; printf "" > two }
        { if (a <= b) { print $2 > one; a += $1 } else { print $2 > two; b += $1 } }
        END { printf "   halves for mogrify x2 and gm mogrify x2: %.1f and %.1f megapixels\n", a / 1e6, b / 1e6 }'
    cat "${SOURCES[@]}" >/dev/null # the sources in the page cache for every run alike
}

# The arguments of each vips run of vips copy x2, NUL-separated: source and output (with the
# saver's options), and for resize the scale.
vips_pairs() { # FORMAT
    local source name
    for source in "${SOURCES[@]}"; do
        name=$(basename "$source" .jpg)
        printf '%s\0%s\0' "$source" "$OUT/$name$(vips_suffix "$1")"
        if [ "$(vips_operation "$1")" = resize ]; then printf '0.5\0'; fi
    done >"$VIPS_PAIRS"
}
# The words of one vips run before its arguments: vips_words FORMAT
vips_words() {
    VIPS_WORDS=("$VIPS" "$(vips_operation "$1")")
    VIPS_ARGS=2
    if [ "$(vips_operation "$1")" = resize ]; then
        VIPS_ARGS=3
    else
        VIPS_WORDS+=("${VIPS_OPTIONS[@]}")
    fi
}

# One corpus: each format with the converter (threads=1 unless the corpus is a short job, and
# threads=0) and the peers (mogrify and mogrify x2, gm mogrify and gm mogrify x2, vips copy x2);
# then the combined documents that are on.
measure_corpus() { # NAME
    CORPUS=$1
    COUNT=${CORPUS_FILES[$CORPUS]}
    local formats=$FORMATS short=0 runs=$RUNS
    case $CORPUS in *-short) short=1 formats=$SHORT_FORMATS runs=$SHORT_RUNS ;; esac
    [ "$formats" = none ] && return 0
    say "== Measuring $CORPUS: ${CORPUS_ABOUT[$CORPUS]} (load $(cut -d' ' -f1-3 /proc/loadavg))"
    lay_out_sources "${CORPUS_DIR[$CORPUS]}"
    printf '%s|%s|%s|%s\n' "$CORPUS" "$COUNT" "$((total_pixels / 1000000))" \
        "${CORPUS_ABOUT[$CORPUS]}" >>"$WORK/corpora.txt"
    local format options prefix
    for format in $formats; do
        [ "$format" = combined ] && continue
        mapfile -t options < <(mogrify_options "$format")
        prefix=(env)
        if [ "$format" = pdf ]; then
            prefix=("${IM_PDF[@]}")
        fi
        local run last half=$((CORES > 1 ? CORES / 2 : 1))
        peer_on vips "$format" && vips_pairs "$format" && vips_words "$format"
        # Round by round: each tool once per round, so that a machine whose speed drifts over
        # minutes slows every tool alike. In the last round the converter's output is kept, to be
        # compared with each peer's.
        for ((run = 1; run <= runs; run++)); do
            last=0
            [ "$run" -eq "$runs" ] && last=1
            [ "$short" = 0 ] && run_ours_once "$format" 1 ours1
            run_ours_once "$format" 0 ours0
            if [ "$last" = 1 ]; then
                rm -rf "$WORK/kept-ours"
                mv "$OUT" "$WORK/kept-ours"
            fi
            if peer_on mogrify "$format"; then
                measure_run mogrify "${prefix[@]}" "$MOGRIFY" -path "$OUT" "${options[@]}" "${SOURCES[@]}"
                [ "$last" = 1 ] && compare_outputs "$format" "$WORK/kept-ours" "$OUT" mogrify
                measure_run mogrify2 "${prefix[@]}" MAGICK_THREAD_LIMIT=$half \
                    bash "$ROOT/bench/speed.sh" --two-mogrify "$HALF1" "$HALF2" -- -path "$OUT" "${options[@]}"
            fi
            if peer_on gm "$format"; then
                # -output-directory keeps a source's path below the folder: the sources are named
                # from their own folder.
                measure_run gm env -C "$SRC" "$GM" mogrify -output-directory "$OUT" "${options[@]}" \
                    "${SOURCES[@]##*/}"
                [ "$last" = 1 ] && compare_outputs "$format" "$WORK/kept-ours" "$OUT" "gm mogrify"
                measure_run gm2 env OMP_NUM_THREADS=$half bash "$ROOT/bench/speed.sh" --two-gm \
                    "$HALF1" "$HALF2" -- -output-directory "$OUT" "${options[@]}"
            fi
            if peer_on vips "$format"; then
                measure_run vips2 env VIPS_CONCURRENCY=$half \
                    xargs -0 -n "$VIPS_ARGS" -P 2 -a "$VIPS_PAIRS" "${VIPS_WORDS[@]}"
                [ "$last" = 1 ] && compare_outputs "$format" "$WORK/kept-ours" "$OUT" "vips copy x2"
            fi
        done
        [ "$short" = 0 ] && record "$format" "ours threads=1" ours1
        record "$format" "ours threads=0" ours0
        if peer_on mogrify "$format"; then
            record "$format" "mogrify" mogrify
            record "$format" "mogrify x2" mogrify2
        fi
        if peer_on gm "$format"; then
            record "$format" "gm mogrify" gm
            record "$format" "gm mogrify x2" gm2
        fi
        peer_on vips "$format" && record "$format" "vips copy x2" vips2
        rm -rf "$OUT" "$WORK/kept-ours"
        sync
    done
    [ "$short" = 1 ] && return 0

    local job name state type extra file convert_options
    for job in "${COMBINED_JOBS[@]}"; do
        IFS='|' read -r -d '' name state type extra file convert_options <<<"$job" || true
        convert_options=${convert_options%$'\n'}
        if [ -n "${BENCH_COMBINED+set}" ]; then
            case " $BENCH_COMBINED " in *" $name "*) state=on ;; *) state=off ;; esac
        fi
        [ "$state" = on ] || continue
        case " $formats " in *" $name "* | *" combined "*) ;; *) continue ;; esac
        say "   the combined $name document of all ${#SOURCES[@]} photos"
        prefix=(env)
        local convert_too=1
        if [ "$name" = pdf ]; then
            [ -n "$PDF_WAY" ] || convert_too=0
            prefix=("${IM_PDF[@]}")
        fi
        # Round by round, beside the job that writes one file of the same format per source.
        for ((run = 1; run <= RUNS; run++)); do
            run_ours_once "$name" 0 each "$type"
            write_ini "combined-$name" 0 "$type" "$extra"
            FORMAT_RUN=combined
            measure_run combined env TMPDIR="$RUN_TMP" "$INSTALL/Pixavo_imgmill"
            check_job_log
            [ "$convert_too" = 1 ] || continue
            # shellcheck disable=SC2086 # the options are words
            measure_run convert "${prefix[@]}" "$CONVERT" "${SOURCES[@]}" \
                $convert_options -adjoin "$OUT/$file"
        done
        record "combined-$name" "ours one file each" each
        record "combined-$name" "ours threads=0" combined
        if [ "$convert_too" = 0 ]; then
            rm -rf "$OUT"
            continue
        fi
        record "combined-$name" "convert -adjoin" convert
        say "   convert's messages (default resource limits: $($CONVERT -list resource |
            awk '/Memory|Map|Disk|Area/ { printf "%s %s ", $1, $2 }')):"
        head -n 5 "$WORK/stderr.txt" | sed 's/^/     /'
        if [ "$name" = pdf ] && [ -s "$OUT/$file" ]; then
            pages=$(grep -a -c '^/Type /Page$' "$OUT/$file" || true)
            say "   convert's document: $pages pages of ${#SOURCES[@]}, $(du -m "$OUT/$file" | cut -f1) MiB"
            printf '   %s combined-pdf: convert wrote a document of %s pages of %s\n' "$CORPUS" \
                "$pages" "${#SOURCES[@]}" >>"$WORK/checks.txt"
        fi
        rm -rf "$OUT"
        sync
    done
}

: >"$WORK/checks.txt"
for note in "${PEER_NOTES[@]}"; do
    case " $FORMATS " in *" ${note%%|*} "*) printf '   %s\n' "${note#*|}" >>"$WORK/checks.txt" ;; esac
done
: >"$WORK/corpora.txt"
for corpus in "${CORPUS_NAMES[@]}"; do
    measure_corpus "$corpus"
done

# ---------------------------------------------------------------------------------------------
# 4. The tables: one per corpus.
say ""
say "== Results: $CORES cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); median of $RUNS runs each, $SHORT_RUNS on the short jobs"
say "   $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $($CONVERT -version | head -n 1 | cut -d' ' -f2-3)"
say "   converter: commit $COMMIT, ${build_type:-unset} build"
say "   machine: $IDLE_NOTE; load at start $START_LOAD; PDF for mogrify/convert: ${PDF_WAY:-not possible}"
say "   peers:${PEERS_ON:- none} ($PEER_VERSIONS); PDF written by gm/vips:${PDF_PEERS:- neither}"
: >"$WORK/table.md"
while IFS='|' read -r corpus count megapixels about; do
    {
        printf '\n### %s: %s files, %s MP in all (%s)\n\n' "$corpus" "$count" "$megapixels" "$about"
        awk -F'|' -v corpus="$corpus" -v files="$count" -v cores="$CORES" '
            function value(text, key) { text = " " text; return match(text, " " key "=[^ ]*") ? substr(text, RSTART + length(key) + 2, RLENGTH - length(key) - 2) : "" }
            function mib(kib) { return kib == "" || kib == 0 ? "-" : sprintf("%.0f", kib / 1024) }
            $1 != corpus { next }
            {
                n++; format[n] = $2; tool[n] = $3; m = $4; note[n] = $6
                wall[n] = value(m, "wall"); rc[n] = value(m, "rc"); cpu[n] = value(m, "cpu")
                lo[n] = value(m, "min"); hi[n] = value(m, "max")
                largest[n] = value(m, "largest_kib"); root[n] = value(m, "root_kib")
                desc[n] = value(m, "descendant_kib"); tree[n] = value(m, "tree_kib")
                others[n] = value(m, "others_cpu")
                if (tool[n] == "mogrify" || tool[n] == "convert -adjoin") base[format[n]] = (rc[n] == 0 ? wall[n] : "")
                if (tool[n] == "mogrify x2") base2[format[n]] = (rc[n] == 0 ? wall[n] : "")
                if (tool[n] !~ /^ours/ && rc[n] == 0 && (!(format[n] in best) || wall[n] + 0 < best[format[n]] + 0)) {
                    best[format[n]] = wall[n]; best_tool[format[n]] = tool[n]
                }
            }
            END {
                printf "| format | tool | seconds | min-max s | files/s | x mogrify | x mogrify x2 | x best peer | cpu s | largest MiB | tree MiB | parent MiB | worker MiB | others %% |\n"
                printf "|---|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n"
                for (i = 1; i <= n; i++) {
                    ours = tool[i] ~ /^ours/
                    ratio = (base[format[i]] != "" && rc[i] == 0) ? sprintf("%.2f", base[format[i]] / wall[i]) : "-"
                    ratio2 = (base2[format[i]] != "" && rc[i] == 0) ? sprintf("%.2f", base2[format[i]] / wall[i]) : "-"
                    against = (ours && format[i] in best && rc[i] == 0) ? sprintf("%.2f (%s)", best[format[i]] / wall[i], best_tool[format[i]]) : "-"
                    rate = rc[i] == 0 ? sprintf("%.2f", files / wall[i]) : "-"
                    secs = sprintf("%.2f", wall[i])
                    if (rc[i] != 0) secs = secs " (exit " rc[i] ")"
                    spread = sprintf("%.2f-%.2f", lo[i], hi[i])
                    parent = ours ? mib(root[i]) : "-"
                    worker = ours ? mib(desc[i]) : "-"
                    share = wall[i] > 0 ? sprintf("%.0f", 100 * others[i] / (wall[i] * cores)) : "-"
                    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", toupper(format[i]), tool[i], secs, spread, rate, ratio, ratio2, against, cpu[i], mib(largest[i]), mib(tree[i]), parent, worker, share
                }
                for (i = 1; i <= n; i++) if (note[i] != "") printf "\n%s, %s: %s", toupper(format[i]), tool[i], note[i]
                printf "\n"
            }' "$RESULTS"
    } | tee -a "$WORK/table.md"
done <"$WORK/corpora.txt"
say ""
say "Checks:"
sed 's/^   /  /' "$WORK/checks.txt"
say ""
say "Raw figures: $RESULTS; tables: $WORK/table.md"
