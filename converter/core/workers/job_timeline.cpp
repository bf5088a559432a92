/*
 * Appends time-stamped lines about a job and its workers to a file. The public methods build the
 * text and pass it to one private writer, which adds the stamp. Copies share one record, holding
 * the descriptor and the worker counter; without a record each method returns at once.
 */
#include "workers/job_timeline.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace pixavo {

JobTimeline::JobTimeline(const std::filesystem::path& path) {
    // O_APPEND puts each write at the file's current end, so processes sharing the file do not
    // overwrite one another.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (file) {
        record_ = std::make_shared<Record>();
        record_->file = std::move(file);
    }
}

JobTimeline JobTimeline::from_variable(const char* value) {
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return JobTimeline(std::filesystem::path(value));
}

void JobTimeline::line(std::string_view text) const {
    if (!record_) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char stamp[64];
    const int length = std::snprintf(stamp, sizeof stamp, "%lld.%09ld %d ",
                                     static_cast<long long>(now.tv_sec), now.tv_nsec, ::getpid());
    // The stamp's two 64-bit numbers and process number fit in 64 characters, so the length is
    // never past the buffer.
    std::string whole(stamp, static_cast<std::size_t>(length));
    whole.append(text);
    whole += '\n';
    // One write per line: lines of several threads or processes never mix.
    ssize_t written = -1;
    // Only an interrupted write is tried again; other failures lose the line without disturbing
    // the job.
    do {
        written = ::write(record_->file.get(), whole.data(), whole.size());
    } while (written < 0 && errno == EINTR);
}

void JobTimeline::job(std::string_view event, std::optional<std::size_t> value) const {
    if (!record_) {
        return;
    }
    std::string text = "job ";
    text.append(event);
    if (value) {
        text += ' ' + std::to_string(*value);
    }
    line(text);
}

unsigned JobTimeline::worker_started(int pid) const {
    if (!record_) {
        return 0;
    }
    // The atomic increment gives threads that start workers together different numbers; 0 is left
    // to mean no record.
    const unsigned number = ++record_->workers;
    std::string text = "worker " + std::to_string(number) + ' ';
    text.append(worker_event::started);
    text += ' ' + std::to_string(pid);
    line(text);
    return number;
}

void JobTimeline::worker(unsigned number, std::string_view event,
                         std::optional<std::size_t> source) const {
    if (!record_) {
        return;
    }
    std::string text = "worker " + std::to_string(number) + ' ';
    text.append(event);
    if (source) {
        text += ' ' + std::to_string(*source);
    }
    line(text);
}

} // namespace pixavo
