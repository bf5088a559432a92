#include "placing/output_writer.h"

#include "library/fast_deflate.h"

#include "file_io.h"
#include "path_rules.h"
#include "placing/file_placement.h"
#include "placing/temporary_files.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <vector>

namespace pixavo {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool plain_name(std::string_view text) {
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) {
            return false;
        }
    }
    return !text.empty();
}

// A failure in the library's style, "<what> `path': <the system's reason>", keeping the number.
tl::unexpected<Error> system_failure(const char* what, const std::string& path, int error) {
    return fail(failure_message(what, path, error), error);
}

// Why an output is not placed once its conversion has been asked to stop.
tl::unexpected<Error> stopped(const std::string& path) {
    return system_failure("unable to write image", path, ECANCELED);
}

// Why the hidden file or folder beside `target` could not be made.
tl::unexpected<Error> not_opened(const OutputTarget& target, int error) {
    return system_failure("unable to open image", target.path,
                          target.folder_error != 0 ? target.folder_error : error);
}

// Writes through one hidden temporary file opened by us, then places it. `fill` writes the output
// into the stream, finishes the stream and says why it failed.
template <typename Fill>
Result<std::string> write_through_temporary(const OutputTarget& target, const PlaceOptions& placing,
                                            const std::stop_token& stop, Fill fill) {
    const std::string folder = folder_of(target.path);
    TemporaryFile temp;
    if (const Result<> created = temp.create(folder); !created) {
        return not_opened(target, created.error().code);
    }
    OutputStream stream(temp.fd());
    if (!stream.opened()) {
        return system_failure("unable to write image", target.path, stream.opened().error().code);
    }
    if (Result<> filled = fill(stream); !filled) {
        return fail(std::move(filled.error()));
    }

    if (stop.stop_requested()) {
        return stopped(target.path); // the temporary file goes with `temp`
    }
    return place_file(temp, target.path, placing);
}

// The library only sees the stream.
Result<std::string> write_single_file(ImageInfo* info, magick::ImageList& images,
                                      const OutputTarget& target, const PlaceOptions& placing,
                                      const std::stop_token& stop) {
    return write_through_temporary(target, placing, stop, [&](OutputStream& stream) -> Result<> {
        info->file = stream.file();
        const std::string name =
            target.writer.empty() ? target.path : target.writer + ":" + target.path;
        const bool written = write_images(info, images, name);
        info->file = nullptr;
        const Result<> finished = stream.finish();
        if (!written || !finished) {
            return fail(write_failure(images, target.path, finished));
        }
        return {};
    });
}

// Names the entries of a folder.
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Writers that make several files of their own (the Y, U and V planes of a partitioned picture)
// write into a hidden temporary folder, reached through a descriptor name so that the library
// interprets nothing of the user's folder names; each file is then renamed into place.
Result<std::string> write_several_files(ImageInfo* info, magick::ImageList& images,
                                        const OutputTarget& target, const PlaceOptions& placing,
                                        const std::stop_token& stop) {
    const std::string folder = folder_of(target.path);
    TemporaryFolder temp;
    if (const Result<> created = temp.create(folder); !created) {
        return not_opened(target, created.error().code);
    }
    const PathParts parts = split_path(target.path);
    const std::string extension =
        plain_name(parts.extension.substr(parts.extension.empty() ? 0 : 1)) ? parts.extension
                                                                            : std::string();
    const std::string placeholder =
        "/proc/self/fd/" + std::to_string(temp.fd()) + "/out" + extension;
    // The planes writer reports failure even when it has written every plane; what counts is that
    // files were made and that no error was raised.
    write_images(info, images,
                 target.writer.empty() ? placeholder : target.writer + ":" + placeholder);
    const std::vector<std::string> written = entries_of(temp.path());
    if (written.empty() || !library_message(images).empty()) {
        return fail(write_failure(images, target.path, {}));
    }

    // Every file "out<suffix>" becomes "<base><suffix>" beside the output path. The base is the
    // first free one for which none of these names is taken (or, where outputs may be replaced,
    // none leads to the protected file); each file then takes exactly its name.
    auto final_name = [&](const std::string& chosen_base, const std::string& name) {
        return chosen_base + name.substr(3);
    };
    const std::string base =
        first_free_name(parts.folder + parts.base, [&](const std::string& candidate) {
            for (const auto& name : written) {
                const std::string path = final_name(candidate, name);
                const bool protected_file = placing.protects(path);
                if (protected_file || (!placing.replace && entry_identity_of(path))) {
                    return true;
                }
            }
            return false;
        });
    PlaceOptions each = placing;
    each.exact_name = !placing.replace;
    // The files appear together or not at all: once the first is placed, so are the others.
    if (stop.stop_requested()) {
        return stopped(target.path);
    }
    std::string first_placed;
    for (const auto& name : written) {
        TemporaryFile file;
        if (const Result<> adopted = file.adopt(temp.path() + "/" + name); !adopted) {
            return system_failure("unable to write image", final_name(base, name),
                                  adopted.error().code);
        }
        Result<std::string> placed = place_file(file, final_name(base, name), each);
        if (!placed) {
            return placed;
        }
        if (first_placed.empty()) {
            first_placed = std::move(*placed);
        }
    }
    temp.remove();
    return first_placed;
}

} // namespace

std::string library_message(const magick::ImageList& images) {
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        if (image->exception.severity >= ErrorException) {
            return magick::message_of(&image->exception);
        }
    }
    return {};
}

