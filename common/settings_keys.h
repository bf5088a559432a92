// Every section and key of the settings file, with the default the converter uses when a key is
// absent and the default the settings window shows when it loads.
//
// Keys that a program never reads carry 0 or an empty text as its default; the comment says so.
#pragma once

#include <string_view>

namespace pixavo::settings {

namespace section {
inline constexpr std::string_view folders = "FOLDERS";
inline constexpr std::string_view params = "PARAMS";
inline constexpr std::string_view bmp = "BMP";
inline constexpr std::string_view gif = "GIF";
inline constexpr std::string_view pdf = "PDF";
inline constexpr std::string_view png = "PNG";
inline constexpr std::string_view ps = "PS";
inline constexpr std::string_view tiff = "TIFF";
inline constexpr std::string_view misc = "MISC";
inline constexpr std::string_view process = "PROCESS";
} // namespace section

struct TextKey {
    std::string_view section;
    std::string_view name;
    std::string_view converter_default;
    std::string_view window_default;
};

struct IntKey {
    std::string_view section;
    std::string_view name;
    int converter_default;
    int window_default;
};

// FOLDERS
inline constexpr TextKey source{section::folders, "source", "", ""};
inline constexpr TextKey target{section::folders, "target", "", ""};
inline constexpr TextKey temp_path{section::folders, "temp_path", "", ""};
inline constexpr TextKey move_path{section::folders, "move_path", "", ""};

// PARAMS
inline constexpr IntKey recurse{section::params, "recurse", 0, 0};
inline constexpr IntKey reproduce_path{section::params, "reproduce_path", 0, 0};
inline constexpr IntKey reproduce_path_from_root{section::params, "reproduce_path_from_root", 0, 0};
inline constexpr IntKey move{section::params, "move", 0, 0};
inline constexpr IntKey delete_source{section::params, "delete", 0, 0};
inline constexpr IntKey reproduce_path_in_move{section::params, "reproduce_path_in_move", 0, 0};
inline constexpr IntKey only_from_root{section::params, "only_from_root", 0, 0};
inline constexpr IntKey scan{section::params, "scan", 0, 0};
inline constexpr IntKey scan_delay{section::params, "scan_delay", 1, 0};
inline constexpr IntKey image_type{section::params, "image_type", 1, 1};
inline constexpr IntKey density{section::params, "density", 150, 0}; // the window does not read it
inline constexpr IntKey keep_proportions{section::params, "keep_proportions", 0, 1};
inline constexpr TextKey size{section::params, "size", "", ""};
inline constexpr IntKey adjoin{section::params, "adjoin", 0, 0}; // one TIFF or DCX document
inline constexpr IntKey extract_all{section::params, "extract_all", 0, 1}; // nobody acts on it
// Conversions at once: 0 one per core, 1 one after another.
inline constexpr IntKey threads{section::params, "threads", 0, 0};

// BMP
inline constexpr IntKey bmp_type{section::bmp, "bmp_type", 1, 0};
inline constexpr IntKey bmp_compress{section::bmp, "compress", 1, 1};

// GIF: edited by the window only
inline constexpr IntKey gif_progressive{section::gif, "progressive", 0, 0};
inline constexpr IntKey gif_compress{section::gif, "compress", 0, 0};

// PDF
inline constexpr IntKey pdf_adjoin{section::pdf, "adjoin", 0, 0};
inline constexpr TextKey pdf_name{section::pdf, "name", "", ""};
inline constexpr IntKey pdf_dpi{section::pdf, "dpi", 72, 72};

// PNG
inline constexpr IntKey png_quality{section::png, "quality", 1, 75};
inline constexpr IntKey png_progressive{section::png, "progressive", 0, 0};

// PS
inline constexpr IntKey ps_type{section::ps, "ps_type", 1, 0};
inline constexpr IntKey ps_compress_on{section::ps, "compress", 1, 1};
inline constexpr IntKey ps_compress{section::ps, "ps_compress", 1, 1};
inline constexpr IntKey ps_adjoin{section::ps, "adjoin", 0, 0};

// TIFF
inline constexpr IntKey tiff_compress{section::tiff, "compress", 0, 0};
inline constexpr IntKey tiff_dpi_v{section::tiff, "dpi_v", 72, 72};
inline constexpr IntKey tiff_dpi_h{section::tiff, "dpi_h", 72, 72};
inline constexpr IntKey tiff_black{section::tiff, "black", 0, 0};
inline constexpr IntKey tiff_adjoin{section::tiff, "adjoin", 0, 0}; // the window does not write it

// MISC
inline constexpr IntKey tooltips{section::misc, "tooltips", 0, 0}; // the converter does not read it

// PROCESS: the identifier of a scanning converter; 0 means none.
inline constexpr IntKey process_id{section::process, "ID", 0, 0};

} // namespace pixavo::settings
