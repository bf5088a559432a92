// Every key of the settings file, declared once: its section and name, the kind of value it holds,
// the default the converter takes and the default the settings window shows when the key is
// absent, when the window writes it, and for a list the entries the window shows and the numbers
// they are stored as. The converter's settings reader and the window's load, save and controls
// are derived from these rows; the code that uses a key's value names its row.
//
// The rows that the window saves with no check of their own are in the order in which it writes
// them; that order decides where it adds their sections and keys to a file that lacks them.
#pragma once

#include "output_formats.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace pixavo::settings {

namespace section {
inline constexpr std::string_view folders = "FOLDERS";
inline constexpr std::string_view params = "PARAMS";
inline constexpr std::string_view misc = "MISC";
inline constexpr std::string_view tiff = "TIFF";
inline constexpr std::string_view png = "PNG";
inline constexpr std::string_view ps = "PS";
inline constexpr std::string_view bmp = "BMP";
inline constexpr std::string_view gif = "GIF";
inline constexpr std::string_view jpeg = "JPEG";
inline constexpr std::string_view pdf = "PDF";
inline constexpr std::string_view webp = "WEBP";
inline constexpr std::string_view avif = "AVIF";
inline constexpr std::string_view heic = "HEIC";
inline constexpr std::string_view process = "PROCESS";
} // namespace section

enum class Kind {
    text,          // any text; an absent key and an empty value both read as the empty text
    folder,        // a folder path, as text
    flag,          // written "1" or "0"; any number but 0 counts as set
    number,        // written in signed decimal; the window's fields show it as an unsigned number
    size,          // "<width>x<height>" (lower-case x) or empty; the window shows it in two fields
    list,          // a number that names an entry of the window's list (or group of radio buttons)
    switched_list, // like a list, but 0 when the check box that switches the list on is off
    // A number within the key's limits, or none: written as the number or as an empty value. An
    // absent key and an empty value read as the key's none (0, or one below the least number of
    // a key that takes 0); the window shows none as an empty field and refuses a number outside
    // the limits.
    optional_number,
};

// What one program takes for an absent key, or that it never reads the key.
struct Default {
    bool read = false;
    int number = 0; // of numbers, flags and lists
};
inline constexpr Default not_read{};
constexpr Default read_as(int number) {
    return {true, number};
}
// Of texts, folders and sizes.
inline constexpr Default empty{true, 0};

// When the settings window's save writes a key.
enum class Saved {
    never,       // the window does not write it
    at_its_step, // at a step of its own, once the check of that step has passed
    plainly,     // with every option that needs no check, in the order of the table
};

struct Key {
    std::string_view section;
    std::string_view name;
    Kind kind;
    Default converter; // the converter's job (and the stopper, for the process identifier)
    Default window;    // the settings window's load
    Saved saved = Saved::never;
    // Lists: the window's entries in order; the number the first entry is stored as (the next
    // ones count up from it); the number saved when no entry is selected.
    std::span<const std::string_view> labels = {};
    int first_value = 0;
    int unselected = -1;
    // Optional numbers: the least and the most number the key takes, and the number that
    // stands for none.
    int least = 0;
    int most = 0;
    int none = 0;
};

// The row of an optional number from `least` to `most`; both programs read an absent key as its
// none: 0, or -1 for a key whose least number is 0 (an encoder speed, say).
constexpr Key optional_number(std::string_view section, std::string_view name, int least, int most,
                              Saved saved) {
    const int none = least > 0 ? 0 : least - 1;
    Key key{section, name, Kind::optional_number, read_as(none), read_as(none), saved};
    key.least = least;
    key.most = most;
    key.none = none;
    return key;
}

// True when an optional number's value is a number it takes; false for none and for numbers
// outside its limits.
constexpr bool within_limits(const Key& key, long long value) {
    return value != key.none && value >= key.least && value <= key.most;
}

