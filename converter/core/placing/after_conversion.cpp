#include "after_conversion.h"

#include "file_io.h"
#include "output_naming.h"
#include "path_rules.h"
#include "temporary_files.h"
#include "termination.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

namespace fs = std::filesystem;

// The folder a source's own folder is reproduced as: the folder part without its final '/', from
// its last '/' on ("/photos/2006/" gives "/2006"); a folder part left without any '/' is taken as
// it stands.
std::string own_folder(const std::string& folder) {
    std::string_view shortened = folder;
    if (!shortened.empty() && shortened.back() == '/') {
        shortened.remove_suffix(1);
    }
    const auto slash = shortened.rfind('/');
    return std::string(slash == std::string_view::npos ? shortened : shortened.substr(slash));
}

// Copies the data of `from` into `to`, then gives `to` the permission bits, owner and times of
// `from` and makes it durable.
bool copy_contents(int from, const struct stat& info, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        if (!write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return false;
        }
    }
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
        // A file moved on behalf of its owner (by root, say) stays in that owner's hands. Done
        // before the mode, since a change of owner clears the set-id bits.
        [[maybe_unused]] const int ignored = ::fchown(to, info.st_uid, info.st_gid);
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return ::fchmod(to, info.st_mode & 07777) == 0 && ::futimens(to, times) == 0 &&
           ::fsync(to) == 0;
}

// Gives the file `from` the name `to` unless a file of that name exists. Returns 0 or the error.
int rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a new link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

bool path_taken(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0; // a dangling link takes a name as well
}

// The innermost folder of `folder` (itself included) that exists now.
fs::path existing_ancestor(fs::path folder) {
    std::error_code ignored;
    while (!folder.empty() && !fs::is_directory(folder, ignored) &&
           folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    return folder;
}

// Copies `source` to `destination` (or the first free name after it) through a temporary file in
// the destination folder. Returns the path the copy got, or no value when it failed; a failed copy
// leaves nothing behind.
std::optional<std::string> copy_to_free_name(const std::string& source,
                                             const std::string& destination) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }

    const fs::path folder = fs::path(destination).parent_path();
    const fs::path existed = existing_ancestor(folder);
    create_parent_folders(destination);

    TemporaryFile temp;
    if (!temp.create(folder.string(), file_name_of(destination)) ||
        !copy_contents(in.get(), info, temp.fd())) {
        return std::nullopt;
    }
    temp.close();

    // Names found taken by a failed rename are skipped even if they look free again.
    std::set<std::string> refused;
    const auto taken = [&refused](const std::string& path) {
        return refused.contains(path) || path_taken(path);
    };
    for (;;) {
        std::string name = first_free_name(destination, taken);
        const int error = rename_without_replacing(temp.path(), name);
        if (error == 0) {
            temp.keep();
            // The new name, and every folder made for it, must survive a crash before the source
            // is deleted.
            for (fs::path synced = folder;; synced = synced.parent_path()) {
                sync_folder(synced);
                if (synced == existed || synced.empty() || synced == synced.parent_path()) {
                    break;
                }
            }
            return name;
        }
        if (error != EEXIST) {
            return std::nullopt;
        }
        refused.insert(std::move(name));
    }
}

} // namespace

std::string move_destination(const JobSettings& settings, const std::string& source) {
    const std::string name(file_name_of(source));
    std::string joined;
    if (!settings.reproduce_path_in_move) {
        joined = settings.move_path + "/" + name;
    } else if (!settings.only_from_root) {
        joined = settings.move_path + "/" + split_path(source).folder + "/" + name;
    } else {
        joined = settings.move_path + "/" + own_folder(split_path(source).folder) + "/" + name;
    }
    return normal_path_form(joined);
}

MoveOutcome move_source(const JobSettings& settings, const std::string& source, JobLog& log,
                        Progress& progress) {
    const std::string destination = move_destination(settings, source);
    // A stop waits for the whole move, so that a source is never left copied but not removed.
    const termination::Step step;
    const std::optional<std::string> moved_to = copy_to_free_name(source, destination);
    if (moved_to) {
        log.write("The file " + shown(source) + " has been moved to " + shown(*moved_to) + "\r\n");
        delete_source(source); // the copy is durable; a source that stays is moved again later
    } else {
        log.write("The file " + shown(source) + " could not be moved to " + shown(destination) +
                  "\r\n");
    }
    log.flush();
    progress.set_bar(95);
    return moved_to ? MoveOutcome::Moved : MoveOutcome::CopyFailed;
}

void delete_source(const std::string& source) {
    ::unlink(source.c_str());
}

void after_conversion(const JobSettings& settings, const std::string& source, JobLog& log,
                      Progress& progress) {
    bool copy_failed = false;
    if (settings.move) {
        copy_failed = move_source(settings, source, log, progress) == MoveOutcome::CopyFailed;
    }
    if (settings.delete_source && !copy_failed) {
        delete_source(source);
    }
}

} // namespace pixavo
