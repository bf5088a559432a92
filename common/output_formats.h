// The output formats, as the settings window lists them. A format's number is its position
// in the settings window's format list and the value of PARAMS/image_type.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pixavo {

// Whether a job of a format can make one document of all its sources, and how.
enum class DocumentKind {
    none,     // one output per source
    streamed, // a PDF, asked for by PDF/adjoin: each page goes in as soon as it is made
    joined,   // a TIFF or DCX, asked for by PARAMS/adjoin: the pages are joined once all are made
};

struct OutputFormat {
    int number;
    std::string_view label;     // entry of the settings window's format list
    std::string_view extension; // given to every output file of the format
    DocumentKind document = DocumentKind::none;
};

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
inline constexpr int webp = 12;
inline constexpr int avif = 13;
inline constexpr int heic = 14;
} // namespace format

inline constexpr auto output_formats = std::to_array<OutputFormat>({
    {format::bmp, "BMP", ".bmp"},
    {format::dcx, "DCX", ".dcx", DocumentKind::joined},
    {format::eps, "EPS", ".eps"},
    {format::gif, "GIF", ".gif"},
    {format::jpeg, "JPEG", ".jpg"},
    {format::jp2, "JP2", ".jp2"},
    {format::pdf, "PDF", ".pdf", DocumentKind::streamed},
    {format::png, "PNG", ".png"},
    {format::ps, "PS", ".ps"},
    {format::tga, "TGA", ".tga"},
    {format::tiff, "TIFF", ".tif", DocumentKind::joined},
    {format::yuv, "Y, U, V files", ".yuv"},
    {format::webp, "WebP", ".webp"},
    {format::avif, "AVIF", ".avif"},
    {format::heic, "HEIC", ".heic"},
});

// Each row's number is its place in the list, so a number finds its row by position.
consteval bool numbers_are_places() {
    for (std::size_t place = 0; place < output_formats.size(); ++place) {
        if (output_formats[place].number != static_cast<int>(place)) {
            return false;
        }
    }
    return true;
}
static_assert(numbers_are_places(), "an output format's number must be its place in the list");

// The format of a number, or nullptr outside the list.
inline constexpr const OutputFormat* find_output_format(int number) {
    return number >= 0 && number < static_cast<int>(output_formats.size())
               ? &output_formats[static_cast<std::size_t>(number)]
               : nullptr;
}

} // namespace pixavo
