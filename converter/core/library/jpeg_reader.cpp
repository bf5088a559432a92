#include "library/jpeg_reader.h"

#include "file_io.h"
#include "library/jpeg_frame.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>

namespace pixavo {

namespace {

// The name the library is given for the data it decodes, replaced by the file's path in its
// messages. It holds nothing the library could take for a format prefix, a frame range or a
// number pattern, as a path could.
constexpr std::string_view stand_in = "pixavo-jpeg-source";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The decoder's warnings that lose nothing of the picture: bytes between two segments that belong
// to neither (skipped), and a JFIF version number it does not know. Every other warning tells of
// data it could not decode, such as a file cut short (read as a picture with a grey bottom), a
// damaged segment or a bad code.
bool is_harmless_warning(std::string_view reason) {
    constexpr std::string_view corrupt = "Corrupt JPEG data: ";
    constexpr std::string_view extraneous = " extraneous bytes before marker 0x";
    constexpr std::string_view jfif_revision = "Warning: unknown JFIF revision number ";
    if (reason.starts_with(jfif_revision)) {
        return true;
    }
    if (!reason.starts_with(corrupt)) {
        return false;
    }
    reason.remove_prefix(corrupt.size());
    const std::size_t digits = reason.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string_view::npos &&
           reason.substr(digits).starts_with(extraneous);
}

bool tells_of_damage(const ExceptionInfo& entry) {
    return entry.severity >= ErrorException ||
           (entry.severity == CorruptImageWarning &&
            !is_harmless_warning(entry.reason != nullptr ? entry.reason : ""));
}

// The first report in an exception record of a picture the decoder could not make whole, or
// nullptr. The record keeps every report the decoder made; its own reason is only the first of
// the most severe.
const ExceptionInfo* damage_in(const ExceptionInfo& exception) {
    if (exception.severity < CorruptImageWarning) {
        return nullptr;
    }
    auto* entries = static_cast<LinkedListInfo*>(exception.exceptions);
    if (entries == nullptr) {
        return tells_of_damage(exception) ? &exception : nullptr;
    }
    ResetLinkedListIterator(entries);
    while (const auto* entry =
               static_cast<const ExceptionInfo*>(GetNextValueInLinkedList(entries))) {
        if (tells_of_damage(*entry)) {
            return entry;
        }
    }
    return nullptr;
}

void set_date(Image* image, const char* property, time_t when) {
    char text[MaxTextExtent];
    FormatMagickTime(when, sizeof text, text);
    SetImageProperty(image, property, text);
}

// The library keeps whatever number a file's EXIF block holds for the orientation, also one that
// names none (outside 1-8), which no enumeration value stands for and which writers such as TIFF's
// refuse: such a picture counts as upright.
void keep_orientation_defined(Image* image) {
    std::underlying_type_t<OrientationType> stored{};
    std::memcpy(&stored, &image->orientation, sizeof stored);
    const auto value = static_cast<long long>(stored);
    if (value < UndefinedOrientation || value > LeftBottomOrientation) {
        image->orientation = TopLeftOrientation;
    }
}

// Decodes `data` with `settings`, which name the JPEG decoder and the stand-in file name.
JpegRead decode(const ImageInfo* settings, std::string_view data, const std::string& path,
                const struct stat* file) {
    JpegRead result;
    const auto exception = magick::make_exception();
    magick::ImageList images(BlobToImage(settings, data.data(), data.size(), exception.get()));

    const ExceptionInfo* trouble = damage_in(*exception);
    for (Image* image = images.first(); image != nullptr && trouble == nullptr;
         image = GetNextImageInList(image)) {
        if (const ExceptionInfo* damage = damage_in(image->exception)) {
            trouble = damage;
        } else if (image->columns == 0 || image->rows == 0) {
            trouble = exception.get();
        }
    }
    if (images.empty() || trouble != nullptr) {
        result.message = replace_all(magick::message_of(trouble ? trouble : exception.get()),
                                     std::string(stand_in), path);
        if (result.message.empty()) {
            result.message = "no picture could be read from `" + path + "'";
        }
        return result;
    }
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        keep_orientation_defined(image);
        magick::set_text(image->filename, path);
        magick::set_text(image->magick_filename, path);
        if (file != nullptr) {
            set_date(image, "date:modify", file->st_mtime);
            set_date(image, "date:create", file->st_ctime);
        }
    }
    result.images = std::move(images);
    return result;
}

} // namespace

JpegRead read_jpeg(ImageInfo* info, std::string_view data, const std::string& path,
                   const struct stat* file) {
    JpegRead result;
    if (data.empty()) {
        result.message = "insufficient image data in file `" + path + "'";
        return result;
    }
    const std::optional<JpegFrame> frame = read_jpeg_frame(data);
    if (frame && frame->coded_bytes < fewest_coded_bytes(*frame)) {
        result.message = "declared size " + std::to_string(frame->width) + "x" +
                         std::to_string(frame->height) + " cannot come from " +
                         std::to_string(data.size()) + " bytes `" + path + "'";
        return result;
    }

    // Decoded from memory by the JPEG decoder, named by the format the settings give (a blob's
    // format is guessed from its content only when they name none).
    const magick::ImageInfoPtr settings(CloneImageInfo(info));
    magick::set_text(settings->magick, "JPEG");
    magick::set_text(settings->filename, std::string(stand_in));
    if (frame && !frame->ends) {
        // Data that stops before its end marker draws the decoder's report of a file cut short,
        // so the file cannot be read. That report, and any fault before it, is found as well at
        // the decoder's smallest scale (an eighth of each side), at a small part of the time and
        // memory of the whole picture. Should it find nothing, the whole picture is decoded.
        const magick::ImageInfoPtr smallest(CloneImageInfo(settings.get()));
        SetImageOption(smallest.get(), "jpeg:size", "1x1");
        JpegRead look = decode(smallest.get(), data, path, nullptr);
        if (look.images.empty()) {
            return look;
        }
    }
    return decode(settings.get(), data, path, file);
}

JpegRead read_jpeg(ImageInfo* info, const std::string& path) {
    JpegRead result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        result.message = "unable to open image `" + path + "': " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.message = "unable to open image `" + path + "': not a regular file";
        return result;
    }
    const Result<std::string> data = read_all(fd.get());
    if (!data) {
        result.message = "unable to read image `" + path + "': " + std::strerror(data.error().code);
        return result;
    }
    return read_jpeg(info, *data, path, &st);
}

} // namespace pixavo
