/*
 * Stores a list of paths as INI keys numbered from 0 and rebuilds it by counting up through the
 * same numbers.
 */
#include "selection_file.h"

#include "file_io.h"
#include "profile.h"

namespace pixavo {

bool selection_can_hold(std::string_view path) {
    return storable_value(path);
}

bool write_selection_file(const std::filesystem::path& file,
                          const std::vector<std::string>& paths) {
    // The section line must come first, because append() puts each key into the document's last
    // section.
    IniDocument doc = IniDocument::parse(std::string("[").append(selection_section).append("]\n"));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!doc.append(std::to_string(i), paths[i])) {
            return false;
        }
    }
    return write_profile(file, doc);
}

std::optional<std::vector<std::string>> read_selection_file(const std::filesystem::path& file) {
    const auto text = read_whole_file(file);
    if (!text) {
        return std::nullopt;
    }
    const auto values = IniDocument::parse(*text).section_values(selection_section);
    std::vector<std::string> paths;
    for (std::size_t i = 0;; ++i) {
        const auto found = values.find(std::to_string(i));
        // The loop's only exit: keys "0", "1" and "3" give two paths, whatever order their lines
        // have.
        if (found == values.end() || found->second.empty()) {
            return paths;
        }
        paths.push_back(found->second);
    }
}

} // namespace pixavo
