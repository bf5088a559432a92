// A record of the moments of a job and its workers, for finding out where the cores wait: one plain
// line per moment, appended to a file that the run names (the converter takes it from
// PIXAVO_TIMELINE). Nothing is recorded unless a file is named.
//
// Each line is the time on the monotonic clock in seconds (nine decimals), the job process's
// number, and the moment:
//
//   12.345678901 4321 job start
//   12.346000000 4321 job planned 24          (how many sources)
//   12.346100000 4321 worker 3 started 4325   (the worker's process number)
//   12.346200000 4321 worker 3 handed 5       (the index of the source in the list)
//   12.390000000 4321 worker 3 ready
//   13.100000000 4321 worker 3 answered 5
//   13.200000000 4321 worker 3 stopped
//
// The job's moments are job_event's constants; a worker's are worker_event's. Workers are
// numbered from 1 in the order they start in the process. Every line is written by one write of
// its own as it happens, so a line is whole and in place when the job is killed too.
#pragma once

#include "unique_fd.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace pixavo {

// The environment variable that names a run's timeline file.
inline constexpr const char* timeline_variable = "PIXAVO_TIMELINE";

namespace job_event {
inline constexpr std::string_view process_start = "process-start"; // the program began
inline constexpr std::string_view start = "start";                 // a job began
inline constexpr std::string_view listed = "listed";               // its sources were found
inline constexpr std::string_view planned = "planned";             // their plans were made
inline constexpr std::string_view first_hand_out = "first-hand-out";
inline constexpr std::string_view last_answer = "last-answer"; // of a list's sources
inline constexpr std::string_view workers_ended = "workers-ended";
inline constexpr std::string_view synced = "synced"; // the outputs reached the disk
inline constexpr std::string_view log_flushed = "log-flushed";
inline constexpr std::string_view end = "end";                   // the job returned
inline constexpr std::string_view process_exit = "process-exit"; // the program ends
} // namespace job_event

namespace worker_event {
inline constexpr std::string_view started = "started"; // the process was started
inline constexpr std::string_view ready = "ready";     // it is set up and can convert
inline constexpr std::string_view handed = "handed";   // it was sent a source (or a page)
inline constexpr std::string_view answered = "answered";
inline constexpr std::string_view timed_out = "timed-out"; // ended past its source's time limit
inline constexpr std::string_view stopped = "stopped";     // it has ended and was waited for
} // namespace worker_event

// The record, shared by every copy: copies write to the same file. A timeline made without a file
// records nothing.
class JobTimeline {
public:
    JobTimeline() = default;
    // Appends to `path`; records nothing when the file cannot be opened.
    explicit JobTimeline(const std::filesystem::path& path);
    // The file named by the value of timeline_variable; none (or empty): records nothing.
    static JobTimeline from_variable(const char* value);

    bool on() const { return record_ != nullptr; }

    // A moment of the job, with a count or an index where it has one.
    void job(std::string_view event, std::optional<std::size_t> value = std::nullopt) const;
    // A worker was started as process `pid`: its number.
    unsigned worker_started(int pid) const;
    // A moment of worker `number`, with the index of its source where it has one.
    void worker(unsigned number, std::string_view event,
                std::optional<std::size_t> source = std::nullopt) const;

private:
    struct Record {
        UniqueFd file;
        std::atomic<unsigned> workers{0};
    };
    void line(std::string_view text) const;

    std::shared_ptr<Record> record_;
};

} // namespace pixavo
