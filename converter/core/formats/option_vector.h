// Option vectors: the ordered text elements, shaped like an ImageMagick command line, that one
// conversion builds, walks with the option loop and hands to MogrifyImages.
//
// Element 0 is always the program name "Pixavo"; the last element is the output element.
#pragma once

#include "formats/format_table.h"
#include "model/job_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace pixavo {

inline constexpr const char* program_element = "Pixavo";

// The size text of the size group's "-sample": "!" asks for exactly that size, ignoring the
// proportions, and ">" only makes a picture smaller (no side grows beyond the picture's own).
// None when the settings ask for no size.
std::optional<std::string> sample_geometry(const JobSettings& settings);

// Appends the format options of an output format: the format's own group, then the size group,
// then the resolution and adjoin group.
void build_format_options(const OutputFormat& format, const JobSettings& settings,
                          OptionVector& vector);

// The library's writer named before the output path of a settings-driven conversion: the writer of
// the format (and of its BMP or PostScript variant), or empty when the library goes by the
// extension.
std::string output_writer_name(const OutputFormat& format, const JobSettings& settings);

// The output element of a settings-driven conversion: the writer prefix of the format (and of its
// BMP or PostScript variant) followed by the output path, or the path alone (also for no format, a
// number outside the table).
std::string output_element(const OutputFormat* format, const JobSettings& settings,
                           const std::string& output_path);

// Settings-driven conversion of `source` into `output_path`.
OptionVector settings_vector(const OutputFormat& format, const JobSettings& settings,
                             const std::string& source, const std::string& output_path);

// The same for a format that may be none, a number outside the table: that vector holds only the
// size and density groups and the output path alone.
OptionVector settings_vector(const OutputFormat* format, const JobSettings& settings,
                             const std::string& source, const std::string& output_path);

// Command-line conversion of `source` into `destination` (already in normal form): no writer
// prefix and no black-and-white handling.
OptionVector command_line_vector(const OutputFormat& format, const JobSettings& settings,
                                 const std::string& source, const std::string& destination);

// One document of every file, in list order, each read as JPEG, with the options of a PDF
// conversion at `dpi` (72 when below 1).
OptionVector combined_vector(const std::vector<std::string>& files, int dpi,
                             const std::string& document);

} // namespace pixavo
