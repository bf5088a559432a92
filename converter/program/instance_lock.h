// One converter at a time: exclusive locks held for the life of the process (the kernel drops them
// when the process ends, however it ends).
//
// Two locks are taken. The install folder's lock makes one converter per settings file, whatever
// temporary folder each converter was given; it is a lock on the folder itself, opened read-only,
// so it needs no write access to the install folder, and it is not the lock the settings module
// takes on the settings file for its writes. The lock file in the private temporary folder keeps
// two converters of one user (of different install folders) from sharing the job log.
#pragma once

#include "unique_fd.h"

#include <filesystem>

namespace pixavo {

class InstanceLock {
public:
    enum class Status {
        held,        // this process holds the lock
        busy,        // another process holds it
        unavailable, // it cannot be taken here (the folder cannot be opened, or not locked)
    };

    // Locks the file, creating it when missing (opened without following a link).
    static InstanceLock on_file(const std::filesystem::path& lock_file);

    // Locks the folder itself.
    static InstanceLock on_folder(const std::filesystem::path& folder);

    Status status() const { return status_; }

private:
    InstanceLock(UniqueFd fd, Status status) : fd_(std::move(fd)), status_(status) {}
    static InstanceLock lock(UniqueFd fd);

    UniqueFd fd_;
    Status status_;
};

} // namespace pixavo
