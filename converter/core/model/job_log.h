// The job log: a plain-text report that every job appends to. Lines end with CRLF; the caller
// writes each line's text with its line end and flushes after each group of lines.
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

// A path or a library message as a log line shows it: line breaks, tabs and every other control
// character below 0x20, and 0x7f, are written as escapes (\n, \r, \t, or \x1b and the like), so
// that no name can start a line of its own. Text without control characters is unchanged.
std::string shown(std::string_view text);

class JobLog {
public:
    // Opens the log for appending, creating it when missing; no value when it cannot be opened.
    // Both openers say on standard error why a log cannot be opened.
    static std::optional<JobLog> open_append(const std::filesystem::path& file);

    // A log kept in memory, for a conversion whose lines another process writes to the real log.
    static JobLog in_memory() { return JobLog(UniqueFd(), {}); }

    // Empties the log (creating it when missing). False when it cannot be opened.
    static bool empty_file(const std::filesystem::path& file);

    JobLog(JobLog&&) noexcept = default;
    JobLog& operator=(JobLog&&) noexcept = default;
    ~JobLog() { flush(); }

    // Text as it stands; "\r\n" is part of the caller's text.
    void write(std::string_view text) { pending_ += text; }
    // One line: the text, then CRLF.
    void line(std::string_view text) {
        pending_ += text;
        pending_ += "\r\n";
    }
    // Puts everything written so far into the file. False once a write to the file has failed:
    // from then on nothing more is written.
    bool flush();

    // Why the file could not be written, once that happened; empty before.
    const std::string& failure() const { return failure_; }

    const std::filesystem::path& path() const { return path_; }

    // Of a log in memory: everything written so far, which is then forgotten.
    std::string take_text() {
        std::string text = std::move(kept_) + std::move(pending_);
        kept_.clear();
        pending_.clear();
        return text;
    }

private:
    JobLog(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
    UniqueFd fd_;
    std::filesystem::path path_;
    std::string pending_;
    std::string kept_;    // what a log in memory has flushed
    std::string failure_; // why a write to the file failed
};

} // namespace pixavo
