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

// The folders that lie between `source_folder` and the file `source`, as a relative path
// ("day2/evening" for trip/day2/evening/c.jpg below trip): the folder part a mirrored tree repeats.
// Both are compared in their lexical normal form, made absolute from the current folder. Empty
// for a file directly in the source folder, and for one outside it (a picked file elsewhere), which
// goes into the top folder itself; it never holds "..".
std::string folders_below_source(const std::string& source_folder, const std::string& source);

// The output path of a settings-driven conversion of `source` into `target`, following the
// reproduce flags of the settings, in normal form: no folder, the source's whole folder path, its
// own folder (reproduce_path_from_root), or the folders below the settings' source folder
// (reproduce_path_from_source, which wins over reproduce_path_from_root).
std::string output_path(const OutputFormat& format, const JobSettings& settings,
                        const std::string& target, const std::string& source);

} // namespace pixavo
