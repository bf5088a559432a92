#!/usr/bin/env bash
# Speed of the converter's silent run against the tools a user could pick instead, each given the
# same cores: ImageMagick's mogrify, GraphicsMagick's gm convert, libvips' vips, and the encoders'
# own programs cwebp (WebP), avifenc (AVIF) and heif-enc (AVIF and HEIC). Every single-picture
# peer runs one process per core over the files (GNU parallel -j N); the converter runs one job
# with one worker per core (threads=0) on the same cores. Each row says whether the peer wrote the
# same pixels as the converter (lossless formats) or how close it came to the source (lossy ones).
#
#   bash bench/speed.sh [--quick | --full] [--cores N] [--formats "LIST"] [--corpora "LIST"]
#                       [--peers "LIST"] [--runs N]
#
#   --full (default)  corpora synthetic, photos (48 photos of 6 to 12 MP each, with short jobs of
#                     12 photos of 3 MP) and small (400 pictures of 0.3 MP); 3 runs of each
#                     measurement (7 on the short jobs)
#   --quick           a few minutes: the 12 photos of 3 MP and 48 small pictures, one run each
#   --cores N         measure on N cores: the first N CPUs this script may use (all of them
#                     without it, so `taskset -c 11-14` gives 4); the whole run is pinned to them
#                     (taskset), so the converter counts N cores and every peer runs N at a time
#   --formats         png tiff bmp pdf gif jp2 jpeg webp webp-lossless avif heic, or combined
#                     (default: all but gif, jp2 and combined; the short jobs too when given)
#   --corpora         synthetic photos small, or photos-short / synthetic-short alone
#   --peers           mogrify gm vips cwebp avifenc heif-enc ("none": the converter alone)
#   --runs N          runs of each measurement (the table shows the median run)
#
# Environment settings of earlier versions still hold (the options above win): BENCH_FORMATS,
# BENCH_CORPORA, BENCH_PEERS, BENCH_RUNS, BENCH_FILES (photos of the long corpora),
# BENCH_SMALL_FILES, BENCH_SHORT (0: no short jobs), BENCH_SHORT_FORMATS, BENCH_SHORT_RUNS,
# BENCH_CHECK_FILES (sources compared per row, default 12), BENCH_COMBINED, BENCH_WAIT_IDLE
# (0: measure at once), BENCH_IDLE_MAX, BENCH_MAX_OTHERS, BENCH_CONVERTER (another converter
# program), BUILD (the build folder).
#
# What each row runs, its options and its checks are described in bench/README.md ("Speed
# against the other tools"). In short:
#   ours          the converter's silent run, [PARAMS] threads=0, from its own install folder
#   mogrify       parallel -j N mogrify -path OUT OPTIONS {}      MAGICK_THREAD_LIMIT=1
#   gm convert    parallel -j N gm convert {} OPTIONS OUT/NAME     OMP_NUM_THREADS=1
#   vips          parallel -j N vips copy {} OUT/NAME.EXT[SAVER OPTIONS] (JPEG at half size:
#                 vips affine, nearest neighbour, as -sample)      VIPS_CONCURRENCY=1
#   cwebp         parallel -j N cwebp -q 80 [-lossless] {} -o OUT/NAME.webp
#   avifenc       parallel -j N avifenc with libheif's AV1 defaults (speed 6, 4:2:0, tune ssim,
#                 the quantizer libheif gives quality 50)
#   heif-enc      parallel -j N heif-enc -q 50 [-A] {} -o OUT/NAME.EXT
#
# The converter's settings and the peers' options, per format: PNG quality 75; TIFF LZW; BMP
# 24-bit uncompressed; PDF run-length pages at 72 dpi; JPEG quality 85 at half the size with
# -sample (nearest neighbour, the converter's own way of scaling); WebP quality 80, and lossless
# with quality (effort) 80; AVIF and HEIC quality 50 with the library's other defaults; 150 dpi.
#
# Everything is written below $BUILD/bench-speed (outputs are removed after each run); the
# converter runs from its own folder there, with its own settings file and TMPDIR, so that it
# neither touches build/dist nor meets another converter's single-instance lock.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SELF=$ROOT/bench/speed.sh

usage() {
    sed -n '/^#   bash bench/,/^#   --runs/p' "$SELF" | sed 's/^# \{0,1\}//'
}

# The options: each sets the environment setting of the same name, which the run below reads.
MODE=full
CORES_ASKED=""
while [ $# -gt 0 ]; do
    case $1 in
    --quick) MODE=quick ;;
    --full) MODE=full ;;
    --cores | --formats | --corpora | --peers | --runs)
        if [ $# -lt 2 ]; then
            printf '%s needs a value\n' "$1" >&2
            exit 2
        fi
        case $1 in
        --cores) CORES_ASKED=$2 ;;
        --formats) BENCH_FORMATS=$2 BENCH_SHORT_FORMATS=$2 ;;
        --corpora) BENCH_CORPORA=$2 ;;
        --peers) BENCH_PEERS=$2 ;;
        --runs) BENCH_RUNS=$2 BENCH_SHORT_RUNS=$2 ;;
        esac
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        printf 'unknown option "%s"\n' "$1" >&2
        usage >&2
        exit 2
        ;;
    esac
    shift
