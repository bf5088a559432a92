// Written files compared by their bytes, without what records the moment they were written: two
// files written a second apart then compare equal when everything else is the same.
#pragma once

#include "temp_dir.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pixavo::testing {

// `bytes` with the text between each `opening` and the next `closing` after it removed.
inline std::string without_values(std::string bytes, std::string_view opening,
                                  std::string_view closing) {
    for (std::size_t at = bytes.find(opening); at != std::string::npos;
         at = bytes.find(opening, at + opening.size())) {
        const std::size_t start = at + opening.size();
        const std::size_t end = bytes.find(closing, start);
        if (end == std::string::npos) {
            break;
        }
        bytes.erase(start, end - start);
    }
    return bytes;
}

// A PDF document's bytes without the times it was made and the identifier made from them, so two
// documents written a second apart compare equal when everything else is the same.
inline std::string without_dates(const std::string& bytes) {
    std::string kept = without_values(bytes, "/CreationDate (", ")");
    kept = without_values(kept, "/ModDate (", ")");
    return without_values(kept, "/ID [", "]");
}

// A PNG file's bytes without its tIME chunk, which holds the moment the file was written; any other
// file as it is.
inline std::string without_png_time(const std::string& bytes) {
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.rfind(signature, 0) != 0) {
        return bytes;
    }
    std::string kept = signature;
    for (std::size_t at = signature.size(); at + 12 <= bytes.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        const std::size_t length = (std::size_t{byte(0)} << 24) | (std::size_t{byte(1)} << 16) |
                                   (std::size_t{byte(2)} << 8) | std::size_t{byte(3)};
        const std::size_t whole = std::min(bytes.size() - at, length + 12);
        if (bytes.compare(at + 4, 4, "tIME") != 0) {
            kept += bytes.substr(at, whole);
        }
        at += whole;
    }
    return kept;
}

// Any output's bytes without the moment it was written: a PDF document's dates and identifier, a
// PNG file's tIME chunk, a PostScript file's creation date.
inline std::string without_write_times(const std::string& bytes) {
    return without_values(without_dates(without_png_time(bytes)), "%%CreationDate: (", ")");
}

// The bytes of `file`, without the moment it was written.
inline std::string written_bytes(const std::filesystem::path& file) {
    return without_write_times(read_file(file));
}

} // namespace pixavo::testing
