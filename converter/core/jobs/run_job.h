// One complete conversion job: settings read, report header, sources chosen and converted (or
// collected into one document), summary, and in an interactive run the end-of-job question.
#pragma once

#include "jobs/source_discovery.h"
#include "model/job_window.h"
#include "workers/scheduler.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace pixavo {

// The converter's arguments: their text (joined by single blanks) decides the kind of run.
struct RunArguments {
    std::vector<std::string> args;

    std::string text() const;
};

enum class RunKind {
    Interactive, // the text begins with "Y": window, picked files, question at the end
    SingleFile,  // two arguments, or any other text: one source converted into one destination
    Silent,      // no text: the source folder is converted without a window
};

RunKind run_kind(const RunArguments& arguments);

// The source and destination of a single-file run: two arguments as they are, otherwise the text
// split at its first blank. No value when the text holds no blank.
std::optional<std::pair<std::string, std::string>> single_file_paths(const RunArguments& arguments);

struct JobEnd;

// Where a job finds its files.
struct JobEnvironment {
    std::filesystem::path settings_file;
    std::filesystem::path temp_folder; // the private temporary folder: job log, selection file
    bool scan_cycle = false;           // leave files that are still being written for later
    WorkerCommand worker;              // how to start a conversion worker; none: one at a time
    // What the converter wrote and converted in earlier jobs of this process: its outputs and
    // moved copies, which later scans never take for sources, and the sources it converted and
    // the combined documents it made, which later jobs do not make again while the sources, the
    // settings and the outputs are unchanged (run_job). The jobs add theirs and forget what is
    // gone. None: nothing is kept.
    WrittenFiles* written = nullptr;
    // The converter's stop: seen between the job's steps. A job that sees it writes the lines of
    // every source it finished and returns, without its summary and its closing question; when
    // its window's Cancel made the request (JobWindow::cancelled), with both.
    std::stop_token stop;
    // How a scan cycle's walk waits for its second look at the sources (WalkRules); none: it
    // sleeps until then. A test that changes files while a cycle lists them does so here.
    std::function<void(std::chrono::steady_clock::time_point)> wait_for_second_look;
    // A single-file run beside another converter of the same settings file or user: the job log
    // is that converter's, so this run keeps its lines to itself and reports on standard error.
    bool log_kept_out = false;
    // The memory the job's conversions side by side may take together: the machine's, as the
    // library's limits were made from it (library_folder.h); none: no bound but the workers.
    std::optional<std::uint64_t> memory_budget;
    // Told of each source that a scan cycle's walk left for a later cycle (WalkRules); none:
    // nobody is told.
    std::function<void(const std::string& path, bool open)> left_for_later = {};
    // The looks at sources taken when they arrived, which a scan cycle's walk counts as its first
    // look (WalkRules); none: the walk's own listing is the first look of every source.
    std::function<std::optional<EarlierLook>(const std::string& path)> earlier_look = {};
    // Told by the process that runs a scan cycle what the cycle came to (the desktop's
    // notification, program/cycle_notices.h); none: nobody is told.
    std::function<void(const JobEnd& end)> cycle_ended = {};
};

// Exit codes that end the converter. Code 2 is the program's own, for arguments it refuses.
namespace job_end {
inline constexpr int normal = 0;
inline constexpr int log_unavailable = 1;
// A single-file run that wrote no output: its source gave no picture (missing, not to be opened
// or not a JPEG), its destination's extension names no format, its output could not be written,
// or an option check of the settings refused the conversion.
inline constexpr int source_unreadable = 3;
inline constexpr int no_output_format = 4;
inline constexpr int output_unwritten = 5;
inline constexpr int options_refused = 6;
inline constexpr int no_source = 100;
inline constexpr int no_target = 101;
} // namespace job_end

// How a job ended.
struct JobEnd {
    int code = job_end::normal; // one of the job_end codes
    // Why, in one line for the user: a single-file run that wrote no output (its log lines are
    // those of any failed conversion), or whose argument text named no target and did nothing;
    // a job whose settings name no source or no target folder (which key of which file to set);
    // a job whose log could not be written (which file, and why). Empty otherwise.
    std::string reason;
    // What the job worked on: the sources it handed to conversion (as its summary counts them),
    // and how many of them it converted; the others failed. Its source folder, as the settings
    // name it, and its target folder.
    unsigned handled = 0;
    unsigned converted = 0;
    std::string source = {};
    std::string target = {};
};

// Runs one job and says how it ended. `window` is used by interactive runs only; without one an
// interactive run shows nothing and asks nothing. Other runs report the files they convert to
// `quiet_progress` when one is given (a line on a terminal, say).
//
// A job with the process's `written` does not convert a source again that an earlier job of the
// process converted with the same settings (output_settings_text) while the source is unchanged
// since and its output still there unchanged; nor does it make a combined document again of exactly
// the same files, unchanged, while that document is still there unchanged. What is left out gets no
// line and is not counted in the summary: a cycle's report counts the sources it worked on.
JobEnd run_job(const JobEnvironment& environment, const RunArguments& arguments, JobWindow* window,
               Progress* quiet_progress = nullptr);

} // namespace pixavo
