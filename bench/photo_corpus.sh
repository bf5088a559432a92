# The recipes of the benchmarks' photo corpora, sourced by the benchmark scripts. Need
# PHOTO_FOLDER (the wallpaper package's photos) and CONVERT (ImageMagick's convert).
#
# Real photographs: the camera photos of the wallpaper package, in name order, scaled once (the
# whole picture, its proportions kept) to an area of 6, 9 or 12 megapixels in turn; each photo
# comes at a different area each time round.
make_real() { # N PATH
    local photos=("$PHOTO_FOLDER"/*.jpg) megapixels=(6 9 12)
    local i=$(($1 - 1))
    local photo=${photos[$((i % ${#photos[@]}))]}
    local area=${megapixels[$(((i + i / ${#photos[@]}) % 3))]}000000
    MAGICK_THREAD_LIMIT=1 "$CONVERT" "$photo" -auto-orient -filter Lanczos -resize "${area}@" \
        -quality 90 -strip "$2"
}
# The same photos scaled to 3 megapixels, for the short jobs.
make_real_short() { # N PATH
    local photos=("$PHOTO_FOLDER"/*.jpg)
    local photo=${photos[$((($1 - 1) % ${#photos[@]}))]}
    MAGICK_THREAD_LIMIT=1 "$CONVERT" "$photo" -auto-orient -filter Lanczos -resize 3000000@ \
        -quality 90 -strip "$2"
}
# Small pictures: the photos in name order, round and round the list, each scaled to 0.3
# megapixels, for the corpus of many small files.
make_real_small() { # N PATH
    local photos=("$PHOTO_FOLDER"/*.jpg)
    local photo=${photos[$((($1 - 1) % ${#photos[@]}))]}
    MAGICK_THREAD_LIMIT=1 "$CONVERT" "$photo" -auto-orient -filter Lanczos -resize 300000@ \
        -quality 90 -strip "$2"
}
# The corpus of the job benchmarks: 24 real photos (make_real) in FOLDER, made once.
ensure_job_photos() { # FOLDER
    if [ "$(find "$1" -name '*.jpg' 2>/dev/null | wc -l)" -ne 24 ]; then
        rm -rf "$1"
        mkdir -p "$1"
        local n
        for n in $(seq 1 24); do
            make_real "$n" "$1/$(printf 'photo-%03d.jpg' "$n")"
        done
    fi
}
# The settings lines of the job benchmarks' two formats: PNG at quality 75, TIFF with LZW.
job_format_settings() { # png | tiff
    case $1 in
    png) printf 'image_type=7\n[PNG]\nquality=75\n' ;;
    tiff) printf 'image_type=10\n[TIFF]\ncompress=4\n' ;;
    *) echo "unknown format $1" >&2 && return 1 ;;
    esac
}
# The wallpaper photos the recipes start from: the mate-backgrounds package, installed when the
# script runs as root.
ensure_wallpaper_photos() {
    if ! dpkg-query -W -f='${Status}' mate-backgrounds 2>/dev/null | grep -q 'install ok installed'; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "missing package: mate-backgrounds (install it as root)" >&2
            exit 1
        fi
        apt-get install -y --no-install-recommends mate-backgrounds >/dev/null
    fi
}
