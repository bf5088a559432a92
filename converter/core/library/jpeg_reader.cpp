#include "jpeg_reader.h"

#include "unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace pixavo {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A picture the decoder could not make whole: an error, or damaged data that it papered over
// (a file cut short reads as a picture with a grey bottom).
bool is_damaged(const ExceptionInfo& exception) {
    return exception.severity >= ErrorException || exception.severity == CorruptImageWarning;
}

} // namespace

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

    // The library opens the file through this descriptor's name, which holds nothing it could
    // take for a format prefix, a frame range or a number pattern.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd.get());
    const std::string saved_name = info->filename;
    magick::set_text(info->filename, "JPEG:" + by_descriptor);
    const auto exception = magick::make_exception();
    magick::ImageList images(ReadImage(info, exception.get()));
    magick::set_text(info->filename, saved_name);

    const ExceptionInfo* trouble = is_damaged(*exception) ? exception.get() : nullptr;
    for (Image* image = images.first(); image != nullptr && trouble == nullptr;
         image = GetNextImageInList(image)) {
        if (is_damaged(image->exception)) {
            trouble = &image->exception;
        } else if (image->columns == 0 || image->rows == 0) {
            trouble = exception.get();
        }
    }
    if (images.empty() || trouble != nullptr) {
        result.message = replace_all(magick::message_of(trouble ? trouble : exception.get()),
                                     by_descriptor, path);
        if (result.message.empty()) {
            result.message = "no picture could be read from `" + path + "'";
        }
        return result;
    }
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        magick::set_text(image->filename, path);
        magick::set_text(image->magick_filename, path);
    }
    result.images = std::move(images);
    return result;
}

} // namespace pixavo
