// What the settings window shows, as plain values: one member per control. Edit fields keep their
// text as typed; lists keep the index of their selected entry (-1: none).
#pragma once

#include <string>

namespace pixavo {

// The three choices of the "After conversion" panel.
enum class AfterConversion { move, delete_source, nothing };

struct SettingsValues {
    // Input panel "Paths"
    std::string source;
    bool recurse = false;
    std::string temp_path;

    // Input panel "Behaviour"
    bool scan = false;
    std::string scan_delay;

    // Input panel "After conversion"
    AfterConversion after = AfterConversion::nothing;
    std::string move_path;
    bool reproduce_path_in_move = false;
    bool only_from_root = false;

    // Input panel "Output"
    int image_type = 1;

    // Output panel "Misc"
    std::string target;
    bool reproduce_path = false;
    bool reproduce_path_from_root = false;
    std::string width;
    std::string height;
    bool keep_proportions = true;

    // Output panel "BMP": 0 black and white, 1 256 colours, 2 16 million colours, -1 none ticked
    int bmp_type = 0;
    bool bmp_compress = true;

    // Output panels "DCX" and "TIFF" share this box
    bool adjoin = false;

    // Output panel "GIF"
    bool gif_progressive = false;
    bool gif_compress = false;

    // Output panel "PDF"
    bool pdf_adjoin = false;
    std::string pdf_name;
    std::string pdf_dpi = "72";

    // Output panel "PNG"
    std::string png_quality = "75";
    bool png_progressive = false;

    // Output panel "PS"
    int ps_type = 0;
    bool ps_compress_on = true;
    int ps_compress = 1;
    bool ps_adjoin = false;

    // Output panel "TIFF"
    bool tiff_compress_on = false;
    int tiff_compression = 0; // index in the compression list: 0 "FAX 3" .. 5 "Zip"
    bool tiff_black = false;
    std::string tiff_dpi_v = "72";
    std::string tiff_dpi_h = "72";

    // Menu "&Misc" item "&Tooltips"
    bool tooltips = false;
};

} // namespace pixavo
