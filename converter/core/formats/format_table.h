// Everything the converter knows about each of the twelve output formats, in one table: the
// lines the job report shows for it, the options its conversions carry, the library writer named
// before its output path, and the adjustments that writer needs before it writes.
//
// The format numbers, list labels and extensions are the suite's shared table (output_formats.h),
// which the settings window shows as well.
#pragma once

#include "library/magick_handles.h"
#include "model/job_settings.h"
#include "output_formats.h"

#include <string>
#include <string_view>
#include <vector>

namespace pixavo {

using OptionVector = std::vector<std::string>;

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
};

// The rules of an output format number, or nullptr outside 0..11.
const FormatRules* format_rules(int number);

// The resolution of PDF pages, PDF/dpi: a resolution below 1 dot per inch gives no usable page,
// so it is taken as 72, the value the settings window saves for an empty resolution.
int pdf_resolution(const JobSettings& settings);

// "-density" and the resolution of the formats without a resolution of their own:
// PARAMS/density twice, 72 when it is 0.
void append_default_resolution(const JobSettings& settings, OptionVector& vector);

} // namespace pixavo
