// Reads source pictures through the JPEG decoder only, whatever their name or content, and without
// letting the library interpret anything in the file name.
#pragma once

#include "magick_handles.h"

#include <string>

namespace pixavo {

struct JpegRead {
    magick::ImageList images; // empty when the file could not be read
    std::string message;      // the reason, when it could not
};

// Reads `path` with the image settings `info` (their file name is restored afterwards). A file
// that is missing, not a regular file, not a JPEG, empty, cut short or otherwise damaged so that
// pixels are lost gives no images; a decoder warning that loses nothing (stray bytes between two
// segments) does not keep a picture from being read.
JpegRead read_jpeg(ImageInfo* info, const std::string& path);

} // namespace pixavo
