// The twelve output formats, as the settings window lists them. A format's number is its position
// in the settings window's format list and the value of PARAMS/image_type.
#pragma once

#include <array>
#include <string_view>

namespace pixavo {

struct OutputFormat {
    int number;
    std::string_view label;     // entry of the settings window's format list
    std::string_view extension; // given to every output file of the format
};

inline constexpr std::array<OutputFormat, 12> output_formats{{
    {0, "BMP", ".bmp"},
    {1, "DCX", ".dcx"},
    {2, "EPS", ".eps"},
    {3, "GIF", ".gif"},
    {4, "JPEG", ".jpg"},
    {5, "JP2", ".jp2"},
    {6, "PDF", ".pdf"},
    {7, "PNG", ".png"},
    {8, "PS", ".ps"},
    {9, "TGA", ".tga"},
    {10, "TIFF", ".tif"},
    {11, "Y, U, V files", ".yuv"},
}};

namespace format {
inline constexpr int bmp = 0;
inline constexpr int dcx = 1;
inline constexpr int eps = 2;
inline constexpr int gif = 3;
inline constexpr int jpeg = 4;
inline constexpr int jp2 = 5;
inline constexpr int pdf = 6;
inline constexpr int png = 7;
inline constexpr int ps = 8;
inline constexpr int tga = 9;
inline constexpr int tiff = 10;
inline constexpr int yuv = 11;
} // namespace format

// The format of a number, or nullptr outside 0..11.
inline constexpr const OutputFormat* find_output_format(int number) {
    return number >= 0 && number < static_cast<int>(output_formats.size()) ? &output_formats[number]
                                                                           : nullptr;
}

} // namespace pixavo
