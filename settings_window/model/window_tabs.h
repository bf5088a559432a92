// The tabs of the settings window's two tab controls, each from one table of its panels: the
// input tabs, and the output tabs with the output formats whose options they hold.
#pragma once

#include "output_formats.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pixavo {

// The panels of the upper tab control ("Input setup").
enum class InputPanel { paths, behaviour, after_conversion, output };

struct InputTab {
    InputPanel panel;
    std::string_view title;
};

// The input tabs in the order the tab control shows them.
inline constexpr std::array<InputTab, 4> input_tabs{{
    {InputPanel::paths, "Paths"},
    {InputPanel::behaviour, "Behaviour"},
    {InputPanel::after_conversion, "After conversion"},
    {InputPanel::output, "Output"},
}};

// The place of a panel's tab in its table, which is its index in the tab control.
template <class Tabs, class Panel> constexpr int tab_index(const Tabs& tabs, Panel panel) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].panel == panel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index of each input tab, by its panel.
namespace input_tab {
inline constexpr int paths = tab_index(input_tabs, InputPanel::paths);
inline constexpr int behaviour = tab_index(input_tabs, InputPanel::behaviour);
inline constexpr int after_conversion = tab_index(input_tabs, InputPanel::after_conversion);
inline constexpr int output = tab_index(input_tabs, InputPanel::output);
} // namespace input_tab

// The panels of the lower tab control ("Output setup").
enum class OutputPanel { misc, bmp, dcx, gif, jpeg, pdf, png, ps, tiff, webp, avif, heic };

struct OutputTab {
    OutputPanel panel;
    std::string_view title;
    // The output format (output_formats.h) whose options the panel holds; none for "Misc", which
    // holds the options of every format.
    std::optional<int> format;
};

// The output tabs in the order the tab control shows them. The formats without options of their
// own (EPS, JP2, TGA, Y/U/V) have no tab.
inline constexpr std::array<OutputTab, 12> output_tabs{{
    {OutputPanel::misc, "Misc", std::nullopt},
    {OutputPanel::bmp, "BMP", format::bmp},
    {OutputPanel::dcx, "DCX", format::dcx},
    {OutputPanel::gif, "GIF", format::gif},
    {OutputPanel::jpeg, "JPEG", format::jpeg},
    {OutputPanel::pdf, "PDF", format::pdf},
    {OutputPanel::png, "PNG", format::png},
    {OutputPanel::ps, "PS", format::ps},
    {OutputPanel::tiff, "TIFF", format::tiff},
    {OutputPanel::webp, "WebP", format::webp},
    {OutputPanel::avif, "AVIF", format::avif},
    {OutputPanel::heic, "HEIC", format::heic},
}};

// The panel that holds the options of an output format; none for the formats without options of
// their own and for numbers outside the list.
constexpr std::optional<OutputPanel> output_panel_of_format(int number) {
    for (const OutputTab& tab : output_tabs) {
        if (tab.format == number) {
            return tab.panel;
        }
    }
    return std::nullopt;
}

// The index of each output tab, by its panel.
namespace output_tab {
inline constexpr int misc = tab_index(output_tabs, OutputPanel::misc);
inline constexpr int bmp = tab_index(output_tabs, OutputPanel::bmp);
inline constexpr int dcx = tab_index(output_tabs, OutputPanel::dcx);
inline constexpr int gif = tab_index(output_tabs, OutputPanel::gif);
inline constexpr int jpeg = tab_index(output_tabs, OutputPanel::jpeg);
inline constexpr int pdf = tab_index(output_tabs, OutputPanel::pdf);
inline constexpr int png = tab_index(output_tabs, OutputPanel::png);
inline constexpr int ps = tab_index(output_tabs, OutputPanel::ps);
inline constexpr int tiff = tab_index(output_tabs, OutputPanel::tiff);
inline constexpr int webp = tab_index(output_tabs, OutputPanel::webp);
inline constexpr int avif = tab_index(output_tabs, OutputPanel::avif);
inline constexpr int heic = tab_index(output_tabs, OutputPanel::heic);
} // namespace output_tab

} // namespace pixavo