done
export BENCH_FORMATS BENCH_SHORT_FORMATS BENCH_CORPORA BENCH_PEERS BENCH_RUNS BENCH_SHORT_RUNS

# The CPUs of the run: the first N of those this process may use (all of them without --cores).
# The script runs itself again pinned to them, so that the converter, every peer and the meter
# see those cores only.
expand_cpus() { # "0-3,8" -> "0 1 2 3 8"
    local part
    local -a parts
    IFS=',' read -r -a parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done | paste -sd' '
}
read -r -a ALLOWED <<<"$(expand_cpus "$(taskset -cp $$ | sed 's/.*: //')")"
if [ -n "$CORES_ASKED" ]; then
    if ! [[ $CORES_ASKED =~ ^[0-9]+$ ]] || [ "$CORES_ASKED" -lt 1 ] ||
        [ "$CORES_ASKED" -gt "${#ALLOWED[@]}" ]; then
        printf -- '--cores must be a number from 1 to %s (the CPUs this process may use: %s)\n' \
            "${#ALLOWED[@]}" "${ALLOWED[*]}" >&2
        exit 2
    fi
    CPU_LIST=$(printf '%s\n' "${ALLOWED[@]:0:$CORES_ASKED}" | paste -sd,)
    if [ "${BENCH_PINNED:-}" != "$CPU_LIST" ] && [ "$CORES_ASKED" -lt "${#ALLOWED[@]}" ]; then
        exec env BENCH_PINNED="$CPU_LIST" taskset -c "$CPU_LIST" bash "$SELF" "--$MODE" \
            --cores "$CORES_ASKED"
    fi
fi
CPU_LIST=$(printf '%s\n' "${ALLOWED[@]}" | paste -sd,)

if [ "$MODE" = quick ]; then
    # A few minutes: the short photos and a few small pictures, one run of each.
    : "${BENCH_CORPORA:=photos-short small}" "${BENCH_SMALL_FILES:=48}" "${BENCH_RUNS:=1}"
    : "${BENCH_SHORT_RUNS:=1}" "${BENCH_IDLE_MAX:=60}"
    : "${BENCH_SHORT_FORMATS:=${BENCH_FORMATS:-png tiff jpeg webp webp-lossless avif heic}}"
    : "${BENCH_FORMATS:=png tiff jpeg webp webp-lossless avif heic}"
fi

BUILD=${BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
WORK=$BUILD/bench-speed
# The outputs and the sources' links of a run are removed however it ends; the results stay.
cleanup() {
    rm -rf "$WORK/out" "$WORK/kept-ours" "$WORK/sources" "$WORK/peer-trial" "$WORK/pdf-trial"
}
trap cleanup EXIT
CORPUS=$BUILD/bench-corpus
CORPUS_SIZE=48
FILES=${BENCH_FILES:-$CORPUS_SIZE}
FORMATS=${BENCH_FORMATS:-png tiff bmp pdf jpeg webp webp-lossless avif heic}
CORPORA=${BENCH_CORPORA:-synthetic photos small}
SMALL_SIZE=400
SMALL_FILES=${BENCH_SMALL_FILES:-${BENCH_FILES:-$SMALL_SIZE}}
PEERS=${BENCH_PEERS:-mogrify gm vips cwebp avifenc heif-enc}
[ "$PEERS" = none ] && PEERS=""
RUNS=${BENCH_RUNS:-3}
SHORT=${BENCH_SHORT:-1}
SHORT_FORMATS=${BENCH_SHORT_FORMATS:-tiff png}
SHORT_RUNS=${BENCH_SHORT_RUNS:-7}
CHECK_FILES=${BENCH_CHECK_FILES:-12}
WAIT_IDLE=${BENCH_WAIT_IDLE:-1}
IDLE_LOAD=${BENCH_IDLE_LOAD:-0.5}
IDLE_MAX=${BENCH_IDLE_MAX:-1200}
CONVERT=/usr/bin/convert
MOGRIFY=/usr/bin/mogrify
COMPARE=/usr/bin/compare
GM=/usr/bin/gm
VIPS=/usr/bin/vips
CWEBP=/usr/bin/cwebp
AVIFENC=/usr/bin/avifenc
HEIF_ENC=/usr/bin/heif-enc
PARALLEL=/usr/bin/parallel
IDENTIFY=/usr/bin/identify
SYSTEM_POLICY=/etc/ImageMagick-6/policy.xml
CORES=$(nproc)
# Whether the run has only some of the machine's CPUs: then the machine's idleness is that of
# those CPUs.
PINNED=0
[ "$CORES" -lt "$(nproc --all)" ] && PINNED=1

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
    png | tiff | bmp | pdf | gif | jp2 | jpeg | webp | webp-lossless | avif | heic | combined | none) ;;
    *)
        say "unknown format \"$format\" (png, tiff, bmp, pdf, gif, jp2, jpeg, webp, webp-lossless, avif, heic, combined, or none)" >&2
        exit 2
        ;;
    esac
done

