// Writes a conversion's images so that no partial output is ever visible under its final name:
// the library writes into a hidden temporary file beside the output, which is made durable and
// then renamed into place. A failed write leaves nothing behind.
#pragma once

#include "file_placement.h"
#include "magick_handles.h"

#include <cstdio>
#include <memory>
#include <string>

namespace pixavo {

// What to write: the writer the library is asked for and the output path.
struct OutputTarget {
    std::string writer; // "BMP", "PS2" ...; empty when the library should go by the extension
    std::string path;
};

// A destination named by its path alone: the writer of its extension.
OutputTarget target_for_destination(const std::string& path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A stream for the library to write an output into, on a duplicate of `fd`: fully buffered in
// large blocks and without per-call locking, since the library writes many outputs a byte at a
// time and only the writing thread uses the stream. Null when it cannot be made.
FilePtr open_output_stream(int fd);

// Names every image after `name` (writer prefix included), numbers their scenes and asks the
// library to write them in list order, only the first when the adjoin flag of `info` is on; into
// `info->file` when that is set. True when the library reports success.
bool write_images(ImageInfo* info, magick::ImageList& images, const std::string& name);

// The library's message about a failed write, from the images; empty when there is none.
std::string library_message(const magick::ImageList& images);

struct WriteResult {
    bool ok = false;
    std::string path;    // where the output went (a free name when the first was taken)
    std::string message; // why it failed
};

// Names every image after the output and numbers their scenes, then writes them in list order
// with `info` (only the first when its adjoin flag is on), and places the output as `placing`
// says.
WriteResult write_output(ImageInfo* info, magick::ImageList& images, const OutputTarget& target,
                         const PlaceOptions& placing);

} // namespace pixavo
