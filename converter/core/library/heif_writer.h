// AVIF and HEIC files written through libheif itself, for the encoder settings the image library
// cannot pass on (its HEIC writer takes the quality alone). The pictures are prepared exactly as
// the library's own writer prepares them (YCbCr through the library's transform, 8-bit planes,
// 4:2:0 chroma taken from the top left pixel of each 2x2 block, the ICC profile as the color
// profile, the quality when one is set), so with the encoder's own speed the file is byte for
// byte the library's.
#pragma once

#include "library/magick_handles.h"
#include "result.h"

#include <cstdio>

namespace pixavo {

enum class HeifCodec { av1, hevc };

// The encoder's own speed, which the encoder takes when no speed is set: AV1 (aom) 6; HEVC
// (x265) its "slow" preset, speed 3.
inline constexpr int av1_default_speed = 6;
inline constexpr int hevc_default_speed = 3;

// The x265 preset of a speed from 0 to 9: 0 "placebo", the slowest, up to 9 "ultrafast".
const char* hevc_preset(int speed);

// Writes the pictures, all of them into one file when the adjoin flag of `info` is on, else each
// into a file of its own one after the other (as the library's writer does), into `file` with
// `info`'s quality and the encoder at `speed` (0 to 9). The pictures are left in YCbCr. Why not,
// when the file could not be written.
Result<> write_heif(ImageInfo* info, magick::ImageList& images, HeifCodec codec, int speed,
                    std::FILE* file);

} // namespace pixavo
