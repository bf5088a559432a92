#include "library/picture_metadata.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // The canvas is the picture, as the source's was: not every turn of the library swaps it
    // (a transposed picture keeps its old one), and writers such as PDF's size the page by it.
    if (turned->page.width != 0 || turned->page.height != 0) {
        turned->page.width = turned->columns;
        turned->page.height = turned->rows;
        turned->page.x = 0;
        turned->page.y = 0;
    }
    // The EXIF data keeps the orientation the camera wrote; writers copy that data as it is.
    SetImageProperty(turned, "exif:Orientation", "1");
    SyncImageProfiles(turned);
    return turned;
}

bool is_colour_profile(std::string_view name) {
    return name == "icc" || name == "icm";
}

// The properties that tell of the file rather than the photo: the file's dates and how its JPEG
// data was coded. Every other property of a source was read from its EXIF, XMP (under the names
// of any of its name spaces), IPTC or comment blocks.
bool tells_of_the_file(std::string_view name) {
    constexpr std::array<std::string_view, 2> prefixes{"date:", "jpeg:"};
    for (const std::string_view prefix : prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

void remove_private_data(Image* image) {
    std::vector<std::string> profiles;
    ResetImageProfileIterator(image);
    while (const char* name = GetNextImageProfile(image)) {
        if (!is_colour_profile(name)) {
            profiles.emplace_back(name);
        }
    }
    for (const std::string& name : profiles) {
        DeleteImageProfile(image, name.c_str());
    }
    std::vector<std::string> properties;
    ResetImagePropertyIterator(image);
    while (const char* name = GetNextImageProperty(image)) {
        if (!tells_of_the_file(name)) {
            properties.emplace_back(name);
        }
    }
    for (const std::string& name : properties) {
        DeleteImageProperty(image, name.c_str());
    }
}

} // namespace

void remove_private_data(magick::ImageList& images) {
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        remove_private_data(image);
    }
}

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
