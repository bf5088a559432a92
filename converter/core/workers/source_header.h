// What a source's first bytes declare about its picture, read before the source is handed out: the
// size its JPEG frame header gives and its EXIF orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixavo {

struct SourceHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned orientation = 0;     // EXIF orientation 1 to 8; 0: none
    std::uint64_t file_bytes = 0; // the size of the whole file

    std::uint64_t pixels() const { return std::uint64_t{width} * height; }
};

// The header of the JPEG file `path`, read from the file's first bytes; none when the file cannot
// be opened as a regular file or its markers do not lead to a frame header there.
std::optional<SourceHeader> read_source_header(const std::string& path);

} // namespace pixavo
