// The twelve output formats. A format's number is its position in the settings window's format list
// and the value of PARAMS/image_type.
#pragma once

#include <array>
#include <string_view>

namespace pixavo {

struct OutputFormat {
    int number;
    std::string_view label;     // entry of the settings window's format list
    std::string_view extension; // given to every output file of the format
    std::string_view writer;    // image writer named before the output path; empty: by extension
};

inline constexpr std::array<OutputFormat, 12> output_formats{{
    {0, "BMP", ".bmp", "BMP"},
    {1, "DCX", ".dcx", ""},
    {2, "EPS", ".eps", ""},
    {3, "GIF", ".gif", ""},
    {4, "JPEG", ".jpg", ""},
    {5, "JP2", ".jp2", ""},
    {6, "PDF", ".pdf", ""},
    {7, "PNG", ".png", ""},
    {8, "PS", ".ps", ""}, // written by the writer of its PostScript variant, see ps_variants
    {9, "TGA", ".tga", ""},
    {10, "TIFF", ".tif", ""},
    {11, "Y, U, V files", ".yuv", ""},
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

// A variant of one format, chosen by BMP/bmp_type or PS/ps_type.
struct FormatVariant {
    std::string_view label;
    std::string_view writer;
};

// BMP/bmp_type. The colour depth of each variant is set by the conversion's options; all three are
// written by the BMP writer.
inline constexpr std::array<FormatVariant, 3> bmp_variants{{
    {"Black & white", "BMP"},
    {"256 colors", "BMP"},
    {"16 million colors", "BMP"},
}};

// PS/ps_type: the settings window's PostScript type list.
inline constexpr std::array<FormatVariant, 8> ps_variants{{
    {"PS", "PS"},
    {"PS II", "PS2"},
    {"PS III", "PS3"},
    {"EPI", "EPI"},
    {"EPS", "EPS"},
    {"EPT", "EPT"},
    {"EPSI", "EPSI"},
    {"EPSF", "EPSF"},
}};

} // namespace pixavo
