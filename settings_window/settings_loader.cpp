/*
 * Turns a parsed settings document into the SettingsValues that the window shows. Each key is read
 * through read_for_window and then fitted to its control: numbers become ticks, texts or list
 * indexes. An index outside its list becomes -1, so a damaged or foreign value shows as no
 * selection and does not stop the loading. The encodings mirror those of save_settings, so a
 * change to one side needs the same change on the other.
 */
#include "settings_loader.h"

#include "number_text.h"
#include "settings_access.h"

namespace pixavo {
namespace {

using settings::read_for_window;

// Any number but 0 counts as ticked, not just the 1 that a save writes.
bool flag(const IniDocument& doc, const settings::IntKey& key) {
    return read_for_window(doc, key) != 0;
}

// An index into a list of `count` entries; -1 (no selection) outside it.
int list_index(const IniDocument& doc, const settings::IntKey& key, int count) {
    // With a count of 12 the values 0 to 11 pass, while 12 and -3 both give -1. The count has to
    // match the number of entries in the control's list.
    const int value = read_for_window(doc, key);
    return value >= 0 && value < count ? value : -1;
}

std::string number(const IniDocument& doc, const settings::IntKey& key) {
    return shown_number(read_for_window(doc, key));
}

} // namespace

SettingsValues load_window_settings(const IniDocument& doc, const std::string& temp_folder) {
    SettingsValues v;

    v.image_type = list_index(doc, settings::image_type, 12);
    // When both keys are on, move wins and delete_source is not even read.
    if (flag(doc, settings::move)) {
        v.after = AfterConversion::move;
    } else {
        v.after = flag(doc, settings::delete_source) ? AfterConversion::delete_source
                                                     : AfterConversion::nothing;
    }
    v.reproduce_path_in_move = flag(doc, settings::reproduce_path_in_move);
    v.only_from_root = flag(doc, settings::only_from_root);
    v.scan = flag(doc, settings::scan);
    v.scan_delay = number(doc, settings::scan_delay);
    v.temp_path = read_for_window(doc, settings::temp_path);
    // An empty entry shows the given folder in the field, and the next save then stores it as an
    // ordinary path.
    if (v.temp_path.empty()) {
        v.temp_path = temp_folder;
    }
    v.move_path = read_for_window(doc, settings::move_path);
    v.source = read_for_window(doc, settings::source);
    v.recurse = flag(doc, settings::recurse);

    const int bmp_type = read_for_window(doc, settings::bmp_type);
    // -1 leaves all three radio buttons clear when shown.
    v.bmp_type = bmp_type >= 0 && bmp_type <= 2 ? bmp_type : -1;
    v.bmp_compress = flag(doc, settings::bmp_compress);
    v.gif_progressive = flag(doc, settings::gif_progressive);
    v.gif_compress = flag(doc, settings::gif_compress);
    v.pdf_adjoin = flag(doc, settings::pdf_adjoin);
    v.pdf_name = read_for_window(doc, settings::pdf_name);
    v.pdf_dpi = number(doc, settings::pdf_dpi);
    v.png_quality = number(doc, settings::png_quality);
    v.png_progressive = flag(doc, settings::png_progressive);
    v.ps_compress_on = flag(doc, settings::ps_compress_on);
    v.ps_compress = list_index(doc, settings::ps_compress, 4);
    v.ps_type = list_index(doc, settings::ps_type, 8);
    v.ps_adjoin = flag(doc, settings::ps_adjoin);
    v.target = read_for_window(doc, settings::target);
    v.reproduce_path = flag(doc, settings::reproduce_path);
    v.reproduce_path_from_root = flag(doc, settings::reproduce_path_from_root);
    v.adjoin = flag(doc, settings::adjoin);

    const int tiff_compress = read_for_window(doc, settings::tiff_compress);
    v.tiff_compress_on = tiff_compress != 0;
    // Off selects the first entry, so the list has something to show once it is enabled.
    if (tiff_compress == 0) {
        v.tiff_compression = 0;
    } else {
        // Stored numbers start at 1: 3 selects index 2. A 9 or a negative number keeps compression
        // ticked but selects nothing.
        v.tiff_compression = tiff_compress >= 1 && tiff_compress <= 6 ? tiff_compress - 1 : -1;
    }
    v.tiff_dpi_v = number(doc, settings::tiff_dpi_v);
    v.tiff_dpi_h = number(doc, settings::tiff_dpi_h);
    v.tiff_black = flag(doc, settings::tiff_black);

    const std::string size = read_for_window(doc, settings::size);
    // Splits at the first x, so "800x600" gives "800" and "600". Without an x both parts keep the
    // values a new SettingsValues has. The parts are not checked as numbers here; the save does
    // that.
    if (const auto x = size.find('x'); x != std::string::npos) {
        v.width = size.substr(0, x);
        v.height = size.substr(x + 1);
    }
    v.keep_proportions = flag(doc, settings::keep_proportions);
    v.tooltips = flag(doc, settings::tooltips);
    return v;
}

} // namespace pixavo
