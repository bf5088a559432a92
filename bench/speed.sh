#!/usr/bin/env bash
# Speed of the converter's silent run against ImageMagick's own mogrify, on a fixed corpus of
# photo-like JPEG files, for PNG, TIFF with LZW, 24-bit BMP and PDF.
#
# Reproduce (from the top of the repository):
#
#   bash bench/speed.sh                      the full corpus: 48 photos of 6 to 12 megapixels
#   BENCH_FILES=12 bash bench/speed.sh       a quick run on the first 12 photos of the same corpus
#
# Other settings (environment):
#   BENCH_FORMATS="png tiff bmp pdf"   the formats to measure ("combined" is the one-document PDF;
#                                      it is measured when pdf is in the list)
#   BENCH_WAIT_IDLE=1                  wait, before measuring, until the machine is idle: no other
#                                      converter, convert, mogrify or benchmark process, and a
#                                      1-minute load below BENCH_IDLE_LOAD (0.5); polls every 30 s
#                                      for at most BENCH_IDLE_MAX seconds (1200), then measures anyway
#                                      and says so. Before each run it also waits until no other job
#                                      runs and the machine used below 5 % of its CPU over 5 s, and
#                                      a run during which other processes took more than
#                                      BENCH_MAX_OTHERS % (15) of the CPU is measured again (at
#                                      most 3 times; the table notes it). 0: measure at once.
#   BUILD=build                        the build folder (configured with Ninja, RelWithDebInfo, when
#                                      it has no build.ninja yet)
#
# What it does:
#   1. Builds the converter program in $BUILD (cmake + ninja) and a small process-tree meter, whose
#      C source is written out by this script, into $BUILD/bench-speed/tools. Nothing is installed;
#      only Debian's ImageMagick 6 command-line tools, cc, cmake and ninja are used.
#   2. Makes the corpus once into $BUILD/bench-corpus (kept between runs): photo-001.jpg ... made by
#      `convert -seed N -size WxH plasma: -quality 90 -strip`, N the photo's number, the sizes
#      cycling through 3000x2000, 3500x2500 and 4000x3000, with one library thread so that the
#      bytes are the same on every run (the checksums are kept beside the photos and printed).
#   3. For each format, from an empty output folder each time and with the written data flushed to
#      disk (sync) between runs, outside the timings:
#        ours threads=1    the converter's silent run, PARAMS/threads=1 (one source after another)
#        ours threads=0    the same with threads=0 (one worker process per core)
#        mogrify           /usr/bin/mogrify -path OUT -format ... with the equivalent options, one
#                          process for the whole corpus
#        mogrify x2        two mogrify processes side by side on halves of the corpus of equal pixel
#                          count, each with MAGICK_THREAD_LIMIT = cores / 2, as the converter gives
#                          its workers
#      Options: PNG `-quality 75 -density 150`; TIFF `-compress LZW -density 150`; BMP
#      `-type TrueColor -compress None -density 150`; PDF `-compress RLE -density 72` (what the
#      converter's settings [PNG] quality=75, [TIFF] compress=4 dpi_h=dpi_v=150, [BMP] bmp_type=2
#      compress=0, [PDF] dpi=72, [PARAMS] density=150 give).
#      Then the combined document: the converter with [PDF] adjoin=1 against
#      `convert <all files> -density 72 -compress RLE -adjoin out.pdf`, on the library's default
#      resource limits; a failure of convert is reported as it happens (exit code and message).
#   4. Checks once per format that the converter (threads=0) and mogrify wrote the same number of
#      files, and for PNG the same pixel size for each file.
#
# PDF and the system policy: Debian's /etc/ImageMagick-6/policy.xml forbids the command-line tools
# to write PDF. mogrify and convert are given a private policy: a copy of that file with only the
# PDF rule changed to rights="write", in a folder named by MAGICK_CONFIGURE_PATH. ImageMagick
# 6.9.11 still reads the system file as well, and a "none" rule there wins over any grant; when a
# trial write shows that, the private copy is also mounted over the system path inside a private
# mount namespace (unshare --mount) for those processes only. The system file is never changed.
# The script prints which way was taken. The converter grants itself the PDF write right.
#
# Columns of the table:
#   format        output format
#   tool          see 3. above
#   seconds       wall-clock time of the run, start to end of the measured process tree
#   files/s       sources converted per second (the corpus size / seconds)
#   x mogrify     throughput relative to one mogrify process on the same format
#                 (mogrify seconds / seconds; above 1 is faster than mogrify)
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
WAIT_IDLE=${BENCH_WAIT_IDLE:-1}
IDLE_LOAD=${BENCH_IDLE_LOAD:-0.5}
IDLE_MAX=${BENCH_IDLE_MAX:-1200}
CONVERT=/usr/bin/convert
MOGRIFY=/usr/bin/mogrify
IDENTIFY=/usr/bin/identify
SYSTEM_POLICY=/etc/ImageMagick-6/policy.xml
CORES=$(nproc)