Result<> library_writes(const magick::ImageList& images) {
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        errno = 0;
        // Sets errno to the reason the library kept for its first failed write, if any.
        if (GetBlobError(image) != 0 && errno != 0) {
            return fail_with_code(errno);
        }
    }
    return {};
}

Error write_failure(const magick::ImageList& images, const std::string& path,
                    const Result<>& stream) {
    // A write the system refused is what failed, whatever the writer made of it afterwards (a
    // seek back over data that never reached the file, say). A write that failed inside the
    // library is kept by the library; one that failed as the stream's buffer went out is the
    // stream's.
    const auto refused = [&path](int error) {
        return Error{failure_message("unable to write image", path, error), error};
    };
    if (const Result<> library = library_writes(images); !library) {
        return refused(library.error().code);
    }
    if (!stream) {
        return refused(stream.error().code);
    }
    std::string message = library_message(images);
    return message.empty() ? refused(EIO) : Error{std::move(message)};
}

namespace {

// Whether libdeflate's buffers for the largest picture of `images` fit in the library's memory
// limit.
bool libdeflate_fits(const magick::ImageList& images) {
    const auto limit = static_cast<std::uint64_t>(GetMagickResourceLimit(MemoryResource));
    for (const Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        if (!fast_deflate_can_hold(image->columns, image->rows, limit)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool write_images(ImageInfo* info, magick::ImageList& images, const std::string& name) {
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, name);
    std::size_t scene = 0;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        magick::set_text(image->filename, name);
        image->scene = scene++;
    }
    SetImageInfo(info, 1, exception.get());
    // PNG files are compressed by libdeflate, at the same level, when its buffers fit.
    std::optional<FastDeflate> fast;
    if (std::strncmp(info->magick, "PNG", 3) == 0 && libdeflate_fits(images)) {
        fast.emplace();
    }
    bool ok = true;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        ok = WriteImage(info, image) != MagickFalse && image->exception.severity < ErrorException &&
             ok;
        if (info->adjoin != MagickFalse) {
            break;
        }
    }
    return ok;
}

// The file under an output stream, and the reason of its first failed write. The stream's
// functions work on it; it outlives the stream.
struct OutputStream::State {
    UniqueFd fd;
    int write_error = 0;

    static ssize_t read(void* cookie, char* data, std::size_t size) {
        auto* state = static_cast<State*>(cookie);
        for (;;) {
            const ssize_t n = ::read(state->fd.get(), data, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto* state = static_cast<State*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(state->fd.get(), data + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (state->write_error == 0) {
                    state->write_error = n < 0 ? errno : EIO;
                }
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(done); // short: the stream sees an error
    }

    static int seek(void* cookie, off64_t* offset, int whence) {
        const off64_t at = ::lseek64(static_cast<State*>(cookie)->fd.get(), *offset, whence);
        if (at < 0) {
            return -1;
        }
        *offset = at;
        return 0;
    }

    static int close(void*) { return 0; } // the descriptor goes with the state
};

OutputStream::OutputStream(int fd) : state_(std::make_unique<State>()) {
    state_->fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!state_->fd) {
        opened_ = fail_with_code(errno);
        return;
    }
    const cookie_io_functions_t functions{&State::read, &State::write, &State::seek, &State::close};
    file_ = ::fopencookie(state_.get(), "w+b", functions);
    if (file_ == nullptr) {
        opened_ = fail_with_code(errno);
        return;
    }
    // Locking each byte's write made a page of run-length PDF cost twice the time of its encoding.
    __fsetlocking(file_, FSETLOCKING_BYCALLER);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

OutputStream::~OutputStream() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

Result<> OutputStream::finish() {
    if (file_ == nullptr) {
        return fail_with_code(EBADF);
    }
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (state_->write_error != 0) {
        return fail_with_code(state_->write_error);
    }
    if (!flushed || !closed) {
        return fail_with_code(EIO);
    }
    return {};
}

OutputTarget target_for_destination(const std::string& path) {
    // The library would pick the writer by the extension; naming it keeps any other text of the
    // path (a "png:" in a file name, say) from being taken for a prefix.
    const std::string extension = split_path(path).extension;
    const std::string writer = extension.size() > 1 && plain_name(extension.substr(1))
                                   ? upper(extension.substr(1))
                                   : std::string();
    return {writer, path};
}

Result<std::string> write_output_stream(const StreamFill& fill, const OutputTarget& target,
                                        const PlaceOptions& placing, const std::stop_token& stop) {
    return write_through_temporary(target, placing, stop, [&](OutputStream& stream) {
        return fill_output_stream(fill, stream, target.path);
    });
}

Result<> fill_output_stream(const StreamFill& fill, OutputStream& stream, const std::string& path) {
    errno = 0;
    Result<> filled = fill(stream.file());
    if (const Result<> finished = stream.finish(); !finished) {
        return system_failure("unable to write image", path, finished.error().code);
    }
    if (!filled && filled.error().message.empty()) {
        return system_failure("unable to write image", path, EIO);
    }
    return filled;
}

Result<std::string> write_output(ImageInfo* info, magick::ImageList& images,
                                 const OutputTarget& target, const PlaceOptions& placing,
                                 const std::stop_token& stop) {
    if (info->interlace == PartitionInterlace) {
        return write_several_files(info, images, target, placing, stop);
    }
    return write_single_file(info, images, target, placing, stop);
}

} // namespace pixavo