for peer in $PEERS; do
    case $peer in
    mogrify | gm | vips | cwebp | avifenc | heif-enc) ;;
    *)
        say "unknown peer \"$peer\" (mogrify, gm, vips, cwebp, avifenc, heif-enc, or none)" >&2
        exit 2
        ;;
    esac
done

if ! [[ $CHECK_FILES =~ ^[0-9]+$ ]] || [ "$CHECK_FILES" -lt 1 ]; then
    say "BENCH_CHECK_FILES must be a number above 0" >&2
    exit 2
fi

for tool in "$CONVERT" "$MOGRIFY" "$COMPARE" "$IDENTIFY" cmake ninja cc taskset; do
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
 * highest sum of resident sizes at one moment, and the CPU time other processes used on the CPUs
 * of the run. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <sched.h>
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

/* Busy clock ticks since boot of the CPUs this meter may run on (those of the measured run):
 * user, nice, system, irq, softirq, steal. */
static long long busy_ticks(void) {
    static char text[1 << 16];
    if (read_text("/proc/stat", text, sizeof text) < 0) return 0;
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) CPU_ZERO(&mine);
    long long sum = 0;
    for (char *line = text; line != NULL && *line != '\0';) {
        int cpu;
        long long v[8] = {0};
        if (sscanf(line, "cpu%d %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &v[0], &v[1],
                   &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 9 &&
            cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &mine))
            sum += v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        line = strchr(line, '\n');
        if (line) ++line;
    }
    return sum;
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
add_synthetic_short() {
    make_corpus "$BUILD/bench-corpus-short" \
        "plasma short corpus 1: convert -seed N -size $SHORT_SIZE plasma: -quality 90 -strip; $IM_VERSION" \
        "$SHORT_FILES" make_synthetic_short
    add_corpus synthetic-short "$BUILD/bench-corpus-short" "$SHORT_FILES" \
        "a short job: photo-like plasma pictures of 3 MP"
}
add_photos_short() {
    make_corpus "$BUILD/bench-corpus-photos-short" \
        "photo short corpus 1: $(photo_source); convert PHOTO -auto-orient -filter Lanczos -resize ${SHORT_MEGAPIXELS}000000@ -quality 90 -strip; $IM_VERSION" \
        "$SHORT_FILES" make_real_short
    add_corpus photos-short "$BUILD/bench-corpus-photos-short" "$SHORT_FILES" \
        "a short job: real photographs ($PHOTO_PACKAGE) scaled to 3 MP"
}
for corpus in $CORPORA; do
    case $corpus in
    synthetic)
        make_corpus "$BUILD/bench-corpus" \
            "plasma corpus 1: convert -seed N -size WxH plasma: -quality 90 -strip; sizes ${SIZES[*]}; $IM_VERSION" \
            "$((FILES > CORPUS_SIZE ? FILES : CORPUS_SIZE))" make_synthetic
        add_corpus synthetic "$BUILD/bench-corpus" "$FILES" "photo-like plasma pictures of 6 to 12 MP"
        [ "$SHORT" != 0 ] && add_synthetic_short
        ;;
    synthetic-short) add_synthetic_short ;;
    photos)
        if photos_available; then
            about=$(photo_source)
            make_corpus "$BUILD/bench-corpus-photos" \
                "photo corpus 1: $about; convert PHOTO -auto-orient -filter Lanczos -resize AREA@ -quality 90 -strip; areas ${PHOTO_MEGAPIXELS[*]} MP; $IM_VERSION" \
                "$((FILES > CORPUS_SIZE ? FILES : CORPUS_SIZE))" make_real
            add_corpus photos "$BUILD/bench-corpus-photos" "$FILES" \
                "real photographs ($PHOTO_PACKAGE) scaled to 6 to 12 MP"
            [ "$SHORT" != 0 ] && add_photos_short
        fi
        ;;
    photos-short) photos_available && add_photos_short ;;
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
        say "unknown corpus \"$corpus\" (synthetic, photos, small, synthetic-short, photos-short)" >&2
        exit 2
        ;;
    esac
done
if [ "${#CORPUS_NAMES[@]}" -eq 0 ]; then
    say "no corpus to measure" >&2
    exit 1
fi

# ---------------------------------------------------------------------------------------------
# The peers and GNU parallel, installed with apt-get when they are missing (Debian 12's packages:
# graphicsmagick, libvips-tools, webp for cwebp, libavif-bin for avifenc, libheif-examples for
# heif-enc, parallel). The converter's own build and tests need none of them.
peer_available() { # PACKAGE PROGRAM
    if [ ! -x "$2" ]; then
        say "== Installing $1 (for $(basename "$2"))"
        if [ "$(id -u)" -ne 0 ] ||
            ! apt-get install -y --no-install-recommends "$1" >"$WORK/apt.txt" 2>&1; then
            say "   apt-get install $1 failed: $(tail -n 1 "$WORK/apt.txt" 2>/dev/null)"
            say "   (run as root, or install it by hand)"
            return 1
        fi
    fi
    [ -x "$2" ]
}
if ! peer_available parallel "$PARALLEL"; then
    say "GNU parallel is needed to run the peers one process per core" >&2
    exit 1
