#include "model/job_settings.h"

#include "output_formats.h"
#include "settings_access.h"

namespace pixavo {

JobSettings read_job_settings(const IniDocument& doc) {
    namespace k = settings;
    using settings::read;
    JobSettings s;
    s.source = read(doc, k::source);
    s.target = read(doc, k::target);
    s.temp_path = read(doc, k::temp_path);
    s.recurse = read(doc, k::recurse);
    s.reproduce_path = read(doc, k::reproduce_path);
    s.reproduce_path_from_root = read(doc, k::reproduce_path_from_root);
    s.move = read(doc, k::move);
    s.delete_source = read(doc, k::delete_source);
    s.move_path = read(doc, k::move_path);
    s.reproduce_path_in_move = read(doc, k::reproduce_path_in_move);
    s.only_from_root = read(doc, k::only_from_root);
    s.image_type = read(doc, k::image_type);
    s.density = read(doc, k::density);
    s.keep_proportions = read(doc, k::keep_proportions);
    s.size = read(doc, k::size);
    s.threads = read(doc, k::threads);
    s.adjoin = read(doc, k::adjoin);
    s.bmp_type = read(doc, k::bmp_type);
    s.bmp_compress = read(doc, k::bmp_compress);
    s.pdf_adjoin = read(doc, k::pdf_adjoin);
    // The one document name the settings hold, for a combined PDF, TIFF or DCX.
    const bool adjoining_pages =
        s.adjoin != 0 && (s.image_type == format::tiff || s.image_type == format::dcx);
    if (s.pdf_adjoin != 0 || adjoining_pages) {
        s.pdf_name = read(doc, k::pdf_name);
    }
    s.pdf_dpi = read(doc, k::pdf_dpi);
    s.png_quality = read(doc, k::png_quality);
    s.png_progressive = read(doc, k::png_progressive);
    s.ps_type = read(doc, k::ps_type);
    s.ps_compress_on = read(doc, k::ps_compress_on);
    s.ps_compress = read(doc, k::ps_compress);
    s.ps_adjoin = read(doc, k::ps_adjoin);
    s.tiff_compress = read(doc, k::tiff_compress);
    s.tiff_dpi_v = read(doc, k::tiff_dpi_v);
    s.tiff_dpi_h = read(doc, k::tiff_dpi_h);
    s.tiff_black = read(doc, k::tiff_black);
    s.tiff_adjoin = read(doc, k::tiff_adjoin);
    return s;
}

} // namespace pixavo
