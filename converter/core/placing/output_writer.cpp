#include "output_writer.h"

#include "fast_deflate.h"

#include "file_io.h"
#include "file_placement.h"
#include "path_rules.h"
#include "temporary_files.h"
#include "termination.h"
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

// Writes through one hidden temporary file opened by us; the library only sees the stream.
WriteResult write_single_file(ImageInfo* info, magick::ImageList& images,
                              const OutputTarget& target, const PlaceOptions& placing) {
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
    if (!ok) {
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
    const Result<std::string> placed = place_file(temp.path(), target.path, placing);
    if (!placed) {
        result.message = placed.error();
        return result;
    }
    temp.keep();
    result.ok = true;
    result.path = *placed;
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
                                const OutputTarget& target, const PlaceOptions& placing) {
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
    const termination::Step step; // the files appear together or not at all
    for (const auto& name : written) {
        const Result<std::string> placed =
            place_file(temp.path() + "/" + name, final_name(base, name), each);
        if (!placed) {
            result.message = placed.error();
            return result;
        }
        if (result.path.empty()) {
            result.path = *placed;
        }
    }
    temp.remove();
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
    // PNG files are compressed by libdeflate, at the same level.
    std::optional<FastDeflate> fast;
    if (std::strncmp(info->magick, "PNG", 3) == 0) {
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

OutputTarget target_for_destination(const std::string& path) {
    // The library would pick the writer by the extension; naming it keeps any other text of the
    // path (a "png:" in a file name, say) from being taken for a prefix.
    const std::string extension = split_path(path).extension;
    const std::string writer = extension.size() > 1 && plain_name(extension.substr(1))
                                   ? upper(extension.substr(1))
                                   : std::string();
    return {writer, path};
}

WriteResult write_output(ImageInfo* info, magick::ImageList& images, const OutputTarget& target,
                         const PlaceOptions& placing) {
    if (info->interlace == PartitionInterlace) {
        return write_several_files(info, images, target, placing);
    }
    return write_single_file(info, images, target, placing);
}

} // namespace pixavo
