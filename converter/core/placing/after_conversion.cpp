#include "after_conversion.h"

#include "file_io.h"
#include "file_placement.h"
#include "path_rules.h"
#include "temporary_files.h"
#include "termination.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// Copies `source` to `destination` (or the first free name after it) through a temporary file in
// the destination folder. Returns the path the copy got, or no value when it failed; a failed copy
// leaves nothing behind.
std::optional<std::string> copy_to_free_name(const std::string& source,
                                             const std::string& destination,
                                             const std::optional<FileIdentity>& original) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }

    const fs::path folder = fs::path(destination).parent_path();
    PlaceOptions placing;
    placing.protect = original;
    const fs::path existed = innermost_existing_folder(folder);
    const FolderCreation made = create_parent_folders(destination);
    if (!made) {
        return std::nullopt;
    }
    // The copy is made and named through the folder that was entered, never by its path again,
    // so that a link swapped in meanwhile cannot send it elsewhere.
    const std::string entered = "/proc/self/fd/" + std::to_string(made.folder.get());

    TemporaryFile temp;
    if (!temp.create(entered, file_name_of(destination)) ||
        !copy_contents(in.get(), info, temp.fd())) {
        return std::nullopt;
    }
    const Result<std::string> placed =
        place_file(temp, entered + "/" + std::string(file_name_of(destination)), placing);
    if (!placed) {
        return std::nullopt;
    }
    // The folders made for the copy must be on disk before the source is deleted.
    if (folder != existed) {
        sync_made_folders(folder.parent_path(), existed);
    }
    return (folder / file_name_of(*placed)).string();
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

SourceIdentity source_identity(const std::string& source) {
    return {entry_identity_of(source), identity_of(source)};
}

MoveOutcome move_source(const JobSettings& settings, const std::string& source,
                        const SourceIdentity& identity, JobLog& log, Progress& progress) {
    const std::string destination = move_destination(settings, source);
    // A stop waits for the whole move, so that a source is never left copied but not removed.
    const termination::Step step;
    MoveOutcome outcome = MoveOutcome::Moved;
    if (identity.content && identity_of(destination) == identity.content) {
        // The destination is the source itself: it is where it should be.
        log.write("The file " + shown(source) + " has been moved to " + shown(destination) +
                  "\r\n");
    } else if (const auto moved_to = copy_to_free_name(source, destination, identity.content)) {
        log.write("The file " + shown(source) + " has been moved to " + shown(*moved_to) + "\r\n");
        // The copy is durable; a source that stays is moved again later.
        delete_source(source, identity, log);
    } else {
        log.write("The file " + shown(source) + " could not be moved to " + shown(destination) +
                  "\r\n");
        outcome = MoveOutcome::CopyFailed;
    }
    log.flush();
    progress.set_bar(95);
    return outcome;
}

void delete_source(const std::string& source, const SourceIdentity& identity, JobLog& log) {
    // Only the file that was converted is removed: a file that has come under its name since
    // (a new picture in a hot folder) stays.
    if (!identity.entry || entry_identity_of(source) != identity.entry) {
        return;
    }
    if (::unlink(source.c_str()) != 0) {
        const int error = errno;
        log.write("The file " + shown(source) + " could not be deleted\r\n");
        log.write("\t" + std::string(std::strerror(error)) + "\r\n");
        log.flush();
    }
}

void after_conversion(const JobSettings& settings, const std::string& source,
                      const SourceIdentity& identity, JobLog& log, Progress& progress) {
    // With both set, the move runs first and the source is removed once: by the move, or not at
    // all when its copy failed.
    if (settings.move) {
        move_source(settings, source, identity, log, progress);
    } else if (settings.delete_source) {
        delete_source(source, identity, log);
    }
}

} // namespace pixavo