fi
PEERS_ON=""
for peer in $PEERS; do
    case $peer in
    mogrify) PEERS_ON+=" mogrify" ;;
    gm) peer_available graphicsmagick "$GM" && PEERS_ON+=" gm" ;;
    vips) peer_available libvips-tools "$VIPS" && PEERS_ON+=" vips" ;;
    cwebp) peer_available webp "$CWEBP" && PEERS_ON+=" cwebp" ;;
    avifenc) peer_available libavif-bin "$AVIFENC" && PEERS_ON+=" avifenc" ;;
    heif-enc) peer_available libheif-examples "$HEIF_ENC" && PEERS_ON+=" heif-enc" ;;
    esac
    [[ " $PEERS_ON " == *" $peer "* ]] || say "   $peer is left out"
done
package_version() { dpkg-query -W -f '${Version}' "$1" 2>/dev/null || echo unknown; }
PEER_VERSIONS="ImageMagick $($CONVERT -version | head -n 1 | cut -d' ' -f3)"
PEER_VERSIONS+=", libheif $(package_version libheif1), libwebp $(package_version libwebp7)"
case " $PEERS_ON " in *" gm "*) PEER_VERSIONS+=", $($GM version | head -n 1 | cut -d' ' -f1-2)" ;; esac
case " $PEERS_ON " in *" vips "*) PEER_VERSIONS+=", $($VIPS --version)" ;; esac
case " $PEERS_ON " in *" cwebp "*) PEER_VERSIONS+=", cwebp $($CWEBP -version)" ;; esac
case " $PEERS_ON " in *" avifenc "*) PEER_VERSIONS+=", avifenc $(package_version libavif-bin)" ;; esac
case " $PEERS_ON " in *" heif-enc "*) PEER_VERSIONS+=", heif-enc $(package_version libheif-examples)" ;; esac
PEER_VERSIONS+=", GNU parallel $($PARALLEL --version | head -n 1 | awk '{ print $3 }')"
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

# The extension of each format's outputs (the converter's own).
format_ext() {
    case $1 in
    tiff) echo tif ;;
    jpeg) echo jpg ;;
    webp | webp-lossless) echo webp ;;
    *) echo "$1" ;;
    esac
}

# Whether gm and vips can write the formats of this run that a build may lack (PDF, JPEG 2000,
# GIF, WebP, AVIF, HEIC): one trial write each. GraphicsMagick has a PDF writer of its own and no
# policy forbidding it, a JPEG 2000 writer only when built with one, and no AVIF or HEIC writer;
# libvips has no PDF writer (its ImageMagick saver takes a format only when named, and that would
# be ImageMagick's writer again).
PEER_FORMATS="" # NAME:FORMAT words of what a trial wrote
PDF_PEERS=""
PEER_NOTES=()
peer_trial() { # NAME FORMAT COMMAND... (writing $trial/t.EXT)
    local name=$1 format=$2 ext
    ext=$(format_ext "$2")
    shift 2
    if "$@" 2>"$trial/err" && [ -s "$trial/t.$ext" ]; then
        PEER_FORMATS+=" $name:$format"
        [ "$format" = pdf ] && PDF_PEERS+=" $name"
        say "   $name writes $format"
    else
        PEER_NOTES+=("$format|$name cannot write $format ($(head -n 1 "$trial/err" | cut -c1-100)): its $format rows are left out")
        say "   ${PEER_NOTES[-1]#*|}"
    fi
    rm -f "$trial/t.$ext"
}
trial=$WORK/peer-trial
case " $PEERS_ON " in *" gm "* | *" vips "*)
    say "== Trial writes of the other peers"
    rm -rf "$trial"
    mkdir -p "$trial"
    "$CONVERT" -size 8x8 xc:gray "$trial/t.jpg"
    for format in pdf jp2 gif webp webp-lossless avif heic; do
        case " $FORMATS $SHORT_FORMATS " in *" $format "*) ;; *) [ "$format" = pdf ] || continue ;; esac
        case " $PEERS_ON " in *" gm "*)
            case $format in
            avif | heic) PEER_NOTES+=("$format|gm has no $format writer: no gm rows") ;;
            *) peer_trial gm "$format" "$GM" convert "$trial/t.jpg" "$trial/t.$(format_ext "$format")" ;;
            esac
            ;;
        esac
        case " $PEERS_ON " in *" vips "*)
            peer_trial vips "$format" "$VIPS" copy "$trial/t.jpg" "$trial/t.$(format_ext "$format")" ;;
        esac
    done
    rm -rf "$trial"
    ;;
esac

# ---------------------------------------------------------------------------------------------
# Waiting for an idle machine.

