#include "placing/file_placement.h"

#include "file_io.h"
#include "path_rules.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace fs = std::filesystem;

namespace {

std::optional<FileIdentity> identity_from(int status, const struct stat& info) {
    if (status != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0; // a dangling link takes a name as well
}

// Renames `from` to `to` unless a file of that name exists; else the error number.
Result<> rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return fail_with_code(errno);
    }
    // A file system without the no-replace rename: a new link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return fail_with_code(errno);
    }
    ::unlink(from.c_str());
    return {};
}

Result<> rename_replacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail_with_code(errno);
    }
    return {};
}

// Gives `temp` the name `to`, replacing a file of that name only when `replacing`. An unnamed file
// that may replace is first linked under a hidden name and renamed from there, since a new link
// never replaces. Else the error number.
Result<> give_name(TemporaryFile& temp, const std::string& to, bool replacing) {
    if (!temp.named()) {
        if (!replacing) {
            return temp.link_without_replacing(to);
        }
        if (Result<> hidden = temp.give_hidden_name(folder_of(to)); !hidden) {
            return hidden;
        }
    }
    return replacing ? rename_replacing(temp.path(), to)
                     : rename_without_replacing(temp.path(), to);
}

// The folder of a path without its final '/' ("/" for the root, "." for a bare name).
fs::path folder_of_path(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

tl::unexpected<Error> failure(const std::string& path, int error) {
    return fail("unable to write image `" + path + "': " + std::strerror(error), error);
}

} // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat info {};
    const int status = ::stat(path.c_str(), &info);
    return identity_from(status, info);
}

std::optional<FileIdentity> entry_identity_of(const std::string& path) {
    struct stat info {};
    const int status = ::lstat(path.c_str(), &info);
    return identity_from(status, info);
}

bool PlaceOptions::protects(const std::string& path) const {
    if (protect.empty()) {
        return false;
    }
    const auto file = identity_of(path);
    return file && std::find(protect.begin(), protect.end(), *file) != protect.end();
}

std::string first_free_name(const std::string& path,
                            const std::function<bool(const std::string&)>& taken) {
    if (!taken(path)) {
        return path;
    }
    const PathParts parts = split_path(path);
    const std::string stem = parts.folder + parts.base;
    for (unsigned long number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + parts.extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

fs::path innermost_existing_folder(fs::path folder) {
    std::error_code ignored;
    while (!folder.empty() && !fs::is_directory(folder, ignored) &&
           folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    return folder;
}

void sync_made_folders(fs::path folder, const fs::path& made_below) {
    for (;; folder = folder.parent_path()) {
        sync_folder(folder);
        if (made_below.empty() || folder == made_below || folder.empty() ||
            folder == folder.parent_path()) {
            break;
        }
    }
}

Result<std::string> place_file(TemporaryFile& temp, const std::string& destination,
                               const PlaceOptions& options) {
    if (!options.flush_now) {
        // Its data starts on its way to the disk now; the job's end waits for it.
        ::sync_file_range(temp.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    } else if (::fsync(temp.fd()) != 0) {
        return failure(destination, errno);
    }
    const auto is_protected = [&options](const std::string& path) {
        return options.protects(path);
    };
    // Names found taken by a failed rename are skipped even if they look free again.
    std::set<std::string> refused;
    const auto taken = [&](const std::string& path) {
        return refused.contains(path) || is_protected(path) ||
               (!options.replace && entry_exists(path));
    };

    std::string name;
    for (;;) {
        if (options.exact_name) {
            name = destination;
            if (is_protected(name)) {
                return failure(name, EEXIST);
            }
        } else {
            name = first_free_name(destination, taken);
        }
        // Only the destination itself may be replaced; a free name is taken only while free.
        const bool replacing = options.replace && name == destination;
        const Result<> named = give_name(temp, name, replacing);
        if (named) {
            break;
        }
        if (named.error().code != EEXIST || options.exact_name) {
            return failure(name, named.error().code);
        }
        refused.insert(name);
    }
    temp.keep();

    // The new name, and every folder made for it, must be on disk before anything relies on it
    // (a moved source is deleted next).
    if (options.flush_now) {
        sync_made_folders(folder_of_path(name), options.made_below);
    }
    return name;
}

Result<std::string> place_new_file(TemporaryFile& temp, const std::string& destination,
                                   const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return failure(destination, ECANCELED);
    }
    return place_file(temp, destination, PlaceOptions{});
}

} // namespace pixavo
