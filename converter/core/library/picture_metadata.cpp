#include "library/picture_metadata.h"

#include <utility>

namespace pixavo {

namespace {

bool stands_upright(const Image& image) {
    return image.orientation == UndefinedOrientation || image.orientation == TopLeftOrientation;
}

// The picture turned upright, with its orientation recorded as top-left; nullptr when the library
// could not make it.
Image* upright_copy(const Image* image) {
    const auto exception = magick::make_exception();
    Image* turned = AutoOrientImage(image, image->orientation, exception.get());
    if (turned == nullptr) {
        return nullptr;
    }
    turned->orientation = TopLeftOrientation;
    // The EXIF data keeps the orientation the camera wrote; writers copy that data as it is.
    SetImageProperty(turned, "exif:Orientation", "1");
    SyncImageProfiles(turned);
    return turned;
}

} // namespace

void turn_upright(magick::ImageList& images) {
    Image* rest = images.release();
    magick::ImageList result;
    while (rest != nullptr) {
        Image* image = RemoveFirstImageFromList(&rest);
        if (!stands_upright(*image)) {
            if (Image* turned = upright_copy(image)) {
                DestroyImage(image);
                image = turned;
            }
        }
        result.append(magick::ImageList(image));
    }
    images = std::move(result);
}

} // namespace pixavo