# ---------------------------------------------------------------------------------------------
# Two mogrify processes side by side: bench/speed.sh --two-mogrify LIST1 LIST2 -- OPTIONS...
# (the measured command of "mogrify x2"; each list holds one file name a line).
if [ "${1:-}" = "--two-mogrify" ]; then
    first=$2
    second=$3
    shift 4
    mapfile -t one <"$first"
    mapfile -t two <"$second"
    "$MOGRIFY" "$@" "${one[@]}" &
    a=$!
    "$MOGRIFY" "$@" "${two[@]}" &
    b=$!
    status=0
    wait "$a" || status=$?
    wait "$b" || status=$?
    exit "$status"
fi

say() { printf '%s\n' "$*"; }

if ! [[ $FILES =~ ^[0-9]+$ ]] || [ "$FILES" -lt 2 ] || [ "$FILES" -gt 999 ]; then
    say "BENCH_FILES must be a number from 2 to 999" >&2
    exit 2
fi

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
cp "$BUILD/dist/Pixavo_imgmill" "$INSTALL/"
RUN_TMP=$WORK/tmp
mkdir -p "$RUN_TMP"
JOB_LOG=$RUN_TMP/pixavo_imgmill-$(id -u)/pixavo_imgmill.log

# ---------------------------------------------------------------------------------------------
# 2. The corpus.
SIZES=(3000x2000 3500x2500 4000x3000)
RECIPE="plasma corpus 1: convert -seed N -size WxH plasma: -quality 90 -strip; sizes ${SIZES[*]}; \
$($CONVERT -version | head -n 1)"
photo_name() { printf 'photo-%03d.jpg' "$1"; }
photo_size() { printf '%s' "${SIZES[$((($1 - 1) % 3))]}"; }

say "== Corpus in $CORPUS"
if [ -f "$CORPUS/RECIPE" ] && [ "$(cat "$CORPUS/RECIPE")" != "$RECIPE" ]; then
    say "   made by another recipe or ImageMagick version: made again"
    rm -rf "$CORPUS"
fi
mkdir -p "$CORPUS"
missing=()
for ((n = 1; n <= CORPUS_SIZE || n <= FILES; n++)); do
    [ -f "$CORPUS/$(photo_name "$n")" ] || missing+=("$n")
done
if [ "${#missing[@]}" -gt 0 ]; then
    say "   making ${#missing[@]} photos (once; about 5 s each, $CORES at a time)"
    export CONVERT CORPUS
    # shellcheck disable=SC2016 # expanded by the inner shell
    for n in "${missing[@]}"; do
        printf '%s %s\n' "$n" "$(photo_size "$n")"
    done | xargs -P "$CORES" -n 2 sh -c '
        name=$(printf "photo-%03d.jpg" "$0")
        MAGICK_THREAD_LIMIT=1 "$CONVERT" -seed "$0" -size "$1" plasma: -quality 90 -strip \
            "$CORPUS/.partial-$name" && mv "$CORPUS/.partial-$name" "$CORPUS/$name"'
    (cd "$CORPUS" && sha256sum photo-*.jpg >SHA256SUMS)
    printf '%s' "$RECIPE" >"$CORPUS/RECIPE"
