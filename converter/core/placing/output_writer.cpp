#include "output_writer.h"

#include "file_io.h"
#include "output_naming.h"
#include "path_rules.h"
#include "temporary_files.h"
#include "termination.h"
#include "unique_fd.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <vector>

namespace pixavo {

namespace {

constexpr std::array<std::string_view, 9> known_writers = {"BMP", "PS",  "PS2",  "PS3", "EPI",
                                                           "EPS", "EPT", "EPSI", "EPSF"};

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

bool sync_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd && ::fsync(fd.get()) == 0;
}

// Renames `from` to `to`; with `keep_existing` it never replaces a file and fails with EEXIST.
bool place(const std::string& from, const std::string& to, bool keep_existing) {
    return keep_existing
               ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0
               : ::rename(from.c_str(), to.c_str()) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes through one hidden temporary file opened by us; the library only sees the stream.
WriteResult write_single_file(ImageInfo* info, magick::ImageList& images,
                              const OutputTarget& target, bool keep_existing) {
    WriteResult result;
    const std::string folder = folder_of(target.path);
    TemporaryFile temp;
    if (!temp.create(folder)) {
        result.message = failure_message("unable to open image", target.path, errno);
        return result;
    }
    FilePtr stream = open_output_stream(temp.fd());
    bool ok = stream != nullptr;
    if (ok) {
        info->file = stream.get();
        const std::string name =
            target.writer.empty() ? target.path : target.writer + ":" + target.path;
        ok = write_images(info, images, name);
        info->file = nullptr;
        ok = std::fflush(stream.get()) == 0 && std::ferror(stream.get()) == 0 && ok;
        stream.reset();
    }
    if (!ok || ::fsync(temp.fd()) != 0) {
        const int error = errno;
        result.message = library_message(images);
        if (result.message.empty()) {
            result.message =
                failure_message("unable to write image", target.path, error ? error : EIO);
        }
        return result;
    }
    temp.close();

    const termination::Step step; // a stop lets the output be placed and the source finished
    std::string path = target.path;
    for (int attempt = 0;; ++attempt) {
        if (keep_existing) {
            path = first_free_name(target.path, exists);
        }
        if (place(temp.path(), path, keep_existing)) {
            temp.keep();
            break;
        }
        if (!keep_existing || errno != EEXIST || attempt > 100) {
            result.message = failure_message("unable to write image", path, errno);
            return result;
        }
    }
    sync_folder(folder);
    result.ok = true;
    result.path = path;
    return result;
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
WriteResult write_several_files(ImageInfo* info, magick::ImageList& images,
                                const OutputTarget& target, bool keep_existing) {
    WriteResult result;
    const std::string folder = folder_of(target.path);
    TemporaryFolder temp;
    if (!temp.create(folder)) {
        result.message = failure_message("unable to open image", target.path, errno);
        return result;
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
        result.message = library_message(images);
        if (result.message.empty()) {
            result.message = failure_message("unable to write image", target.path, EIO);
        }
        return result;
    }

    // Every file "out<suffix>" becomes "<base><suffix>" beside the output path; with keep_existing
    // the base takes the first free name for which no such file exists.
    std::string base = parts.folder + parts.base;
    auto final_name = [&](const std::string& chosen_base, const std::string& name) {
        return chosen_base + name.substr(3);
    };
    if (keep_existing) {
        const std::string free = first_free_name(base, [&](const std::string& candidate) {
            for (const auto& name : written) {
                if (exists(final_name(candidate, name))) {
                    return true;
                }
            }
            return false;
        });
        base = free;
    }
    const termination::Step step; // the files appear together or not at all
    for (const auto& name : written) {
        const std::string from = temp.path() + "/" + name;
        const std::string to = final_name(base, name);
        if (!sync_file(from) || !place(from, to, keep_existing)) {
            result.message = failure_message("unable to write image", to, errno);
            return result;
        }
        if (result.path.empty()) {
            result.path = to;
        }
    }
    temp.remove();
    sync_folder(folder);
    result.ok = true;
    return result;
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

bool write_images(ImageInfo* info, magick::ImageList& images, const std::string& name) {
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, name);
    std::size_t scene = 0;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        magick::set_text(image->filename, name);
        image->scene = scene++;
    }
    SetImageInfo(info, 1, exception.get());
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

FilePtr open_output_stream(int fd) {
    UniqueFd copy(::dup(fd));
    FilePtr stream(copy ? ::fdopen(copy.get(), "wb") : nullptr);
    if (!stream) {
        return nullptr;
    }
    copy.release();
    // Locking each byte's write made a page of run-length PDF cost twice the time of its encoding.
    __fsetlocking(stream.get(), FSETLOCKING_BYCALLER);
    std::setvbuf(stream.get(), nullptr, _IOFBF, 1 << 20);
    return stream;
}

OutputTarget parse_output_element(const std::string& element) {
    const auto colon = element.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = element.substr(0, colon);
        for (std::string_view writer : known_writers) {
            if (prefix == writer) {
                return {prefix, element.substr(colon + 1)};
            }
        }
    }
    // The library would pick the writer by the extension; naming it keeps any other text of the
    // path (a "png:" in a file name, say) from being taken for a prefix.
    const std::string extension = split_path(element).extension;
    const std::string writer = extension.size() > 1 && plain_name(extension.substr(1))
                                   ? upper(extension.substr(1))
                                   : std::string();
    return {writer, element};
}

WriteResult write_output(ImageInfo* info, magick::ImageList& images, const OutputTarget& target,
                         bool keep_existing) {
    if (info->interlace == PartitionInterlace) {
        return write_several_files(info, images, target, keep_existing);
    }
    return write_single_file(info, images, target, keep_existing);
}

} // namespace pixavo
