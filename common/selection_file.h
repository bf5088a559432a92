// The list of files picked in the settings window, handed to the converter.
//
// One section FILES with the keys "0", "1", ... in list order, each holding one full path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pixavo {

inline constexpr std::string_view selection_section = "FILES";

// Whether the file can hold this path: not when it holds a line break.
bool selection_can_hold(std::string_view path);

// Writes the whole list in one atomic replacement. A path holding a line break cannot be stored
// in the file; the list is then refused whole and nothing is written.
bool write_selection_file(const std::filesystem::path& file, const std::vector<std::string>& paths);

// The paths of keys "0", "1", ... up to the first key that is absent or empty.
// No value when the file cannot be opened for reading.
std::optional<std::vector<std::string>> read_selection_file(const std::filesystem::path& file);

} // namespace pixavo
