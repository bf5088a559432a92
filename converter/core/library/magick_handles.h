// Thin owners of ImageMagick's core objects, so that every object is released on every path.
#pragma once

#include <magick/MagickCore.h>

#include <memory>
#include <string>

namespace pixavo::magick {

struct ImageInfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ExceptionDeleter {
    void operator()(ExceptionInfo* exception) const { DestroyExceptionInfo(exception); }
};

// Image settings, holding the library's defaults when made.
using ImageInfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;
inline ImageInfoPtr make_image_info() {
    return ImageInfoPtr(AcquireImageInfo());
}

// An exception record.
using ExceptionPtr = std::unique_ptr<ExceptionInfo, ExceptionDeleter>;
inline ExceptionPtr make_exception() {
    return ExceptionPtr(AcquireExceptionInfo());
}

// A list of images linked through their previous and next links; owns every image in it.
class ImageList {
public:
    ImageList() = default;
    explicit ImageList(Image* images) : images_(images) {}
    ImageList(ImageList&& other) noexcept : images_(other.release()) {}
    ImageList& operator=(ImageList&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    ~ImageList() { reset(); }

    bool empty() const { return images_ == nullptr; }
    Image* first() const { return images_ ? GetFirstImageInList(images_) : nullptr; }
    std::size_t size() const { return images_ ? GetImageListLength(images_) : 0; }

    // Links every image of `more` after the last image of this list.
    void append(ImageList more) {
        if (more.empty()) {
            return;
        }
        if (images_ == nullptr) {
            images_ = more.release();
        } else {
            AppendImageToList(&images_, more.release());
        }
    }

    // For library calls that may replace the list (MogrifyImages): the address of the head.
    Image** address() { return &images_; }

    Image* release() {
        Image* images = images_ ? GetFirstImageInList(images_) : nullptr;
        images_ = nullptr;
        return images;
    }
    void reset(Image* images = nullptr) {
        if (images_ != nullptr) {
            DestroyImageList(GetFirstImageInList(images_));
        }
        images_ = images;
    }

private:
    Image* images_ = nullptr;
};

// Copies a text into one of the library's fixed-size text fields.
template <std::size_t N> void set_text(char (&field)[N], const std::string& text) {
    CopyMagickString(field, text.c_str(), N);
}

// The first error an exception record holds, or null. The record's own reason is that of its most
// severe entry, which is mostly a consequence of the first error: a writer that got no pixels from
// an exhausted pixel cache reports, more severely, that it wrote none.
inline const ExceptionInfo* first_error_of(const ExceptionInfo* exception) {
    if (exception == nullptr || exception->exceptions == nullptr) {
        return nullptr;
    }
    auto* entries = static_cast<LinkedListInfo*>(exception->exceptions);
    const std::size_t count = GetNumberOfElementsInLinkedList(entries);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* entry = static_cast<const ExceptionInfo*>(GetValueFromLinkedList(entries, i));
        if (entry != nullptr && entry->severity >= ErrorException && entry->reason != nullptr) {
            return entry;
        }
    }
    return nullptr;
}

// The library's message in an exception record: its reason, then its description in quotes; of
// several errors, the first.
inline std::string message_of(const ExceptionInfo* exception) {
    if (const ExceptionInfo* first = first_error_of(exception)) {
        exception = first;
    }
    if (exception == nullptr || exception->reason == nullptr) {
        return {};
    }
    std::string message = exception->reason;
    if (exception->description != nullptr && exception->description[0] != '\0') {
        message += " `";
        message += exception->description;
        message += "'";
    }
    return message;
}

} // namespace pixavo::magick
