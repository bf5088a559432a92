#include "placing/after_conversion.h"

#include "file_io.h"
#include "path_rules.h"
#include "placing/file_placement.h"
#include "placing/output_naming.h"
#include "placing/temporary_files.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdint>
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

// Copies exactly the bytes `source` held when it was opened into `to`, then gives `to` the source's
// permission bits (never set-id or sticky bits), owner and times and makes it durable. False when
// the copy failed; `changed` tells a source that changed while it was copied.
bool copy_contents(const OpenSource& source, int to, bool& changed) {
    char buffer[65536];
    std::uint64_t offset = 0;
    for (;;) {
        const Result<std::size_t> n =
            read_at(source.fd(), reinterpret_cast<unsigned char*>(buffer), sizeof buffer, offset);
        if (!n) {
            return false;
        }
        if (*n == 0) {
            break;
        }
        if (!write_all(to, std::string_view(buffer, *n))) {
            return false;
        }
        offset += *n;
    }
    struct stat info {};
    if (::fstat(source.fd(), &info) != 0) {
        return false;
    }
    if (!source.unchanged() || offset != static_cast<std::uint64_t>(source.state().size)) {
        changed = true;
        return false;
    }
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
        // A file moved on behalf of its owner (by root, say) stays in that owner's hands.
        [[maybe_unused]] const int ignored = ::fchown(to, info.st_uid, info.st_gid);
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return ::fchmod(to, info.st_mode & 0777) == 0 && ::futimens(to, times) == 0 && ::fsync(to) == 0;
}

// A copy made by a move, placed at its final name.
struct PlacedCopy {
    std::string path;  // as the log shows it
    UniqueFd folder;   // the folder it was placed in
    std::string name;  // its name there
    FileIdentity file; // the copy itself
    FileStamp stamp;   // and as it was made
    bool made = true;  // by this move, not found finished from an earlier one
};

// True when the open file `other` holds exactly the bytes that `source` held when it was opened.
bool same_bytes(const OpenSource& source, int other) {
    unsigned char mine[65536];
    unsigned char theirs[sizeof mine];
    for (std::uint64_t offset = 0;;) {
        const Result<std::size_t> n = read_at(source.fd(), mine, sizeof mine, offset);
        const Result<std::size_t> m = read_at(other, theirs, sizeof theirs, offset);
        if (!n || !m || *n != *m || std::memcmp(mine, theirs, *n) != 0) {
            return false;
        }
        if (*n == 0) {
            return source.unchanged();
        }
        offset += *n;
    }
}

// The copy that an earlier move of `source` finished at `name` in `folder` before it was ended
// ahead of the source's removal: a regular file (not a link, with no other name) of the running
// user's own, of the source's size and with exactly its bytes. It is made durable before it is
// taken. Anything else there is not a copy of this source, and is left alone.
std::optional<FileStamp> finished_copy(const OpenSource& source, int folder,
                                       const std::string& name) {
    struct stat entry {};
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(entry.st_mode) || entry.st_uid != ::geteuid() || entry.st_nlink != 1 ||
        entry.st_size != source.state().size) {
        return std::nullopt;
    }
    const UniqueFd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || info.st_dev != entry.st_dev ||
        info.st_ino != entry.st_ino || !same_bytes(source, file.get()) ||
        ::fsync(file.get()) != 0) {
        return std::nullopt;
    }
    const auto stamp = stamp_of_open(file.get());
    if (!stamp || stamp->size != source.state().size) {
        return std::nullopt;
    }
    return stamp->without_change_time();
}

