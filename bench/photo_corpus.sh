# The recipes of the benchmarks' photo corpora, sourced by speed.sh and pdf_keep_jpeg.sh. Need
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
