#include "job_log.h"

#include "file_io.h"

#include <fcntl.h>

namespace pixavo {

std::optional<JobLog> JobLog::open_append(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return std::nullopt;
    }
    return JobLog(std::move(fd), file);
}

bool JobLog::empty_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    return static_cast<bool>(fd);
}

bool JobLog::flush() {
    if (!fd_) {
        kept_ += pending_;
        pending_.clear();
        return path_.empty();
    }
    if (pending_.empty()) {
        return true;
    }
    const bool written = write_all(fd_.get(), pending_);
    pending_.clear();
    return written;
}

} // namespace pixavo