# Other people's converter, convert, mogrify, gm, vips, encoder or benchmark processes (not this
# script's own); on a run pinned to some CPUs, only those running that may run on one of them.
foreign_jobs() {
    local snapshot pid rest allowed cpu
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
                if (a ~ /Pixavo_imgmill|(^|[ \/])(convert|mogrify|gm|vips|cwebp|avifenc|heif-enc)( |$)|bench/) print pid " " substr(a, 1, 100)
            }
        }' <<<"$snapshot" | while read -r pid rest; do
        if [ "$PINNED" = 1 ]; then
            # A job that may run on the run's CPUs, and is running (not waiting on a child, say).
            allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || continue
            [ -n "$allowed" ] || continue
            case $(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null) in
            R | D) ;;
            *) continue ;;
            esac
            for cpu in $(expand_cpus "$allowed"); do
                if [[ " ${ALLOWED[*]} " == *" $cpu "* ]]; then
                    printf '%s %s\n' "$pid" "$rest"
                    break
                fi
            done
        else
            printf '%s %s\n' "$pid" "$rest"
        fi
    done
}
load1() { cut -d' ' -f1 /proc/loadavg; }
# The busy clock ticks since boot of the run's CPUs.
cpu_ticks() {
    awk -v cpus=" ${ALLOWED[*]} " '/^cpu[0-9]/ {
        n = substr($1, 4); if (index(cpus, " " n " ")) s += $2 + $3 + $4 + $7 + $8 + $9 }
        END { print s + 0 }' /proc/stat
}
# The share (per cent of the run's cores) of CPU time used over the next second.
busy_share() {
    local before after
    before=$(cpu_ticks)
    sleep 1
    after=$(cpu_ticks)
    awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v cores="$CORES" \
        'BEGIN { printf "%.0f", 100 * d / (hz * cores) }'
}
# Idle: no other job and, on the whole machine, a 1-minute load below BENCH_IDLE_LOAD; on some of
# its CPUs (whose load the average does not tell), those CPUs below 5 % busy.
is_idle() {
    [ -z "$(foreign_jobs)" ] || return 1
    if [ "$PINNED" = 1 ]; then
        [ "$(busy_share)" -lt 5 ]
    else
        awk -v l="$(load1)" -v max="$IDLE_LOAD" 'BEGIN { exit !(l < max) }'
    fi
}
IDLE_NOTE="not checked (BENCH_WAIT_IDLE=0)"
if [ "$WAIT_IDLE" != 0 ]; then
    if [ "$PINNED" = 1 ]; then
        say "== Waiting for idle CPUs $CPU_LIST (below 5 % busy, no other jobs on them; at most ${IDLE_MAX} s)"
    else
        say "== Waiting for an idle machine (1-minute load below $IDLE_LOAD, no other jobs; at most ${IDLE_MAX} s)"
    fi
    waited=0
    until is_idle; do
        if [ "$waited" -ge "$IDLE_MAX" ]; then
            break
        fi
        say "   $(date +%T) load $(load1), CPUs $CPU_LIST $(busy_share) % busy; other jobs: $(foreign_jobs | wc -l)"
        foreign_jobs | head -n 5 | sed 's/^/     /'
        sleep 30
        waited=$((waited + 30))
    done
    busy_now() {
        if [ "$PINNED" = 1 ]; then echo "CPUs $CPU_LIST $(busy_share) % busy"; else echo "load $(load1)"; fi
    }
    if is_idle; then
        IDLE_NOTE="idle after ${waited} s of waiting ($(busy_now))"
    else
        IDLE_NOTE="NOT idle after ${waited} s ($(busy_now), $(foreign_jobs | wc -l) other jobs): figures may be disturbed"
    fi
    say "   $IDLE_NOTE"
fi
START_LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------------------------------------
# 3. Measuring.
OUT=$WORK/out
SRC=$WORK/sources
RESULTS=$WORK/results.txt
LIST=$WORK/sources.tsv     # one source a line: path, width and height at half the size
ROW_CHECKS=$WORK/row-checks.txt # corpus|format|tool|what the check of that row found
: >"$RESULTS"
: >"$ROW_CHECKS"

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
    webp) type=12 extra=$'[WEBP]\nquality=80\nlossless=0' ;;
    webp-lossless) type=12 extra=$'[WEBP]\nquality=80\nlossless=1' ;;
    avif) type=13 extra=$'[AVIF]\nquality=50' ;;
    heic) type=14 extra=$'[HEIC]\nquality=50' ;;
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

# ImageMagick's and GraphicsMagick's options of each format (what the converter's settings of
# write_ini give), without the output format itself.
im_options() {
    case $1 in
    png) printf '%s\n' -quality 75 -density 150 ;;
    tiff) printf '%s\n' -compress LZW -density 150 ;;
    bmp) printf '%s\n' -type TrueColor -compress None -density 150 ;;
    pdf) printf '%s\n' -compress RLE -density 72 ;;
    gif | jp2) printf '%s\n' -density 150 ;;
    jpeg) printf '%s\n' -sample 50% -quality 85 -density 150 ;;
    webp) printf '%s\n' -quality 80 -density 150 ;;
    webp-lossless) printf '%s\n' -quality 80 -define webp:lossless=true -density 150 ;;
    avif | heic) printf '%s\n' -quality 50 -density 150 ;;
    esac
}

# vips: the saver's options of each format, in the output's name.
vips_saver() {
    case $1 in
    png) printf '%s' '[compression=7,filter=all]' ;; # zlib level 7, adaptive filters: quality 75
    tiff) printf '%s' '[compression=lzw]' ;;
    jp2) printf '%s' '[lossless]' ;; # as ImageMagick writes JPEG 2000 without a quality
    jpeg) printf '%s' '[Q=85]' ;;
    webp) printf '%s' '[Q=80]' ;;
    webp-lossless) printf '%s' '[lossless,Q=80]' ;;
    # effort 3 is libheif's AV1 speed 6 (9 - effort), what the others use; 8 bits as the sources.
    avif) printf '%s' '[Q=50,compression=av1,effort=3,bitdepth=8]' ;;
    heic) printf '%s' '[Q=50,compression=hevc,bitdepth=8]' ;;
    esac
}

