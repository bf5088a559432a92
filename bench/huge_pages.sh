#!/bin/bash
# Whether the conversion workers' allocator should use huge pages: the converter's silent run timed
# with the workers' huge pages forced on, forced off, and as the converter chooses, interleaved
# run by run, on the rows where the choice matters:
#   photos-tiff   2 photos of 100 megapixels to TIFF
#   photos-png    2 photos of 100 megapixels to PNG (quality 75)
#   jp2           4 photos of 12 megapixels to JPEG 2000
#   small-gif     200 pictures of 0.3 megapixels to GIF
# and, named in BENCH_ROWS, small-png and small-tiff (the small pictures to PNG and TIFF),
# photos12-png and photos12-gif (the 12-megapixel photos to PNG and GIF).
#
#   taskset -c 7-10 bash bench/huge_pages.sh            # 5 rounds (BENCH_RUNS), all rows
#   BENCH_ROWS="small-gif jp2" BENCH_RUNS=3 bash bench/huge_pages.sh
#   BENCH_CONVERTER=/path/to/Pixavo_imgmill bash bench/huge_pages.sh
#   BENCH_RUNS=0 bash bench/huge_pages.sh               # make the corpora only
#
# Each run is measured with /usr/bin/time -v (wall time and the largest resident set of one
# process); the table gives the median wall time and the largest resident set of each setting.
# The corpora are made once in build/bench-huge-pages/ from the wallpaper package's photos
# (bench/photo_corpus.sh's PHOTO_FOLDER), with one library thread so that their bytes stay the same.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$here/build/bench-huge-pages
converter=${BENCH_CONVERTER:-$here/build/dist/Pixavo_imgmill}
runs=${BENCH_RUNS:-5}
rows=${BENCH_ROWS:-photos-tiff photos-png jp2 small-gif}
PHOTO_FOLDER=${PHOTO_FOLDER:-/usr/share/backgrounds/mate/nature}
CONVERT=${CONVERT:-convert}
photos=("$PHOTO_FOLDER"/*.jpg)
mkdir -p "$work"

make_corpus() { # NAME COUNT AREA
    local folder=$work/corpus-$1
    [ -f "$folder/.done" ] && return
    rm -rf "$folder" && mkdir -p "$folder"
    for ((i = 0; i < $2; i++)); do
        MAGICK_THREAD_LIMIT=1 "$CONVERT" "${photos[$((i % ${#photos[@]}))]}" -auto-orient \
            -filter Lanczos -resize "$3@" -quality 90 -strip "$folder/$(printf 'p%03d.jpg' "$i")"
    done
    touch "$folder/.done"
}

# The row's corpus and settings: corpus name, image_type and extra settings.
row_setup() {
    case $1 in
    photos-tiff) make_corpus photos100 2 100000000; echo "photos100 10 " ;;
    photos-png) make_corpus photos100 2 100000000; echo "photos100 7 [PNG]\nquality=75\n" ;;
    jp2) make_corpus photos12 4 12000000; echo "photos12 5 " ;;
    small-gif) make_corpus small 200 300000; echo "small 3 " ;;
    small-png) make_corpus small 200 300000; echo "small 7 [PNG]\nquality=75\n" ;;
    small-tiff) make_corpus small 200 300000; echo "small 10 " ;;
    photos12-png) make_corpus photos12 4 12000000; echo "photos12 7 [PNG]\nquality=75\n" ;;
    photos12-gif) make_corpus photos12 4 12000000; echo "photos12 3 " ;;
    esac
}

# One run of the converter's install copy on a row with a huge-pages setting; prints "wall rss".
one_run() { # ROW SETTING
    local corpus type extra
    read -r corpus type extra < <(row_setup "$1")
    local install=$work/install out=$work/out tmp=$work/tmp
    rm -rf "$out" "$tmp" && mkdir -p "$install" "$out" "$tmp"
    cp "$converter" "$(dirname "$converter")"/*.so "$install/"
    printf "[FOLDERS]\nsource=%s\ntarget=%s\ntemp_path=%s\n[PARAMS]\nimage_type=%s\n$extra" \
        "$work/corpus-$corpus" "$out" "$tmp" "$type" >"$install/Pixavo_imgmill.ini"
    local -a env_setting=()
    case $2 in
    on) env_setting=(GLIBC_TUNABLES=glibc.malloc.hugetlb=1) ;;
    off) env_setting=(GLIBC_TUNABLES=glibc.malloc.hugetlb=0) ;;
    esac
    env -u GLIBC_TUNABLES "${env_setting[@]}" /usr/bin/time -v -o "$work/time.txt" \
        "$install/Pixavo_imgmill" >/dev/null 2>&1
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
        for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    echo "$wall $rss"
}

settings=(on off rule)
if [ "$runs" -eq 0 ]; then # the corpora only
    for row in $rows; do row_setup "$row" >/dev/null; done
    exit 0
fi
printf "%-12s %-6s %10s %10s  %s\n" row hugetlb "median s" "max MiB" "runs (s)"
for row in $rows; do
    row_setup "$row" >/dev/null
    declare -A walls=() rsss=()
    for ((r = 0; r < runs; r++)); do
        # Interleaved, and each round in another order, so that no setting always goes first.
        for ((k = 0; k < 3; k++)); do
            setting=${settings[$(((k + r) % 3))]}
            read -r wall rss < <(one_run "$row" "$setting")
            walls[$setting]="${walls[$setting]:-} $wall"
            rsss[$setting]="${rsss[$setting]:-} $rss"
        done
    done
    for setting in "${settings[@]}"; do
        median=$(tr ' ' '\n' <<<"${walls[$setting]}" | grep . | sort -g | awk '{v[NR] = $1}
            END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
        rss=$(tr ' ' '\n' <<<"${rsss[$setting]}" | grep . | sort -g | tail -1)
        printf "%-12s %-6s %10.2f %10d %s\n" "$row" "$setting" "$median" $((rss / 1024)) \
            "${walls[$setting]}"
    done
    unset walls rsss
done
