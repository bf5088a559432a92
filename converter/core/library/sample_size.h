// The picture size that sampling to a size text gives, worked out with the library's own geometry
// parsing, as its "-sample" operator does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pixavo {

struct PictureSize {
    std::size_t width = 0;
    std::size_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// False when the size text asks for a width or a height of 0, or holds a width or height too large
// for the library (which keeps 31 bits of each and would wrap a larger one silently to a small
// or zero size). Whatever the picture, such a text gives no picture of its own.
bool names_a_picture_size(const std::string& geometry);

// The size a picture of `picture` size is sampled to by `geometry` (a text that passes
// IsGeometry); no value when that is no picture of at least 1 by 1. The library would make such a
// size 1 by 1 or fail while writing.
std::optional<PictureSize> sampled_size(const std::string& geometry, PictureSize picture);

} // namespace pixavo