# Which formats each peer writes (gm and vips: as far as their trial writes showed).
peer_on() { # NAME FORMAT
    case " $PEERS_ON " in *" $1 "*) ;; *) return 1 ;; esac
    case $1:$2 in
    mogrify:pdf) [ -n "$PDF_WAY" ] ;;
    mogrify:*) return 0 ;;
    gm:avif | gm:heic | vips:pdf) return 1 ;;
    gm:pdf | gm:jp2 | gm:gif | gm:webp* | vips:jp2 | vips:gif | vips:webp* | vips:avif | vips:heic)
        [[ " $PEER_FORMATS " == *" $1:$2 "* ]] ;;
    gm:* | vips:*) return 0 ;;
    cwebp:webp | cwebp:webp-lossless | avifenc:avif | heif-enc:avif | heif-enc:heic) return 0 ;;
    *) return 1 ;;
    esac
}
peer_label() {
    case $1 in
    gm) echo "gm convert" ;;
    *) echo "$1" ;;
    esac
}

# The command of one peer on one format, run by GNU parallel once per source line of $LIST
# ({1} the source, {1/.} its name without extension, {2} {3} the size at half). Each process gets
# one thread of its library: as many processes as cores run at once.
peer_command() { # NAME FORMAT (sets PEER_COMMAND)
    local ext options
    ext=$(format_ext "$2")
    mapfile -t options < <(im_options "$2")
    case $1 in
    mogrify)
        PEER_COMMAND=(env MAGICK_THREAD_LIMIT=1 "$MOGRIFY" -path "$OUT" -format "$ext" "${options[@]}" "{1}")
        if [ "$2" = pdf ]; then
            PEER_COMMAND=("${IM_PDF[@]}" "${PEER_COMMAND[@]:1}")
        fi
        ;;
    gm) PEER_COMMAND=(env OMP_NUM_THREADS=1 "$GM" convert "{1}" "${options[@]}" "$OUT/{1/.}.$ext") ;;
    vips)
        if [ "$2" = jpeg ]; then
            # Half the size by nearest neighbour with ImageMagick's -sample's pixels and size.
            PEER_COMMAND=(env VIPS_CONCURRENCY=1 "$VIPS" affine "{1}" "$OUT/{1/.}.jpg$(vips_saver jpeg)"
                "0.5 0 0 0.5" --interpolate nearest --oarea "0 0 {2} {3}")
        else
            PEER_COMMAND=(env VIPS_CONCURRENCY=1 "$VIPS" copy "{1}" "$OUT/{1/.}.$ext$(vips_saver "$2")"
                --xres=5.9055118 --yres=5.9055118) # 150 dpi in pixels per millimetre
        fi
        ;;
    cwebp)
        PEER_COMMAND=("$CWEBP" -quiet -q 80 -m 4)
        [ "$2" = webp-lossless ] && PEER_COMMAND+=(-lossless)
        PEER_COMMAND+=("{1}" -o "$OUT/{1/.}.webp")
        ;;
    avifenc)
        # libheif's AV1 defaults: speed 6, 4:2:0, tune ssim, constant quality at the level libheif
        # gives quality 50 (cq-level (100 - 50) * 63 / 100, rounded: 32), full range.
        PEER_COMMAND=("$AVIFENC" -j 1 -s 6 -y 420 -r full --min 0 --max 63 -a end-usage=q
            -a cq-level=32 -a tune=ssim "{1}" "$OUT/{1/.}.avif")
        ;;
    heif-enc)
        PEER_COMMAND=("$HEIF_ENC" -q 50)
        [ "$2" = avif ] && PEER_COMMAND+=(-A)
        PEER_COMMAND+=("{1}" -o "$OUT/{1/.}.$ext")
        ;;
    esac
}

fresh_output() {
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync
}

# Before each run: waits (at most BENCH_IDLE_MAX seconds) until no other job runs and the machine
# used below 5 % of its CPU time over 1 second (the load average still holds the previous run).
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
        [ "$waited" -eq 0 ] && say "   $(date +%T) the run's CPUs are busy (${share} % CPU, $(foreign_jobs | wc -l) other jobs): waiting"
        sleep 8
        waited=$((waited + 10))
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

