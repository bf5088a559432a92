/*
 * Opens or empties the job log, writes waiting text to it and makes control characters visible.
 * Opening goes through open_log, which reports a failure on standard error. JobLog::flush hands on
 * the pending text, and its first write error is remembered and ends all later writing.
 */
#include "model/job_log.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace pixavo {

namespace {

// The log is the converter's report, so when it cannot be opened standard error is the only place
// left to say why, before the converter ends with its code for it.
void say_unopenable(const std::filesystem::path& file, int error) {
    struct stat st {};
    // O_NOFOLLOW fails with ELOOP on a link, but so does a loop of links among the parent folders;
    // lstat tells them apart.
    const bool link = error == ELOOP && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    std::fprintf(stderr, "Pixavo_imgmill: the job log %s cannot be opened: %s\n", file.c_str(),
                 link ? "it is a link" : std::strerror(error));
}

UniqueFd open_log(const std::filesystem::path& file, int flags) {
    // The mode counts only when the file is created; an existing log keeps its own.
    UniqueFd fd(::open(file.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        say_unopenable(file, errno);
    }
    return fd;
}

} // namespace

std::string shown(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged instead of comparing as
        // negative.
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
            // Byte 0x1b gives digits 1 and b, shown as \x1b.
            result += hex_digits[byte >> 4];
            result += hex_digits[byte & 0x0f];
        }
    }
    return result;
}

std::optional<JobLog> JobLog::open_append(const std::filesystem::path& file) {
    UniqueFd fd = open_log(file, O_APPEND);
    if (!fd) {
        return std::nullopt;
    }
    return JobLog(std::move(fd), file);
}

bool JobLog::empty_file(const std::filesystem::path& file) {
    return static_cast<bool>(open_log(file, O_TRUNC));
}

bool JobLog::flush() {
    if (!fd_) {
        // Without a descriptor the text gathers in memory, which is a success only when no path
        // was set.
        kept_ += pending_;
        pending_.clear();
        return path_.empty();
    }
    if (!failure_.empty()) {
        pending_.clear();
        return false;
    }
    if (pending_.empty()) {
        return true;
    }
    if (const Result<> written = write_all(fd_.get(), pending_); !written) {
        failure_ = std::strerror(written.error().code);
    }
    // Cleared after a failure too, so a partly written text is not written twice.
    pending_.clear();
    return failure_.empty();
}

} // namespace pixavo
