// Reads source pictures through the JPEG decoder only, whatever their name or content, and without
// letting the library interpret anything in the file name.
#pragma once

#include "library/magick_handles.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace pixavo {

struct JpegRead {
    magick::ImageList images; // empty when the file could not be read
    std::string message;      // the reason, when it could not
};

// Decodes the JPEG file whose whole content is `data` (read by the caller) with the image settings
// `info`, which are left as they were; `path` names the file in messages and in the images. A
// file that is empty, not a JPEG, cut short or otherwise damaged so that pixels are lost gives no
// images; a decoder warning that loses nothing (stray bytes between two segments) does not keep a
// picture from being read. A file whose bytes are too few for the picture it declares is refused
// before it is decoded (see jpeg_frame.h). With the file's status `file`, the images' creation
// and change dates (properties that some writers put in their output) are the file's, as when the
// library reads a file itself; without it they are the moment of the read.
JpegRead read_jpeg(ImageInfo* info, std::string_view data, const std::string& path,
                   const struct stat* file = nullptr);

// Opens `path` without blocking (a regular file only), reads it whole with plain reads (never a
// mapping, so a file cut short or changed meanwhile cannot end the process), then decodes it as
// above. A file that is missing or not a regular file gives no images.
JpegRead read_jpeg(ImageInfo* info, const std::string& path);

} // namespace pixavo