# The check of one output against the converter's, for one source (run in a shell of its own):
# check_one FORMAT OURS_FOLDER PEER_FOLDER SOURCE. Prints "bytes pixels psnr": bytes 1 when the
# files are the same bytes; pixels the count of pixels that differ from the converter's output
# ("size" when the pictures' sizes differ, "-" for PDF); psnr the peer's output against the source
# (for JPEG at half size: the source with -sample 50%), in dB, for the lossy formats ("-" else).
# Both are decoded by ImageMagick, in sRGB (it reads AVIF and HEIC as YCbCr).
check_one() {
    local format=$1 ours=$2 theirs=$3 source=$4 name ext a b bytes=0 pixels=- psnr=-
    name=$(basename "$source" .jpg)
    ext=$(format_ext "$format")
    a=$ours/$name.$ext
    b=$theirs/$name.$ext
    if [ ! -s "$b" ]; then
        echo "0 missing -"
        return 0
    fi
    cmp -s "$a" "$b" && bytes=1
    export MAGICK_THREAD_LIMIT=1
    if [ "$format" != pdf ]; then
        if [ "$("$IDENTIFY" -ping -format '%wx%h' "${a}[0]")" != "$("$IDENTIFY" -ping -format '%wx%h' "${b}[0]")" ]; then
            pixels=size
        else
            pixels=$("$CONVERT" "${a}[0]" -colorspace sRGB \( "${b}[0]" -colorspace sRGB \) -metric AE \
                -compare -format '%[distortion]' info: 2>/dev/null || echo error)
        fi
    fi
    case $format in
    gif | jpeg | webp | avif | heic)
        local reference=()
        [ "$format" = jpeg ] && reference=(-sample 50%)
        psnr=$("$CONVERT" "${b}[0]" -colorspace sRGB \( "$source" "${reference[@]}" \) -metric PSNR \
            -compare -format '%[distortion]' info: 2>/dev/null || echo error)
        ;;
    esac
    echo "$bytes $pixels $psnr"
}