namespace labels {
inline constexpr auto output_format = [] {
    std::array<std::string_view, output_formats.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = output_formats[i].label;
    }
    return all;
}();
inline constexpr std::array<std::string_view, 6> tiff_compression{"FAX 3", "FAX Group4",     "JPEG",
                                                                  "LZW",   "RLE (Packbits)", "Zip"};
inline constexpr std::array<std::string_view, 8> ps_type{"PS",  "PS II", "PS III", "EPI",
                                                         "EPS", "EPT",   "EPSI",   "EPSF"};
inline constexpr std::array<std::string_view, 4> ps_compression{"JPEG", "LZW", "RLE", "ZIP"};
inline constexpr std::array<std::string_view, 3> bmp_type{"Black & white", "256 colors",
                                                          "16 million colors"};
} // namespace labels

// Every row: the name code knows it by, what the converter's job settings hold of it (a number, a
// text, or none: a key the job does not read, or reads elsewhere), and the row itself. The job
// settings' members and the list of the keys a job reads are made from these rows.
// clang-format off
#define PIXAVO_SETTINGS_ROWS(ROW) \
    ROW(source, text, section::folders, "source", Kind::folder, empty, empty, Saved::at_its_step) \
    /* Shown in the job log's header; the window shows and saves its temporary folder for empty. */ \
    ROW(temp_path, text, section::folders, "temp_path", Kind::folder, empty, empty, Saved::at_its_step) \
    ROW(move_path, text, section::folders, "move_path", Kind::folder, empty, empty, Saved::at_its_step) \
    ROW(target, text, section::folders, "target", Kind::folder, empty, empty, Saved::at_its_step) \
    \
    /* Flags keep the number read, so that the job log's header can show it. */ \
    ROW(recurse, number, section::params, "recurse", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(extract_all, none, section::params, "extract_all", Kind::flag, not_read, not_read, Saved::at_its_step) /* always 0 */ \
    ROW(reproduce_path_in_move, number, section::params, "reproduce_path_in_move", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(only_from_root, number, section::params, "only_from_root", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* With reproduce_path_in_move: the folders below the source folder are repeated below the */ \
    /* move folder (over only_from_root); a source outside the source folder goes into the move */ \
    /* folder itself. */ \
    ROW(only_from_source, number, section::params, "only_from_source", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(move, number, section::params, "move", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(delete_source, number, section::params, "delete", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* Minutes between two scans, and scanning itself: read once when the converter starts. */ \
    ROW(scan_delay, none, section::params, "scan_delay", Kind::number, read_as(1), read_as(0), Saved::at_its_step) \
    ROW(scan, none, section::params, "scan", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* With scan: a cycle also starts as soon as a file arrives in the watched source folder. */ \
    /* Read once when the converter starts, like scan. */ \
    ROW(convert_on_arrival, none, section::params, "convert_on_arrival", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* With scan: the desktop is told what each cycle converted or failed (a notification). */ \
    /* Read once when the converter starts, like scan. */ \
    ROW(notify, none, section::params, "notify", Kind::flag, read_as(1), read_as(1), Saved::at_its_step) \
    ROW(image_type, number, section::params, "image_type", Kind::list, read_as(1), read_as(1), Saved::at_its_step, \
        labels::output_format) \
    ROW(reproduce_path, number, section::params, "reproduce_path", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(reproduce_path_from_root, number, section::params, "reproduce_path_from_root", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* With reproduce_path: the folders below the source folder are repeated below the target */ \
    /* folder (over reproduce_path_from_root); a source outside the source folder goes into the */ \
    /* target folder itself. */ \
    ROW(reproduce_path_from_source, number, section::params, "reproduce_path_from_source", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* One TIFF or DCX document of every source; the window's DCX and TIFF panels share its box. */ \
    ROW(adjoin, number, section::params, "adjoin", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(size, text, section::params, "size", Kind::size, empty, empty, Saved::at_its_step) \
    ROW(keep_proportions, number, section::params, "keep_proportions", Kind::flag, read_as(0), read_as(1), Saved::plainly) \
    /* A resize never enlarges: a picture already within the size keeps its own. */ \
    ROW(only_shrink, number, section::params, "only_shrink", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(density, number, section::params, "density", Kind::number, read_as(150), not_read) \
    /* Conversions at once: 0 one per core, 1 one after another. */ \
    ROW(threads, number, section::params, "threads", Kind::number, read_as(0), not_read) \
    /* Pictures turned upright by their EXIF orientation before anything else is done to them. */ \
    ROW(auto_orient, number, section::params, "auto_orient", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    /* Outputs without what tells of the photo (EXIF, GPS, XMP, IPTC, comments); the colour profile */ \
    /* stays, and pictures are turned upright (the camera data that held the orientation is gone). */ \
    ROW(strip, number, section::params, "strip", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    \
    ROW(tooltips, none, section::misc, "tooltips", Kind::flag, not_read, read_as(0), Saved::plainly) \
    \
    /* Each entry stored one above its place in the list; 0 is no compression. */ \
    ROW(tiff_compress, number, section::tiff, "compress", Kind::switched_list, read_as(0), read_as(0), Saved::at_its_step, \
        labels::tiff_compression, 1, 0) \
    ROW(tiff_dpi_v, number, section::tiff, "dpi_v", Kind::number, read_as(72), read_as(72), Saved::plainly) \
    ROW(tiff_dpi_h, number, section::tiff, "dpi_h", Kind::number, read_as(72), read_as(72), Saved::plainly) \
    ROW(tiff_black, number, section::tiff, "black", Kind::flag, read_as(0), read_as(0), Saved::plainly) \
    ROW(tiff_adjoin, number, section::tiff, "adjoin", Kind::flag, read_as(0), not_read) \
    \
    ROW(png_quality, number, section::png, "quality", Kind::number, read_as(1), read_as(75), Saved::plainly) \
    ROW(png_progressive, number, section::png, "progressive", Kind::flag, read_as(0), read_as(0), Saved::plainly) \
    \
    ROW(ps_type, number, section::ps, "ps_type", Kind::list, read_as(1), read_as(0), Saved::plainly, labels::ps_type) \
    ROW(ps_compress_on, number, section::ps, "compress", Kind::flag, read_as(1), read_as(1), Saved::plainly) \
    ROW(ps_compress, number, section::ps, "ps_compress", Kind::list, read_as(1), read_as(1), Saved::plainly, \
        labels::ps_compression) \
    ROW(ps_adjoin, number, section::ps, "adjoin", Kind::flag, read_as(0), read_as(0), Saved::plainly) \
    \
    /* Radio buttons: with none of them ticked the save writes the last entry. */ \
    ROW(bmp_type, number, section::bmp, "bmp_type", Kind::list, read_as(1), read_as(0), Saved::plainly, \
        labels::bmp_type, 0, 2) \
    ROW(bmp_compress, number, section::bmp, "compress", Kind::flag, read_as(1), read_as(1), Saved::plainly) \
    \
    /* Edited by the window only. */ \
    ROW(gif_progressive, none, section::gif, "progressive", Kind::flag, not_read, read_as(0), Saved::plainly) \
    ROW(gif_compress, none, section::gif, "compress", Kind::flag, not_read, read_as(0), Saved::plainly) \
    \
    /* JPEG output quality, 1 to 100; none (absent, empty, 0, or a number outside 1 to 100 in a */ \
    /* file edited by hand) leaves it to the library, which keeps the source's own quality. */ \
    ROW(jpeg_quality, number, optional_number(section::jpeg, "quality", 1, 100, Saved::at_its_step)) \
    \
    /* A job that walks only the source folder itself counts only the value 1 as set. */ \
    ROW(pdf_adjoin, number, section::pdf, "adjoin", Kind::flag, read_as(0), read_as(0), Saved::plainly) \
    /* The one document name the settings hold, for a combined PDF, TIFF or DCX. */ \
    ROW(pdf_name, text, section::pdf, "name", Kind::text, empty, empty, Saved::at_its_step) \
    ROW(pdf_dpi, number, section::pdf, "dpi", Kind::number, read_as(72), read_as(72), Saved::at_its_step) \
    /* PDF pages that hold their source's JPEG data as it is, when no resize is asked for. */ \
    ROW(pdf_keep_jpeg, number, section::pdf, "keep_jpeg", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    \
    /* WebP, AVIF and HEIC output quality, 1 to 100; none leaves it to the library, which keeps */ \
    /* the source's own quality. A lossless WebP keeps every pixel; its quality then sets the */ \
    /* effort of the compression. */ \
    ROW(webp_quality, number, optional_number(section::webp, "quality", 1, 100, Saved::at_its_step)) \
    ROW(webp_lossless, number, section::webp, "lossless", Kind::flag, read_as(0), read_as(0), Saved::at_its_step) \
    ROW(avif_quality, number, optional_number(section::avif, "quality", 1, 100, Saved::at_its_step)) \
    ROW(heic_quality, number, optional_number(section::heic, "quality", 1, 100, Saved::at_its_step)) \
    /* AVIF and HEIC encoder speed, 0 (slowest, smallest files) to 9 (fastest); none leaves the */ \
    /* encoder's own (AVIF 6, HEIC 3: x265's "slow" preset). */ \
    ROW(avif_speed, number, optional_number(section::avif, "speed", 0, 9, Saved::at_its_step)) \
    ROW(heic_speed, number, optional_number(section::heic, "speed", 0, 9, Saved::at_its_step)) \
    \
    /* The identifier of a scanning converter, which the converter writes and the stopper reads; */ \
    /* 0 means none. */ \
    ROW(process_id, none, section::process, "ID", Kind::number, read_as(0), not_read)
// clang-format on

// A row's place in the table, by its name in code.
namespace row {
#define PIXAVO_SETTINGS_PLACE(name, member, ...) name,
enum : std::size_t { PIXAVO_SETTINGS_ROWS(PIXAVO_SETTINGS_PLACE) };
#undef PIXAVO_SETTINGS_PLACE
} // namespace row

inline constexpr Key table[] = {
#define PIXAVO_SETTINGS_KEY(name, member, ...) Key{__VA_ARGS__},
    PIXAVO_SETTINGS_ROWS(PIXAVO_SETTINGS_KEY)
#undef PIXAVO_SETTINGS_KEY
};

// The position of a key's row in the table.
constexpr std::size_t index_of(const Key& key) {
    return static_cast<std::size_t>(&key - std::begin(table));
}

inline constexpr std::size_t key_count = std::size(table);

// The row of a section and key, found while compiling: a name without a row does not compile.
consteval const Key& key(std::string_view section, std::string_view name) {
    for (const Key& row : table) {
        if (row.section == section && row.name == name) {
            return row;
        }
    }
    throw "no such key in the settings table";
}

// The number a list stores for the entry at `index`; its `unselected` number for no entry.
constexpr int list_value(const Key& key, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < key.labels.size()
               ? key.first_value + index
               : key.unselected;
}

// The entry a list's stored number names; -1 (none) for a number outside the list.
constexpr int list_index(const Key& key, int value) {
    const long long index = static_cast<long long>(value) - key.first_value;
    return index >= 0 && static_cast<std::size_t>(index) < key.labels.size()
               ? static_cast<int>(index)
               : -1;
}

// Every row by its name in code (settings::recurse ...).
#define PIXAVO_SETTINGS_NAME(name, member, ...) inline constexpr const Key& name = table[row::name];
PIXAVO_SETTINGS_ROWS(PIXAVO_SETTINGS_NAME)
#undef PIXAVO_SETTINGS_NAME

} // namespace pixavo::settings
