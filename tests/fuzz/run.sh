#!/usr/bin/env bash
# Builds the fuzz target of the JPEG marker and EXIF reading (tests/fuzz/jpeg_header_fuzz.cpp)
# with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a
# fixed number of inputs from a seed corpus made here (a few small JPEG files written by
# ImageMagick and a few broken byte strings), with the tokens of tests/fuzz/jpeg.dict.
#
#   tests/fuzz/run.sh [BUILD_FOLDER [RUNS [LIBFUZZER_OPTION...]]]
#
# BUILD_FOLDER is build-fuzz by default, RUNS 3000000; RUNS -1 runs until stopped (Ctrl-C). Only
# the target and the one source file it reads are compiled, not the suite. The corpus grown by a
# run stays in BUILD_FOLDER/corpus and the next run starts from it. An input that makes the
# target fail is written to BUILD_FOLDER as crash-<hash> (or leak-, timeout-, oom-), and the
# script fails; `BUILD_FOLDER/jpeg_header_fuzz crash-<hash>` runs it again alone. The fuzzer's
# random seed is 1 unless `-seed=N` is given, so that a run from a fresh folder repeats exactly.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-build-fuzz}")
runs=${2:-3000000}
shift $(($# < 2 ? $# : 2))

mkdir -p "$build/seeds" "$build/corpus"
clang++-14 -std=c++20 -g -O1 -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/converter/core" \
    "$root/tests/fuzz/jpeg_header_fuzz.cpp" "$root/converter/core/library/jpeg_frame.cpp" \
    -o "$build/jpeg_header_fuzz"

# Seeds, made anew each run.
seeds=$build/seeds
rm -f "$seeds"/*
convert -size 8x8 xc:red "$seeds/plain.jpg"
convert -size 17x9 gradient:red-blue -interlace Plane "$seeds/progressive.jpg"
convert -size 16x16 gradient: -colorspace Gray "$seeds/grey.jpg"
convert -size 9x7 xc:teal -colorspace CMYK "$seeds/cmyk.jpg" # with an Adobe segment
convert -size 24x8 gradient:red-blue -sampling-factor 2x2 -comment "a comment" "$seeds/420.jpg"

# An EXIF block of orientation 6 (right, top) in each byte order, put in ImageMagick's file just
# after its start-of-image marker.
exif_le='Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0'
exif_be='Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0'
{
    printf '\xFF\xD8\xFF\xE1\0\x22%b' "$exif_le"
    tail -c +3 "$seeds/plain.jpg"
} >"$seeds/exif-ii.jpg"
{
    printf '\xFF\xD8\xFF\xE1\0\x22%b' "$exif_be"
    tail -c +3 "$seeds/progressive.jpg"
} >"$seeds/exif-mm.jpg"

# A frame of 1 x 1 pixels, its scan and its end.
frame='\xFF\xC0\0\x0B\x08\0\x01\0\x01\x01\x01\x11\0'
scan='\xFF\xDA\0\x08\x01\x01\0\0\x3F\0\0\xFF\xD9'
printf '\xFF' >"$seeds/half-soi"
printf '\xFF\xD8' >"$seeds/soi"
printf '\xFF\xD8%b%b' "$frame" "$scan" >"$seeds/smallest"
printf '\xFF\xD8\xFF\xE0\xFF\xFFJFIF\0' >"$seeds/huge-length"
printf '\xFF\xD8\xFF\xC2\0\x0B\x08\0\0\0\x01\x01\x01\x11\0%b' "$scan" >"$seeds/no-height"
printf '\xFF\xD8\xFF\xC9\0\x11\x08\x75\x30\x75\x30\x03\x01\x22\0\x02\x11\0\x03\x11\0%b' \
    "$scan" >"$seeds/arithmetic-large"
printf '\xFF\xD8\xFF\xCA\0\x0B\x0C\0\x10\0\x10\x01\x01\x11\0%b' "$scan" \
    >"$seeds/arithmetic-progressive"
printf '\xFF\xD8\xFF\xFF\xFF%b\xFF\xD0\xFF\0%b' "$frame" "$scan" >"$seeds/fill-and-bare"
# EXIF blocks whose directory lies past the block, or holds more entries than it has room for.
printf '\xFF\xD8\xFF\xE1\0\x12Exif\0\0II*\0\xFF\xFF\xFF\x7F\0\0%b%b' "$frame" "$scan" \
    >"$seeds/exif-directory-outside"
printf '\xFF\xD8\xFF\xE1\0\x14Exif\0\0MM\0*\0\0\0\x08\xFF\xFF\0\0%b%b' "$frame" "$scan" \
    >"$seeds/exif-too-many-entries"
printf '\xFF\xD8\xFF\xE1\0\x10Exif\0\0II*\0\x08\0' >"$seeds/exif-cut"

cd "$build"
"$build/jpeg_header_fuzz" -runs="$runs" -max_len=65536 -artifact_prefix="$build/" \
    -dict="$root/tests/fuzz/jpeg.dict" -print_final_stats=1 -seed=1 "$@" "$build/corpus" "$seeds"
