// Everything the converter knows about each of the output formats, in one table: the
// lines the job report shows for it, the options its conversions carry, the library writer named
// before its output path, the adjustments that writer needs before it writes, and, for the formats
// that make one document of a job's sources, how its pages are written and joined.
//
// The format numbers, list labels and extensions are the suite's shared table (output_formats.h),
// which the settings window shows as well.
#pragma once

#include "library/magick_handles.h"
#include "model/job_settings.h"
#include "output_formats.h"
#include "result.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pixavo {

using OptionVector = std::vector<std::string>;

// Joins page files, in order, into one document written into `out_fd`; a one-line reason when it
// could not.
using PageJoiner = Result<> (*)(const std::vector<std::string>& page_files, int out_fd);

// How the pages of a format's combined document are made and joined (its kind, streamed or
// joined once all pages are made, is the shared table's document kind).
struct DocumentRules {
    std::size_t page_limit;       // the most pages one document holds
    std::string_view page_writer; // the library writer of a page file when the format names none
    PageJoiner join;              // of a joined document; nullptr for a streamed one
};

// Writes a conversion's finished pictures into `file` without the library's writer; why not, when
// it could not.
using OwnPictureWriter = Result<> (*)(const JobSettings& settings, ImageInfo* info,
                                      magick::ImageList& images, std::FILE* file);

struct FormatRules {
    const OutputFormat& basics; // number, label (also the report's name), extension

    // Lines of the report's format block after "image_type: <label>", each without its line end.
    void (*report_lines)(const JobSettings& settings, std::vector<std::string>& lines);

    // The format's own options, appended before the size options.
    void (*own_options)(const JobSettings& settings, OptionVector& vector);

    // "-density" and its value, then "-adjoin" for the formats whose adjoin setting is on.
    void (*resolution_options)(const JobSettings& settings, OptionVector& vector);

    // Of a settings-driven conversion only: elements before the source, and elements just before
    // the output element.
    void (*before_source)(const JobSettings& settings, OptionVector& vector);
    void (*before_output)(const JobSettings& settings, OptionVector& vector);

    // The library writer named before the output path of a settings-driven conversion ("BMP",
    // "PS2" ...); empty when the library goes by the output's extension.
    std::string_view (*writer)(const JobSettings& settings);

    // Of a settings-driven conversion: fits the images and the image settings to what the writer
    // must produce, after the options were applied and before the write.
    void (*fit_images)(const JobSettings& settings, ImageInfo* info, magick::ImageList& images);

    // Whether a conversion's PDF page holds the source's JPEG data as it is (kept_jpeg.h).
    bool (*keeps_jpeg)(const JobSettings& settings);

    // Of the formats whose document kind is not none: how the document's pages are made and
    // joined; nullptr for the others.
    const DocumentRules* document;

    // Of a single output: the format's own writer of the pictures, in place of the library's,
    // when the settings ask for what the library cannot pass on (an AVIF or HEIC encoder speed);
    // nullptr when the library writes them.
    OwnPictureWriter (*own_writer)(const JobSettings& settings);
};

// The converter's half of a row of the shared table.
const FormatRules& format_rules(const OutputFormat& format);

// The rules of an output format number, or nullptr outside the table.
const FormatRules* format_rules(int number);

// The resolution of PDF pages, PDF/dpi: a resolution below 1 dot per inch gives no usable page,
// so it is taken as 72, the value the settings window saves for an empty resolution.
int pdf_resolution(const JobSettings& settings);

// The options of a PDF document's pages at `dpi`: those of a PDF conversion, and "-adjoin".
void append_pdf_document_options(int dpi, OptionVector& vector);

// "-density" and the resolution of the formats without a resolution of their own:
// PARAMS/density twice, 72 when it is 0.
void append_default_resolution(const JobSettings& settings, OptionVector& vector);

} // namespace pixavo