fi
(cd "$CORPUS" && sha256sum --quiet -c SHA256SUMS) || {
    say "   the corpus does not match its checksums: remove $CORPUS and run again" >&2
    exit 1
}
say "   $CORPUS_SIZE photos, checksum list $(sha256sum "$CORPUS/SHA256SUMS" | cut -c1-16)"

# The sources of this run: the first $FILES photos, linked into a folder of their own.
SRC=$WORK/sources
rm -rf "$SRC"
mkdir -p "$SRC"
total_pixels=0
for ((n = 1; n <= FILES; n++)); do
    name=$(photo_name "$n")
    ln "$CORPUS/$name" "$SRC/$name" 2>/dev/null || cp "$CORPUS/$name" "$SRC/$name"
    size=$(photo_size "$n")
    total_pixels=$((total_pixels + ${size%x*} * ${size#*x}))
done
mapfile -t SOURCES < <(find "$SRC" -maxdepth 1 -name 'photo-*.jpg' | sort)
say "   this run: ${#SOURCES[@]} photos, $((total_pixels / 1000000)) megapixels in all"

# Halves of equal pixel count for the two mogrify processes: the largest photos first, each to the
# half with fewer pixels so far.
HALF1=$WORK/half1.txt
HALF2=$WORK/half2.txt
for ((n = 1; n <= FILES; n++)); do
    size=$(photo_size "$n")
    printf '%s %s\n' "$((${size%x*} * ${size#*x}))" "$SRC/$(photo_name "$n")"
done | sort -k1,1nr -k2,2 | awk -v one="$HALF1" -v two="$HALF2" '
    { if (a <= b) { print $2 > one; a += $1 } else { print $2 > two; b += $1 } }
    END { printf "   halves for mogrify x2: %.1f and %.1f megapixels\n", a / 1e6, b / 1e6 }'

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

# ---------------------------------------------------------------------------------------------
# Waiting for an idle machine.

# Other people's converter, convert, mogrify or benchmark processes (not this script's own).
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
                if (a ~ /Pixavo_imgmill|(^|[ \/])(convert|mogrify)( |$)|bench/) print pid " " substr(a, 1, 100)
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
RESULTS=$WORK/results.txt
: >"$RESULTS"
cat "${SOURCES[@]}" >/dev/null # the sources in the page cache for every run alike

# Writes the converter's settings file: write_ini FORMAT THREADS
write_ini() {
    local format=$1 threads=$2 type extra=""
    case $format in
    png) type=7 extra=$'[PNG]\nquality=75\nprogressive=0' ;;
    tiff) type=10 extra=$'[TIFF]\ncompress=4\ndpi_h=150\ndpi_v=150\nblack=0\nadjoin=0' ;;
    bmp) type=0 extra=$'[BMP]\nbmp_type=2\ncompress=0' ;;
    pdf) type=6 extra=$'[PDF]\ndpi=72\nadjoin=0' ;;
    combined) type=6 extra=$'[PDF]\ndpi=72\nadjoin=1\nname=combined' ;;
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
size=
keep_proportions=1
density=150
image_type=$type
threads=$threads
$extra
INI
}

mogrify_options() {
    case $1 in
    png) printf '%s\n' -format png -quality 75 -density 150 ;;
    tiff) printf '%s\n' -format tif -compress LZW -density 150 ;;
    bmp) printf '%s\n' -format bmp -type TrueColor -compress None -density 150 ;;
    pdf) printf '%s\n' -format pdf -compress RLE -density 72 ;;
    esac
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

