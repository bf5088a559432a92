#include "library/sample_size.h"

#include <magick/MagickCore.h>

#include <cmath>

namespace pixavo {

namespace {

// The largest width or height the library reads from a geometry without wrapping it.
constexpr double largest_side = 2147483647.0;

bool fits(double value) {
    return std::isfinite(value) && std::fabs(value) < largest_side + 0.5;
}

} // namespace

bool names_a_picture_size(const std::string& geometry) {
    // The numbers as written, before the library rounds and cuts them to 31 bits.
    GeometryInfo numbers{};
    const MagickStatusType written = ParseGeometry(geometry.c_str(), &numbers);
    if (((written & RhoValue) != 0 && !fits(numbers.rho)) ||
        ((written & SigmaValue) != 0 && !fits(numbers.sigma))) {
        return false;
    }
    // The width and height as the library takes them: "0x100" names a width of 0.
    ssize_t x = 0;
    ssize_t y = 0;
    std::size_t width = 1;
    std::size_t height = 1;
    const MagickStatusType given = GetGeometry(geometry.c_str(), &x, &y, &width, &height);
    return ((given & WidthValue) == 0 || width > 0) && ((given & HeightValue) == 0 || height > 0);
}

std::optional<PictureSize> sampled_size(const std::string& geometry, PictureSize picture) {
    if (!names_a_picture_size(geometry)) {
        return std::nullopt;
    }
    // What "-sample" does: the picture's size, changed by the geometry (percentages, kept
    // proportions, "!", "<", ">", "^", "@").
    ssize_t x = 0;
    ssize_t y = 0;
    PictureSize sampled = picture;
    if (ParseMetaGeometry(geometry.c_str(), &x, &y, &sampled.width, &sampled.height) == NoValue ||
        sampled.width == 0 || sampled.height == 0) {
        return std::nullopt;
    }
    return sampled;
}

} // namespace pixavo
