#include "placing/output_naming.h"

#include "output_formats.h"
#include "path_rules.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace pixavo {

namespace {

bool equal_ignoring_case(char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// True when `text` begins with `prefix`, letters compared without regard to case (ASCII only).
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (!equal_ignoring_case(text[i], prefix[i])) {
            return false;
        }
    }
    return true;
}

// The last folder of a folder part, with its leading '/': "/photos/2004/" gives "/2004". A folder
// part without any '/' once its final '/' is dropped (a file in the root folder, or a relative path
// of one level) is kept whole.
std::string last_folder(const std::string& folder) {
    std::string_view shortened = folder;
    if (!shortened.empty() && shortened.back() == '/') {
        shortened.remove_suffix(1);
    }
    const auto slash = shortened.rfind('/');
    return slash == std::string_view::npos ? folder : std::string(shortened.substr(slash));
}

} // namespace

std::string output_extension(int format) {
    const OutputFormat* entry = find_output_format(format);
    return entry != nullptr ? std::string(entry->extension) : std::string();
}

std::optional<int> format_from_extension(const std::string& destination) {
    const std::string extension = split_path(destination).extension;
    if (extension.empty()) {
        return std::nullopt;
    }
    // The table's extensions, in table order, are the lookup entries; each is compared over its own
    // length, so ".tiff" matches ".tif" and ".psd" matches ".ps".
    for (const OutputFormat& entry : output_formats) {
        if (starts_with_ignoring_case(extension, entry.extension)) {
            return entry.number;
        }
    }
    return std::nullopt;
}

std::string folders_below_source(const std::string& source_folder, const std::string& source) {
    namespace fs = std::filesystem;
    if (source_folder.empty()) {
        return {};
    }
    const auto normal = [](const fs::path& path) {
        std::error_code error;
        const fs::path whole = fs::absolute(path, error);
        return (error ? path : whole).lexically_normal();
    };
    fs::path folder = normal(source_folder);
    if (!folder.has_filename()) {
        folder = folder.parent_path(); // "/trip/" is "/trip"
    }
    const fs::path below = normal(source).parent_path().lexically_relative(folder);
    if (below.empty() || below == "." || *below.begin() == "..") {
        return {};
    }
    return below.generic_string();
}

std::string output_path(const OutputFormat& format, const JobSettings& settings,
                        const std::string& target, const std::string& source) {
    const PathParts parts = split_path(source);
    const std::string name = parts.base + std::string(format.extension);
    std::string joined;
    if (!settings.reproduce_path) {
        joined = target + "/" + name;
    } else if (settings.reproduce_path_from_source) {
        joined = target + "/" + folders_below_source(settings.source, source) + "/" + name;
    } else if (!settings.reproduce_path_from_root) {
        joined = target + "/" + parts.folder + "/" + name;
    } else {
        joined = target + "/" + last_folder(parts.folder) + "/" + name;
    }
    return normal_path_form(joined);
}

} // namespace pixavo
