#!/usr/bin/env bash
# The combined PDF of the bench's real photographs with pages that keep their JPEG data
# ([PDF] keep_jpeg=1) against run-length pages (keep_jpeg=0) and against the img2pdf tool, which
# also embeds each JPEG file as it is: wall time, peak resident size and the document's size.
#
#   bash bench/pdf_keep_jpeg.sh                 48 photos of 6 to 12 megapixels, 3 rounds
#   BENCH_FILES=6 bash bench/pdf_keep_jpeg.sh   the first 6 photos
#
# Settings (environment): BENCH_FILES (48), BENCH_RUNS (3 rounds of one run of each, the table
# shows the median), BUILD (build: the build folder, configured with Ninja when it has none).
#
# The photos are those of bench/speed.sh's photo corpus, made with the same recipe into the same
# folder ($BUILD/bench-corpus-photos; an existing corpus is used as it is): the JPEG files of
# Debian's mate-backgrounds package in name order, each scaled to 6, 9 or 12 megapixels in turn.
# The script installs mate-backgrounds, img2pdf and time with apt-get when they are missing (as
# root). Each run starts from an empty output folder with the written data flushed to disk (sync)
# outside the timing; the converter runs silently with threads=0 and [PDF] dpi=72, img2pdf with
# --imgsize 72dpi.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
FILES=${BENCH_FILES:-48}
RUNS=${BENCH_RUNS:-3}
CORES=$(nproc)
PHOTO_PACKAGE=mate-backgrounds
PHOTO_FOLDER=/usr/share/backgrounds/mate/nature
CONVERT=/usr/bin/convert

say() { printf '%s\n' "$*"; }

install_missing() { # PROGRAM-OR-FILE PACKAGE
    if [ ! -e "$1" ] && ! command -v "$1" >/dev/null 2>&1; then
        say "== Installing $2"
        if [ "$(id -u)" -ne 0 ] || ! apt-get install -y --no-install-recommends "$2" >/dev/null 2>&1; then
            say "   apt-get install $2 failed: run as root, or install it by hand" >&2
            exit 1
        fi
    fi
}
install_missing img2pdf img2pdf
install_missing /usr/bin/time time
install_missing "$PHOTO_FOLDER" "$PHOTO_PACKAGE"

[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target Pixavo_imgmill pixavo_imgmill_pdf -j "$((CORES < 5 ? CORES : 5))" >/dev/null

# The photo corpus, as bench/speed.sh makes it.
CORPUS=$BUILD/bench-corpus-photos
source bench/photo_corpus.sh # make_real
mkdir -p "$CORPUS"
for ((n = 1; n <= FILES; n++)); do
    name=$(printf 'photo-%03d.jpg' "$n")
    if [ ! -f "$CORPUS/$name" ]; then
        say "== Making $CORPUS/$name"
        make_real "$n" "$CORPUS/.partial-$name" && mv "$CORPUS/.partial-$name" "$CORPUS/$name"
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pdf-keep-jpeg.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src" "$WORK/dist"
SOURCES=()
for ((n = 1; n <= FILES; n++)); do
    name=$(printf 'photo-%03d.jpg' "$n")
    cp "$CORPUS/$name" "$WORK/src/$name"
    SOURCES+=("$WORK/src/$name")
done
SOURCE_BYTES=$(cat "${SOURCES[@]}" | wc -c)
cp "$BUILD/dist/Pixavo_imgmill" "$BUILD/dist/pixavo_imgmill_pdf.so" "$WORK/dist/"

# run NAME: one run into an empty $WORK/out; prints "seconds kib bytes".
run() {
    rm -rf "$WORK/out"
    mkdir -p "$WORK/out"
    sync
    local keep
    case $1 in
    img2pdf)
        /usr/bin/time -f '%e %M' -o "$WORK/time" img2pdf --imgsize 72dpi -o "$WORK/out/album.pdf" \
            "${SOURCES[@]}"
        ;;
    *)
        keep=$([ "$1" = kept ] && echo 1 || echo 0)
        printf '[FOLDERS]\nsource=%s\ntarget=%s\n[PARAMS]\nimage_type=6\nthreads=0\n[PDF]\nadjoin=1\nname=album\ndpi=72\nkeep_jpeg=%s\n' \
            "$WORK/src" "$WORK/out" "$keep" >"$WORK/dist/Pixavo_imgmill.ini"
        /usr/bin/time -f '%e %M' -o "$WORK/time" "$WORK/dist/Pixavo_imgmill" >/dev/null
        ;;
    esac
    printf '%s %s\n' "$(cat "$WORK/time")" "$(stat -c %s "$WORK/out/album.pdf")"
}

declare -A RESULTS
TOOLS=(kept run-length img2pdf)
for ((round = 1; round <= RUNS; round++)); do
    for tool in "${TOOLS[@]}"; do
        RESULTS[$tool]+="$(run "$tool")"$'\n'
    done
done

median() { # LINES FIELD
    printf '%s' "$1" | awk -v f="$2" 'NF { print $f }' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
I2P_TIME=$(median "${RESULTS[img2pdf]}" 1)
I2P_SIZE=$(median "${RESULTS[img2pdf]}" 3)
say ""
say "$FILES photos, $((SOURCE_BYTES / 1024)) KiB of JPEG files; $CORES cores; median of $RUNS rounds"
say ""
say "| Document | Wall time | Time / img2pdf | Peak RSS | Size | Size / img2pdf |"
say "|---|---:|---:|---:|---:|---:|"
for tool in "${TOOLS[@]}"; do
    t=$(median "${RESULTS[$tool]}" 1)
    m=$(median "${RESULTS[$tool]}" 2)
    s=$(median "${RESULTS[$tool]}" 3)
    label=$tool
    [ "$tool" = kept ] && label="ours, keep_jpeg=1"
    [ "$tool" = run-length ] && label="ours, keep_jpeg=0 (run-length)"
    awk -v l="$label" -v t="$t" -v m="$m" -v s="$s" -v it="$I2P_TIME" -v is="$I2P_SIZE" 'BEGIN {
        printf "| %s | %.2f s | %.2f | %d MiB | %.1f MiB | %.4f |\n", l, t, t / it, m / 1024, s / 1048576, s / is }'
done
