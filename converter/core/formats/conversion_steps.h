// Steps that every conversion through the option loop shares.
#pragma once

#include "formats/option_vector.h"
#include "library/magick_handles.h"
#include "result.h"

#include <string>

namespace pixavo {

// Puts the library's defaults back into `info`, dropping whatever it held.
void reset_image_info(ImageInfo* info);

// True when the option loop ended on an option, which is when the options are applied
// (MogrifyImages), as the library's command-line tools do.
bool ended_on_option(const std::string& last_examined);

// Applies the options among the first `count` elements of `vector` to every image, then the image
// settings (resolution, interlacing, compression, quality). On failure, the library's message.
Result<> apply_options(ImageInfo* info, const OptionVector& vector, std::size_t count,
                       magick::ImageList& images);

} // namespace pixavo
