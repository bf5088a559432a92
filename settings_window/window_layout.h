// The tabs of the settings window's two tab controls, the fields a failed save puts the focus in,
// and which output tab each output format brings into view.
#pragma once

#include "output_formats.h"

#include <optional>

namespace pixavo {

namespace input_tab {
inline constexpr int paths = 0;
inline constexpr int behaviour = 1;
inline constexpr int after_conversion = 2;
inline constexpr int output = 3;
} // namespace input_tab

namespace output_tab {
inline constexpr int misc = 0;
inline constexpr int bmp = 1;
inline constexpr int dcx = 2;
inline constexpr int gif = 3;
inline constexpr int jpeg = 4;
inline constexpr int pdf = 5;
inline constexpr int png = 6;
inline constexpr int ps = 7;
inline constexpr int tiff = 8;
} // namespace output_tab

// Edit fields that a refused save puts the keyboard focus in.
enum class Field { source, move_path, scan_delay, target, width, height, pdf_name, jpeg_quality };

// The output tab that holds the options of an output format (the numbers of output_formats.h);
// none for the formats without options of their own and for numbers outside the list.
constexpr std::optional<int> output_tab_of_format(int number) {
    switch (number) {
    case format::bmp:
        return output_tab::bmp;
    case format::dcx:
        return output_tab::dcx;
    case format::gif:
        return output_tab::gif;
    case format::jpeg:
        return output_tab::jpeg;
    case format::pdf:
        return output_tab::pdf;
    case format::png:
        return output_tab::png;
    case format::ps:
        return output_tab::ps;
    case format::tiff:
        return output_tab::tiff;
    default:
        return std::nullopt;
    }
}

} // namespace pixavo
