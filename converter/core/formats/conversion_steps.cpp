#include "formats/conversion_steps.h"

#include <wand/MagickWand.h>

#include <utility>
#include <vector>

namespace pixavo {

namespace {

// The library applies the image settings to each image from the settings' option texts, as its
// command-line tools record them; the option loop keeps its results in the settings' fields.
void record_setting_options(ImageInfo* info) {
    if (info->density != nullptr) {
        SetImageOption(info, "density", info->density);
    }
    if (info->interlace != UndefinedInterlace) {
        SetImageOption(info, "interlace",
                       CommandOptionToMnemonic(MagickInterlaceOptions, info->interlace));
    }
    if (info->compression != UndefinedCompression) {
        SetImageOption(info, "compress",
                       CommandOptionToMnemonic(MagickCompressOptions, info->compression));
    }
}

} // namespace

void reset_image_info(ImageInfo* info) {
    magick::ImageInfoPtr fresh = magick::make_image_info();
    std::swap(*info, *fresh);
}

// MogrifyImages leaves the image settings to the operators that use them; SyncImagesSettings gives
// them to every image.
Result<> apply_options(ImageInfo* info, const OptionVector& vector, std::size_t count,
                       magick::ImageList& images) {
    std::vector<const char*> argv;
    argv.reserve(vector.size());
    for (const auto& element : vector) {
        argv.push_back(element.c_str());
    }
    record_setting_options(info);
    const auto exception = magick::make_exception();
    const bool ok = MogrifyImages(info, MagickFalse, static_cast<int>(count), argv.data(),
                                  images.address(), exception.get()) != MagickFalse &&
                    SyncImagesSettings(info, images.first()) != MagickFalse;
    if (!ok) {
        return fail(magick::message_of(exception.get()));
    }
    return {};
}

bool ended_on_option(const std::string& last_examined) {
    return last_examined.size() > 2 && (last_examined[0] == '-' || last_examined[0] == '+');
}

} // namespace pixavo