// Copies `source` to `destination` (or the first free name after it), below the move folder
// `top`, through a temporary file in the destination folder; a finished copy of the source that
// an ended move left at `destination` itself is taken as it is. No value when it failed; a failed
// copy leaves nothing behind. `foreign` names a folder of another user that was not used.
std::optional<PlacedCopy> copy_to_free_name(const OpenSource& source, const std::string& top,
                                            const std::string& destination, bool& changed,
                                            std::string& foreign, StaleTemporaries* stale) {
    const fs::path folder = fs::path(destination).parent_path();
    PlaceOptions placing;
    placing.protect = {source.state().file()};
    const fs::path existed = innermost_existing_folder(folder);
    // The copy is the only one once the source is gone: no other user may be able to remove it.
    FolderCreation made = create_owned_parent_folders(top, destination);
    if (!made) {
        foreign = made.foreign_folder;
        return std::nullopt;
    }
    if (stale != nullptr) {
        stale->remove_once(folder.string());
    }
    // The copy is made and named through the folder that was entered, never by its path again,
    // so that a link swapped in meanwhile cannot send it elsewhere.
    const std::string entered = "/proc/self/fd/" + std::to_string(made.folder.get());
    const std::string wanted(file_name_of(destination));
    if (const auto earlier = finished_copy(source, made.folder.get(), wanted)) {
        return PlacedCopy{(folder / wanted).string(),
                          std::move(made.folder),
                          wanted,
                          earlier->file,
                          *earlier,
                          false};
    }

    TemporaryFile temp;
    if (!temp.create(entered, file_name_of(destination)) ||
        !copy_contents(source, temp.fd(), changed)) {
        return std::nullopt;
    }
    const auto made_copy = stamp_of_open(temp.fd());
    if (!made_copy) {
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
    const std::string name(file_name_of(*placed));
    return PlacedCopy{(folder / name).string(), std::move(made.folder), name, made_copy->file,
                      made_copy->without_change_time()};
}

// Removes a copy this move made again, while its name still leads to it; one that an earlier
// move left stays.
void remove_copy(const PlacedCopy& copy) {
    if (!copy.made) {
        return;
    }
    struct stat info {};
    if (::fstatat(copy.folder.get(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        FileIdentity{info.st_dev, info.st_ino} == copy.file) {
        ::unlinkat(copy.folder.get(), copy.name.c_str(), 0);
        ::fsync(copy.folder.get());
    }
}

void write_kept(JobLog& log, const std::string& source) {
    log.write("The file " + shown(source) + " changed during its conversion and was kept\r\n");
}

// The line of a move that did not take place, and its reason on a line of its own when there is
// one (`error`).
void write_unmoved(JobLog& log, const std::string& source, const std::string& destination,
                   int error = 0) {
    log.write("The file " + shown(source) + " could not be moved to " + shown(destination) +
              "\r\n");
    if (error != 0) {
        log.write(std::string("\t").append(std::strerror(error)).append("\r\n"));
    }
}

void write_undeleted(JobLog& log, const std::string& source, int error) {
    log.write(std::string("The file ").append(shown(source)).append(" could not be deleted\r\n"));
    log.write(std::string("\t").append(std::strerror(error)).append("\r\n"));
}

// Removes the source; false when it stays. Its lines are written but not flushed.
bool remove_source(const OpenSource& source, JobLog& log) {
    const Result<> removed = source.remove();
    if (!removed && removed.error().code == ESTALE) {
        write_kept(log, source.path());
    } else if (!removed) {
        write_undeleted(log, source.path(), removed.error().code);
    }
    return removed.has_value();
}

// Writes the line and makes sure it is in the log file; false once the log cannot be written.
bool logged(JobLog& log, std::string_view line) {
    log.write(line);
    return log.flush();
}

} // namespace

std::string move_destination(const JobSettings& settings, const std::string& source) {
    const std::string name(file_name_of(source));
    std::string joined;
    if (!settings.reproduce_path_in_move) {
        joined = settings.move_path + "/" + name;
    } else if (settings.only_from_source) {
        joined =
            settings.move_path + "/" + folders_below_source(settings.source, source) + "/" + name;
    } else if (!settings.only_from_root) {
        joined = settings.move_path + "/" + split_path(source).folder + "/" + name;
    } else {
        joined = settings.move_path + "/" + own_folder(split_path(source).folder) + "/" + name;
    }
    return normal_path_form(joined);
}

MoveOutcome move_source(const JobSettings& settings, const OpenSource& source, JobLog& log,
                        Progress& progress, WrittenFiles* written, StaleTemporaries* stale) {
    const std::string& path = source.path();
    const std::string destination = move_destination(settings, path);
    MoveOutcome outcome = MoveOutcome::Moved;
    bool changed = false;
    std::string foreign;
    if (identity_of(destination) == source.state().file()) {
        // The destination is the source itself: it is where it should be.
        log.write("The file " + shown(path) + " has been moved to " + shown(destination) + "\r\n");
    } else if (const Result<> removable = source.removable(); !removable) {
        // A source that would stay is not copied: the move would leave it twice.
        write_unmoved(log, path, destination, removable.error().code);
        outcome = MoveOutcome::Kept;
    } else if (const auto copy = copy_to_free_name(source, settings.move_path, destination, changed,
                                                   foreign, stale)) {
        if (written != nullptr) {
            written->add_moved(copy->path, copy->stamp);
        }
        // The line is in the log before the source goes; a log that cannot be written leaves
        // everything as it was.
        if (!logged(log, "The file " + shown(path) + " has been moved to " + shown(copy->path) +
                             "\r\n")) {
            remove_copy(*copy);
            outcome = MoveOutcome::Kept;
        } else if (!remove_source(source, log)) {
            // Kept from its removal all the same (it changed, or its folder did, since it was
            // found removable): the source stays, so the copy goes, and a later move does not add
            // another one.
            remove_copy(*copy);
            outcome = MoveOutcome::Kept;
        }
    } else if (changed) {
        write_kept(log, path);
        outcome = MoveOutcome::Kept;
    } else {
        write_unmoved(log, path, destination);
        if (!foreign.empty()) {
            log.write(std::string("\t").append(shown(only_copy_refusal(foreign))).append("\r\n"));
        }
        outcome = MoveOutcome::CopyFailed;
    }
    log.flush();
    progress.set_bar(95);
    return outcome;
}

void delete_source(const OpenSource& source, JobLog& log) {
    remove_source(source, log);
    log.flush();
}

bool outputs_flushed_together(const JobSettings& settings) {
    return !settings.move && !settings.delete_source;
}

void after_conversion(const JobSettings& settings, const std::string& source,
                      const SourceState& state, JobLog& log, Progress& progress,
                      std::string_view closing_line, WrittenFiles* written,
                      StaleTemporaries* stale) {
    // With both set, the move runs first and the source is removed once: by the move, or not at
    // all when its copy failed.
    if (!settings.move && !settings.delete_source) {
        log.write(closing_line);
        log.flush();
        return;
    }
    // The lines so far must be in the log before anything is removed.
    if (!log.flush()) {
        return;
    }
    const SourceOpening opening = OpenSource::open(source, std::nullopt, state);
    if (settings.move) {
        if (opening.source) {
            move_source(settings, *opening.source, log, progress, written, stale);
        } else if (opening.changed) {
            write_kept(log, source);
        } else {
            write_unmoved(log, source, move_destination(settings, source));
            progress.set_bar(95);
        }
        log.write(closing_line);
        log.flush();
        return;
    }
    if (!logged(log, closing_line)) {
        return;
    }
    if (opening.source) {
        delete_source(*opening.source, log);
    } else if (opening.changed) {
        write_kept(log, source);
        log.flush();
    }
}

} // namespace pixavo
