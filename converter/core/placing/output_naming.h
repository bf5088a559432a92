// Output file names and folders, and free names for files that must not replace another.
#pragma once

#include "model/job_settings.h"
#include "output_formats.h"

#include <optional>
#include <string>

namespace pixavo {

// The extension of an output format (".bmp" ...); empty outside the table.
std::string output_extension(int format);

// The output format named by a destination's extension: compared without regard to case over the
// length of each table entry, in table order (".tiff" gives TIFF, ".psd" PostScript); no value
// when nothing matches.
std::optional<int> format_from_extension(const std::string& destination);

// The output path of a settings-driven conversion of `source` into `target`, following the
// reproduce flags of the settings, in normal form.
std::string output_path(const OutputFormat& format, const JobSettings& settings,
                        const std::string& target, const std::string& source);

} // namespace pixavo