# The check of one row: check_row FORMAT TOOL OURS_FOLDER PEER_FOLDER, on the first
# BENCH_CHECK_FILES sources (the sizes on all of them). The converter's own row (PEER_FOLDER the
# same as OURS_FOLDER) gets its quality against the source; a peer's row says how many outputs
# have the same pixels as the converter's (and the same bytes), its size against the converter's
# and, for the lossy formats, its quality against the source beside the converter's.
check_row() {
    local format=$1 tool=$2 ours=$3 theirs=$4 checked results text ours_bytes peer_bytes files
    checked=("${SOURCES[@]:0:$CHECK_FILES}")
    export -f check_one format_ext
    export CONVERT IDENTIFY
    # shellcheck disable=SC2016 # expanded by the inner shell
    results=$(printf '%s\n' "${checked[@]}" | xargs -P "$CORES" -I{} bash -c \
        'check_one "$0" "$1" "$2" "$3"' "$format" "$ours" "$theirs" {})
    files=$(find "$theirs" -type f ! -name '.*' | wc -l)
    ours_bytes=$(du -sb "$ours" | cut -f1)
    peer_bytes=$(du -sb "$theirs" | cut -f1)
    text=$(awk -v n="${#checked[@]}" -v format="$format" -v self="$([ "$ours" = "$theirs" ] && echo 1 || echo 0)" \
        -v files="$files" -v count="$COUNT" -v size="$(awk -v a="$peer_bytes" -v b="$ours_bytes" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
        -v ours_psnr="${OURS_PSNR:-}" '
        { bytes += $1; if ($2 == "0") same++; else if ($2 == "size") sized++; else if ($2 == "missing") missing++
          if ($3 == "inf") inf++; else if ($3 ~ /^[0-9.]+$/) { psnr += $3; finite++ } }
        END {
            lossy = format ~ /^(gif|jpeg|webp|avif|heic)$/
            q = finite > 0 ? sprintf("%.2f dB", psnr / finite) : (inf > 0 ? "inf" : "-")
            if (self) { printf "%s", lossy ? "PSNR " q : (format == "pdf" ? "-" : "reference"); exit }
            t = ""
            if (files != count) t = t sprintf("%d of %d files; ", files, count)
            if (format != "pdf") t = t sprintf("same pixels %d/%d", same, n)
            else t = t "pixels not compared"
            if (sized > 0) t = t sprintf(" (%d other sizes)", sized)
            if (missing > 0) t = t sprintf(" (%d missing)", missing)
            t = t sprintf(", same bytes %d/%d; size %sx ours", bytes, n, size)
            if (lossy) t = t sprintf("; PSNR %s (ours %s)", q, ours_psnr)
            printf "%s", t
        }' <<<"$results")
    printf '%s|%s|%s|%s\n' "$CORPUS" "$format" "$tool" "$text" >>"$ROW_CHECKS"
    printf '%s|%s\n' "$CORPUS $format $tool" "$text" | sed 's/^/   check /' | tee -a "$WORK/checks.txt"
    if [ "$ours" = "$theirs" ]; then OURS_PSNR=${text#PSNR }; fi
}

# The sources of one corpus: its first COUNT photos, linked into a folder of their own, and their
# list for GNU parallel (with each one's size at half, as ImageMagick's 50% rounds it).
lay_out_sources() { # FOLDER
    local folder=$1 n name
    rm -rf "$SRC"
    mkdir -p "$SRC"
    for ((n = 1; n <= COUNT; n++)); do
        name=$(photo_name "$n")
        ln "$folder/$name" "$SRC/$name" 2>/dev/null || cp "$folder/$name" "$SRC/$name"
    done
    mapfile -t SOURCES < <(find "$SRC" -maxdepth 1 -name 'photo-*.jpg' | sort)
    "$IDENTIFY" -ping -format '%w %h %i\n' "${SOURCES[@]}" | awk '{
        w = $1; h = $2; path = $0; sub(/^[0-9]+ [0-9]+ /, "", path)
        printf "%s\t%d\t%d\n", path, int((w + 1) / 2), int((h + 1) / 2) }' >"$LIST"
    total_pixels=$("$IDENTIFY" -ping -format '%w %h\n' "${SOURCES[@]}" | awk '{ s += $1 * $2 } END { print s }')
    say "   ${#SOURCES[@]} photos, $((total_pixels / 1000000)) megapixels in all"
    cat "${SOURCES[@]}" >/dev/null # the sources in the page cache for every run alike
}

# One corpus: each format with the converter (threads=0: one worker per core) and each peer that
# writes it (one process per core); then the combined documents that are on.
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
    local format peer run last peers
    for format in $formats; do
        [ "$format" = combined ] && continue
        peers=()
        for peer in $PEERS_ON; do
            peer_on "$peer" "$format" && peers+=("$peer")
        done
        OURS_PSNR=""
        # Round by round: each tool once per round, so that a machine whose speed drifts over
        # minutes slows every tool alike. In the last round the converter's output is kept, to be
        # compared with each peer's.
        for ((run = 1; run <= runs; run++)); do
            last=0
            [ "$run" -eq "$runs" ] && last=1
            run_ours_once "$format" 0 ours
            if [ "$last" = 1 ]; then
                rm -rf "$WORK/kept-ours"
                mv "$OUT" "$WORK/kept-ours"
                check_row "$format" ours "$WORK/kept-ours" "$WORK/kept-ours"
            fi
            for peer in "${peers[@]}"; do
                peer_command "$peer" "$format"
                measure_run "$peer" "$PARALLEL" -q -j "$CORES" --colsep '\t' --halt now,fail=1 \
                    "${PEER_COMMAND[@]}" :::: "$LIST"
                [ "$last" = 1 ] && check_row "$format" "$(peer_label "$peer")" "$WORK/kept-ours" "$OUT"
            done
        done
        record "$format" ours ours
        for peer in "${peers[@]}"; do
            record "$format" "$(peer_label "$peer")" "$peer"
        done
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
        record "combined-$name" "ours" combined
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
say "== Results: $CORES cores (CPUs $CPU_LIST of $(nproc --all)), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); median of $RUNS runs each, $SHORT_RUNS on the short jobs"
say "   $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $($CONVERT -version | head -n 1 | cut -d' ' -f2-3)"
say "   converter: commit $COMMIT, ${build_type:-unset} build; mode $MODE"
say "   machine: $IDLE_NOTE; load at start $START_LOAD; PDF for mogrify/convert: ${PDF_WAY:-not possible}"
say "   peers:${PEERS_ON:- none} ($PEER_VERSIONS); PDF written by gm/vips:${PDF_PEERS:- neither}"
: >"$WORK/table.md"
while IFS='|' read -r corpus count megapixels about; do
    {
        printf '\n### %s: %s files, %s MP in all (%s)\n\n' "$corpus" "$count" "$megapixels" "$about"
        awk -F'|' -v corpus="$corpus" -v cores="$CORES" -v checks="$ROW_CHECKS" '
            function value(text, key) { text = " " text; return match(text, " " key "=[^ ]*") ? substr(text, RSTART + length(key) + 2, RLENGTH - length(key) - 2) : "" }
            function mib(kib) { return kib == "" || kib == 0 ? "-" : sprintf("%.0f", kib / 1024) }
            BEGIN { while ((getline line < checks) > 0) { split(line, f, "|"); if (f[1] == corpus) check[f[2] "|" f[3]] = f[4] } }
            $1 != corpus { next }
            {
                n++; format[n] = $2; tool[n] = $3; m = $4; note[n] = $6
                wall[n] = value(m, "wall"); rc[n] = value(m, "rc"); cpu[n] = value(m, "cpu")
                lo[n] = value(m, "min"); hi[n] = value(m, "max")
                largest[n] = value(m, "largest_kib"); tree[n] = value(m, "tree_kib")
                others[n] = value(m, "others_cpu")
                if (tool[n] == "ours") base[format[n]] = (rc[n] == 0 ? wall[n] : "")
            }
            END {
                printf "| format | tool | cores | wall s | min-max s | CPU s | peak MiB | largest MiB | speed-up vs ours | same pixels / quality | others %% |\n"
                printf "|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|\n"
                for (i = 1; i <= n; i++) {
                    ratio = (base[format[i]] != "" && rc[i] == 0) ? sprintf("%.2f", base[format[i]] / wall[i]) : "-"
                    secs = sprintf("%.2f", wall[i])
                    if (rc[i] != 0) secs = secs " (exit " rc[i] ")"
                    spread = sprintf("%.2f-%.2f", lo[i], hi[i])
                    share = wall[i] > 0 ? sprintf("%.0f", 100 * others[i] / (wall[i] * cores)) : "-"
                    c = (format[i] "|" tool[i]) in check ? check[format[i] "|" tool[i]] : "-"
                    printf "| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |\n", toupper(format[i]), tool[i], cores, secs, spread, cpu[i], mib(tree[i]), mib(largest[i]), ratio, c, share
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