# measure FORMAT TOOL COMMAND... : runs COMMAND under the meter from an empty output folder and
# records one result line. A run during which other processes used more than BENCH_MAX_OTHERS
# per cent (15) of the CPU time is measured again, at most twice.
measure() {
    local format=$1 tool=$2
    shift 2
    local result=$WORK/meter.txt errors=$WORK/stderr.txt rc attempt others note=""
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
        say "   $format $tool: other processes took ${others} % of the CPU meanwhile: measured again"
        note="measured $((attempt + 1)) times (others disturbed the earlier runs)"
    done
    local outputs
    outputs=$(find "$OUT" -type f ! -name '.*' | wc -l)
    if [ "$rc" -ne 0 ]; then
        note="exit $rc: $(grep -v '^$' "$errors" | head -n 1 | cut -c1-160)${note:+; $note}"
    fi
    printf '%s|%s|%s|outputs=%s|%s\n' "$format" "$tool" "$(cat "$result")" "$outputs" "$note" \
        >>"$RESULTS"
    printf '   %-9s %-15s %s outputs=%s %s\n' "$format" "$tool" "$(cut -d' ' -f1-3 "$result")" \
        "$outputs" "$note"
}

# The converter's silent run; its job log must name every source as converted.
run_ours() {
    local format=$1 threads=$2
    write_ini "$format" "$threads"
    measure "$format" "ours threads=$threads" env TMPDIR="$RUN_TMP" "$INSTALL/Pixavo_imgmill"
    local converted
    converted=$(tr -d '\r' <"$JOB_LOG" | grep -c ' converted$' || true)
    if [ "$format" = combined ]; then
        converted=$(tr -d '\r' <"$JOB_LOG" | sed -n 's/^converted files: //p')
    fi
    if [ "$converted" != "$FILES" ]; then
        say "   the job log names $converted of $FILES sources as converted:"
        tail -n 5 "$JOB_LOG" | sed 's/^/     /'
    fi
}

compare_outputs() { # FORMAT OURS_FOLDER MOGRIFY_FOLDER
    local format=$1 ours=$2 theirs=$3 a b
    a=$(find "$ours" -type f ! -name '.*' | wc -l)
    b=$(find "$theirs" -type f ! -name '.*' | wc -l)
    local line="   check $format: ours $a files, mogrify $b files"
    if [ "$a" -eq "$b" ] && [ "$a" -eq "$FILES" ]; then line+=" (same)"; else line+=" (DIFFERENT)"; fi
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

: >"$WORK/checks.txt"
say "== Measuring (${#SOURCES[@]} photos; load at start $START_LOAD)"
for format in $FORMATS; do
    [ "$format" = combined ] && continue
    mapfile -t options < <(mogrify_options "$format")
    prefix=(env)
    if [ "$format" = pdf ]; then
        prefix=("${IM_PDF[@]}")
    fi
    run_ours "$format" 1
    run_ours "$format" 0
    rm -rf "$WORK/kept-ours"
    mv "$OUT" "$WORK/kept-ours"
    if [ "$format" != pdf ] || [ -n "$PDF_WAY" ]; then
        measure "$format" "mogrify" "${prefix[@]}" "$MOGRIFY" -path "$OUT" "${options[@]}" \
            "${SOURCES[@]}"
        compare_outputs "$format" "$WORK/kept-ours" "$OUT"
        rm -rf "$WORK/kept-ours"
        measure "$format" "mogrify x2" "${prefix[@]}" MAGICK_THREAD_LIMIT=$((CORES > 1 ? CORES / 2 : 1)) \
            bash "$ROOT/bench/speed.sh" --two-mogrify "$HALF1" "$HALF2" -- -path "$OUT" "${options[@]}"
    fi
    rm -rf "$OUT" "$WORK/kept-ours"
    sync
done

case " $FORMATS " in
*" pdf "* | *" combined "*)
    say "== The combined PDF document of all ${#SOURCES[@]} photos"
    run_ours combined 0
    if [ -n "$PDF_WAY" ]; then
        measure combined "convert -adjoin" "${IM_PDF[@]}" "$CONVERT" "${SOURCES[@]}" -density 72 \
            -compress RLE -adjoin "$OUT/combined.pdf"
        say "   convert's messages (default resource limits: $($CONVERT -list resource |
            awk '/Memory|Map|Disk|Area/ { printf "%s %s ", $1, $2 }')):"
        head -n 5 "$WORK/stderr.txt" | sed 's/^/     /'
        if [ -s "$OUT/combined.pdf" ]; then
            pages=$(grep -a -c '^/Type /Page$' "$OUT/combined.pdf" || true)
            say "   convert's document: $pages pages of ${#SOURCES[@]}, $(du -m "$OUT/combined.pdf" | cut -f1) MiB"
            printf '   combined: convert wrote a document of %s pages of %s\n' "$pages" "${#SOURCES[@]}" \
                >>"$WORK/checks.txt"
        fi
    fi
    rm -rf "$OUT"
    sync
    ;;
