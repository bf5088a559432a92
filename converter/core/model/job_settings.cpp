#include "model/job_settings.h"

#include "output_formats.h"
#include "settings_access.h"

#include <array>

namespace pixavo {
namespace {

namespace k = settings;
using S = JobSettings;

constexpr JobField text(const settings::Key& key, std::string S::*member) {
    return {key, nullptr, member};
}
constexpr JobField number(const settings::Key& key, int S::*member) {
    return {key, member, nullptr};
}

const std::array fields{
    text(k::source, &S::source),
    text(k::target, &S::target),
    text(k::temp_path, &S::temp_path),
    text(k::move_path, &S::move_path),
    number(k::recurse, &S::recurse),
    number(k::reproduce_path, &S::reproduce_path),
    number(k::reproduce_path_from_root, &S::reproduce_path_from_root),
    number(k::move, &S::move),
    number(k::delete_source, &S::delete_source),
    number(k::reproduce_path_in_move, &S::reproduce_path_in_move),
    number(k::only_from_root, &S::only_from_root),
    number(k::image_type, &S::image_type),
    number(k::density, &S::density),
    number(k::keep_proportions, &S::keep_proportions),
    number(k::only_shrink, &S::only_shrink),
    text(k::size, &S::size),
    number(k::threads, &S::threads),
    number(k::adjoin, &S::adjoin),
    number(k::auto_orient, &S::auto_orient),
    number(k::strip, &S::strip),
    number(k::bmp_type, &S::bmp_type),
    number(k::bmp_compress, &S::bmp_compress),
    number(k::jpeg_quality, &S::jpeg_quality),
    number(k::pdf_adjoin, &S::pdf_adjoin),
    text(k::pdf_name, &S::pdf_name),
    number(k::pdf_dpi, &S::pdf_dpi),
    number(k::pdf_keep_jpeg, &S::pdf_keep_jpeg),
    number(k::png_quality, &S::png_quality),
    number(k::png_progressive, &S::png_progressive),
    number(k::ps_type, &S::ps_type),
    number(k::ps_compress_on, &S::ps_compress_on),
    number(k::ps_compress, &S::ps_compress),
    number(k::ps_adjoin, &S::ps_adjoin),
    number(k::tiff_compress, &S::tiff_compress),
    number(k::tiff_dpi_v, &S::tiff_dpi_v),
    number(k::tiff_dpi_h, &S::tiff_dpi_h),
    number(k::tiff_black, &S::tiff_black),
    number(k::tiff_adjoin, &S::tiff_adjoin),
};

} // namespace

std::span<const JobField> job_fields() {
    return fields;
}

JobSettings read_job_settings(const IniDocument& doc) {
    JobSettings s;
    for (const JobField& field : fields) {
        if (field.text != nullptr) {
            s.*field.text = settings::read_string(doc, field.key);
        } else {
            s.*field.number = settings::read(doc, field.key);
        }
    }
    // The one document name the settings hold, for a combined PDF, TIFF or DCX: read only for a
    // job that makes one.
    const OutputFormat* format = find_output_format(s.image_type);
    const bool adjoining_pages =
        s.adjoin != 0 && format != nullptr && format->document == DocumentKind::joined;
    if (s.pdf_adjoin == 0 && !adjoining_pages) {
        s.pdf_name.clear();
    }
    return s;
}

std::string output_settings_text(const JobSettings& settings) {
    std::string text;
    for (const JobField& field : fields) {
        // How many conversions run at once and the folder the report names change nothing a
        // job makes.
        if (&field.key == &settings::threads || &field.key == &settings::temp_path) {
            continue;
        }
        text += field.key.section;
        text += '/';
        text += field.key.name;
        text += '=';
        text +=
            field.text != nullptr ? settings.*field.text : std::to_string(settings.*field.number);
        text += '\n';
    }
    return text;
}

bool turns_upright(const JobSettings& settings) {
    return settings.auto_orient != 0 || settings.strip != 0;
}

} // namespace pixavo
