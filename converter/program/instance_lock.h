// One converter at a time per user: an exclusive lock on a file in the private temporary folder,
// held for the life of the process (the kernel drops it when the process ends, however it ends).
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <optional>

namespace pixavo {

class InstanceLock {
public:
    // The lock, or no value when another process holds it (or the lock file cannot be opened).
    static std::optional<InstanceLock> acquire(const std::filesystem::path& lock_file);

private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace pixavo
