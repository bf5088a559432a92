// The tabs of the settings window's two tab controls: the input tabs by their places, and the
// output tabs from one table of their panels and the output formats whose options they hold.
#pragma once

#include "output_formats.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pixavo {

namespace input_tab {
inline constexpr int paths = 0;
inline constexpr int behaviour = 1;
inline constexpr int after_conversion = 2;
inline constexpr int output = 3;
} // namespace input_tab

// The panels of the lower tab control ("Output setup").
enum class OutputPanel { misc, bmp, dcx, gif, jpeg, pdf, png, ps, tiff };

struct OutputTab {
    OutputPanel panel;
    std::string_view title;
    // The output format (output_formats.h) whose options the panel holds; none for "Misc", which
    // holds the options of every format.
    std::optional<int> format;
};

// The output tabs in the order the tab control shows them. The formats without options of their
// own (EPS, JP2, TGA, Y/U/V) have no tab.
inline constexpr std::array<OutputTab, 9> output_tabs{{
    {OutputPanel::misc, "Misc", std::nullopt},
    {OutputPanel::bmp, "BMP", format::bmp},
    {OutputPanel::dcx, "DCX", format::dcx},
    {OutputPanel::gif, "GIF", format::gif},
    {OutputPanel::jpeg, "JPEG", format::jpeg},
    {OutputPanel::pdf, "PDF", format::pdf},
    {OutputPanel::png, "PNG", format::png},
    {OutputPanel::ps, "PS", format::ps},
    {OutputPanel::tiff, "TIFF", format::tiff},
}};

// The place of a panel's tab in the table, which is its index in the tab control.
constexpr int output_tab_index(OutputPanel panel) {
    for (std::size_t i = 0; i < output_tabs.size(); ++i) {
        if (output_tabs[i].panel == panel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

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
inline constexpr int misc = output_tab_index(OutputPanel::misc);
inline constexpr int bmp = output_tab_index(OutputPanel::bmp);
inline constexpr int dcx = output_tab_index(OutputPanel::dcx);
inline constexpr int gif = output_tab_index(OutputPanel::gif);
inline constexpr int jpeg = output_tab_index(OutputPanel::jpeg);
inline constexpr int pdf = output_tab_index(OutputPanel::pdf);
inline constexpr int png = output_tab_index(OutputPanel::png);
inline constexpr int ps = output_tab_index(OutputPanel::ps);
inline constexpr int tiff = output_tab_index(OutputPanel::tiff);
} // namespace output_tab

} // namespace pixavo
