// One converter at a time: exclusive locks held for the life of the process (the kernel drops them
// when the process ends, however it ends).
//
// Two locks are taken. The settings file's lock makes one converter per settings file, whatever
// temporary folder each converter was given. It is a write lock on a lock file beside the settings
// file, so only a user who may open that file for writing can take it; the lock file carries the
// settings file's owner, group and write permissions (and no read permission, so that nobody can
// hold a read lock on it either), which makes those who may write the settings file exactly those
// who may take its lock. The settings file itself is replaced at every write, so a lock on it
// would not last. The lock file in the private temporary folder keeps two converters of one user
// (of different install folders) from sharing the job log.
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <string>

namespace pixavo {

class InstanceLock {
public:
    enum class Status {
        held,        // this process holds the lock
        busy,        // another process holds it
        unavailable, // it cannot be taken here (the lock file cannot be opened, or not locked)
    };

    // Locks the file, creating it when missing (opened without following a link).
    static InstanceLock on_file(const std::filesystem::path& lock_file);

    // Takes the write lock on `lock_file`, the lock file of `settings_file`. A missing lock file is
    // created (never through a link) with the settings file's owner and group where this process
    // may give them, and with the settings file's write permissions; a group it cannot give gets
    // no permission. An existing one is brought in line with the settings file where this process
    // may change it. Without a settings file, the lock file is made as a new settings file would
    // be. A lock file that is not a regular file, or a settings file that is neither absent nor a
    // regular file, leaves the lock unavailable.
    static InstanceLock beside_settings(const std::filesystem::path& settings_file,
                                        const std::filesystem::path& lock_file);

    Status status() const { return status_; }

    // Why the lock is unavailable although this process may write the settings file (the folder
    // does not let it create the lock file, say); empty otherwise. A user who may not write the
    // settings file is not meant to hold its lock, so nothing is said for one.
    const std::string& problem() const { return problem_; }

private:
    InstanceLock(UniqueFd fd, Status status, std::string problem = {})
        : fd_(std::move(fd)), status_(status), problem_(std::move(problem)) {}
    static InstanceLock lock(UniqueFd fd);

    UniqueFd fd_;
    Status status_;
    std::string problem_;
};

} // namespace pixavo
