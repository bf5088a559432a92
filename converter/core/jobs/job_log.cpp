/*
 * Keeps report text in memory until a flush hands it to the log file, and makes outside text fit
 * on one line. A log without a descriptor collects its flushed text in kept_ instead.
 */
#include "job_log.h"

#include "file_io.h"

#include <fcntl.h>

namespace pixavo {

std::string shown(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed; unsigned, bytes from 0x80 up pass unchanged, so UTF-8 names
        // stay readable, while 0x1b becomes "\x1b".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else {
            result += "\\x";
            result += hex_digits[byte >> 4];
            result += hex_digits[byte & 0x0f];
        }
    }
    return result;
}

std::optional<JobLog> JobLog::open_append(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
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
        // Without a descriptor, only a log that has no path counts as flushed successfully.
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