esac

# ---------------------------------------------------------------------------------------------
# 4. The table.
say ""
say "== Results: ${#SOURCES[@]} photos ($((total_pixels / 1000000)) MP), $CORES cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
say "   $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $($CONVERT -version | head -n 1 | cut -d' ' -f2-3)"
say "   converter: commit $COMMIT, ${build_type:-unset} build"
say "   machine: $IDLE_NOTE; PDF for mogrify/convert: ${PDF_WAY:-not possible}"
say ""
awk -F'|' -v files="$FILES" -v cores="$CORES" '
    function value(text, key,   m) { return match(text, key "=[^ ]*") ? substr(text, RSTART + length(key) + 1, RLENGTH - length(key) - 1) : "" }
    function mib(kib) { return kib == "" || kib == 0 ? "-" : sprintf("%.0f", kib / 1024) }
    {
        n++; format[n] = $1; tool[n] = $2; m = $3; note[n] = $5
        wall[n] = value(m, "wall"); rc[n] = value(m, "rc"); cpu[n] = value(m, "cpu")
        largest[n] = value(m, "largest_kib"); root[n] = value(m, "root_kib")
        desc[n] = value(m, "descendant_kib"); tree[n] = value(m, "tree_kib")
        others[n] = value(m, "others_cpu")
        if (tool[n] == "mogrify" || tool[n] == "convert -adjoin") base[format[n]] = (rc[n] == 0 ? wall[n] : "")
    }
    END {
        printf "| format | tool | seconds | files/s | x mogrify | cpu s | largest MiB | tree MiB | parent MiB | worker MiB | others %% |\n"
        printf "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
        for (i = 1; i <= n; i++) {
            ours = tool[i] ~ /^ours/
            ratio = (base[format[i]] != "" && rc[i] == 0) ? sprintf("%.2f", base[format[i]] / wall[i]) : "-"
            rate = rc[i] == 0 ? sprintf("%.2f", files / wall[i]) : "-"
            if (format[i] == "combined" && rc[i] == 0) rate = sprintf("%.2f", files / wall[i])
            secs = sprintf("%.1f", wall[i])
            if (rc[i] != 0) secs = secs " (exit " rc[i] ")"
            parent = ours ? mib(root[i]) : "-"
            worker = ours ? mib(desc[i]) : "-"
            share = wall[i] > 0 ? sprintf("%.0f", 100 * others[i] / (wall[i] * cores)) : "-"
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", toupper(format[i]), tool[i], secs, rate, ratio, cpu[i], mib(largest[i]), mib(tree[i]), parent, worker, share
        }
        for (i = 1; i <= n; i++) if (note[i] != "") printf "\n%s, %s: %s", toupper(format[i]), tool[i], note[i]
        printf "\n"
    }' "$RESULTS" | tee "$WORK/table.md"
say ""
say "Checks:"
sed 's/^   /  /' "$WORK/checks.txt"
say ""
say "Raw figures: $RESULTS; table: $WORK/table.md"
