// Pixavo_imgmill: converts the JPEG files named by its settings, once or as a hot folder.
//
//   Pixavo_imgmill                  converts the source folder, without a window
//   Pixavo_imgmill Y                the same with a progress window (as the settings window
//                                   starts it)
//   Pixavo_imgmill SOURCE TARGET    converts one file; the format follows TARGET's extension
#include "converter_command.h"
#include "library/fast_deflate.h"
#include "library/magick_runtime.h"
#include "model/job_log.h"
#include "run_control.h"
#include "stop/stop_request.h"
#include "terminal_progress.h"
#include "version.h"
#include "window_library.h"
#include "workers/job_timeline.h"
#include "workers/worker_main.h"
#include "workers/worker_process.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <pthread.h>
#include <stop_token>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "Usage: Pixavo_imgmill [Y | SOURCE TARGET | -h | -V]\n"
    "\n"
    "Converts JPEG files as the settings file Pixavo_imgmill.ini beside the program says.\n"
    "\n"
    "  (no argument)   convert the source folder without a window\n"
    "  Y               convert with a progress window and offer the job log at the end;\n"
    "                  the window counts the job's files and has Cancel, which stops after\n"
    "                  the files finished; a scan's offer of the log never holds up the scan\n"
    "  SOURCE TARGET   convert one file; the output format follows TARGET's extension\n"
    "                  (a path that begins with '-' is given as ./-name.jpg); a single\n"
    "                  argument without a blank that does not begin with Y does nothing\n"
    "  -h, --help      show this text\n"
    "  -V, --version   show the version\n"
    "\n"
    "Any other argument that begins with '-' is refused.\n"
    "\n"
    "Exit codes:\n"
    "  0     normal end; also when another converter is running (a job or a scan then does\n"
    "        nothing; SOURCE TARGET converts beside it and leaves its log alone), or after a\n"
    "        stop by SIGTERM\n"
    "  1     the job log or the private temporary folder cannot be used, or a run with a\n"
    "        window cannot show it\n"
    "  2     an argument is refused; nothing is done\n"
    "  3     SOURCE TARGET: the source cannot be read (missing, not to be opened, not a JPEG)\n"
    "  4     SOURCE TARGET: TARGET's extension names no output format\n"
    "  5     SOURCE TARGET: the output could not be written\n"
    "  6     SOURCE TARGET: the options of the settings file refused the conversion\n"
    "  100   the settings file names no source folder (source= in [FOLDERS]; said on\n"
    "        standard error)\n"
    "  101   the settings file names no target folder (target= in [FOLDERS]; said too)\n"
    "  128+N stopped by signal N (SIGINT, SIGHUP)\n"
    "\n"
    "The job log is pixavo_imgmill.log in ${TMPDIR:-/tmp}/pixavo_imgmill-<uid>/.\n";

// What a run with a window says, and ends with, when there is no display to show the window on.
constexpr pixavo::DisplayRefusal display_refusal{
    "Pixavo_imgmill: a run with a window needs a display (DISPLAY or WAYLAND_DISPLAY).\n",
    "Pixavo_imgmill: a run with a window needs a display; the display cannot be reached.\n", 1};

// The first stop signal that came, 0 before one came.
std::atomic<int> stop_signal{0};

// The stop signals are blocked in every thread and waited for by one thread of their own, which
// only asks the process to stop (stop/stop_request.h): the job sees the request between its
// steps, ends its workers, logs what it finished and returns, and the process ends from main.
// Call it before any other thread starts.
void handle_stop_signals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::thread([stop_signals] {
        for (;;) {
            int received = 0;
            if (sigwait(&stop_signals, &received) == 0) {
                int none = 0;
                stop_signal.compare_exchange_strong(none, received);
                pixavo::stop::request(); // later signals change nothing
            }
        }
    }).detach();
}

// The exit code of a stopped process: ended from outside, as the stopper does (SIGTERM), is a
// normal end; the other stop signals give 128 and their number. `code` when no stop came.
int exit_code(int code) {
    const int received = stop_signal.load();
    if (received == 0) {
        return code;
    }
    return received == SIGTERM ? 0 : 128 + received;
}

// Says on standard error, in one line, why a job did nothing or wrote no output.
void say_why(const pixavo::JobEnd& end) {
    if (!end.reason.empty()) {
        std::fprintf(stderr, "Pixavo_imgmill: %s\n", end.reason.c_str());
    }
}

// Says on standard error, in one line, what a scan cycle that worked on files came to: a
// converter that runs as a service leaves the line in the system's journal. `terminal`: a progress
// line stands on standard error, which this line replaces.
void say_cycle(const pixavo::JobEnd& end, bool terminal) {
    if (end.handled == 0) {
        return;
    }
    std::fprintf(stderr, "%sPixavo_imgmill: %s: %u converted, %u failed\n",
                 terminal ? "\r\x1b[K" : "", pixavo::shown(end.source).c_str(), end.converted,
                 end.handled - end.converted);
}

// The hidden option that makes this program a conversion worker of another one.
const std::string worker_option(pixavo::conversion_worker_option);

// What the arguments ask of the program before any run.
enum class Request {
    Help,
    Version,
    Worker,
    Refused, // an argument that begins with "-" and is none of the options above
    Run,     // a run as the argument text says
};

bool any_of(const std::string& arg, std::initializer_list<const char*> names) {
    return std::find(names.begin(), names.end(), arg) != names.end();
}

// The options stand alone: "--help", "-h", "--version", "-V", and the worker option with its
// number of threads. Any other argument that begins with "-", anywhere, is refused, so a mistyped
// option never becomes a path of a single-file run.
Request request_of(const std::vector<std::string>& args) {
    if (args.size() == 1 && any_of(args[0], {"--help", "-h"})) {
        return Request::Help;
    }
    if (args.size() == 1 && any_of(args[0], {"--version", "-V"})) {
        return Request::Version;
    }
    if (args.size() == 2 && args[0] == worker_option) {
        return Request::Worker;
    }
    const bool option_like = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        return !arg.empty() && arg.front() == '-';
    });
    return option_like ? Request::Refused : Request::Run;
}

// Says which argument is refused, then the usage, on standard error.
int refuse(const std::vector<std::string>& args) {
    const auto refused = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
        return !arg.empty() && arg.front() == '-';
    });
    if (any_of(*refused, {"--help", "-h", "--version", "-V"})) {
        std::fprintf(stderr, "Pixavo_imgmill: %s is given alone.\n", refused->c_str());
    } else {
        std::fprintf(stderr, "Pixavo_imgmill: unknown option %s\n", refused->c_str());
    }
    std::fputs("\n", stderr);
    std::fputs(usage, stderr);
    return pixavo::converter_exit::usage;
}

std::string program_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("/proc/self/exe") : path.string();
}

// A worker converts the sources its job sends it, with the library limited to `threads`, and ends
// with its job: when its input ends, when the job asks it to stop, and when the job's process ends
// (the stop signal then comes from the system).
int serve_as_worker(int threads) {
    handle_stop_signals();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const pixavo::MagickRuntime library(program_path());
    pixavo::MagickRuntime::limit_threads(threads > 0 ? static_cast<unsigned>(threads) : 1);
    // A worker's PNG files go to libdeflate (library/fast_deflate.h); its allocator is set up for
    // the buffers that takes (workers/worker_environment.h).
    pixavo::allow_fast_deflate(true);
    return pixavo::serve_conversions(STDIN_FILENO, STDOUT_FILENO, pixavo::stop::process_token());
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe or socket is an error to handle where it is met, not the end of the program:
    // a worker that dies must not take the converter with it.
    std::signal(SIGPIPE, SIG_IGN);
    const pixavo::RunArguments arguments{std::vector<std::string>(argv + 1, argv + argc)};
    switch (request_of(arguments.args)) {
    case Request::Help:
        std::fputs(usage, stdout);
        return 0;
    case Request::Version:
        std::printf("Pixavo_imgmill %.*s\n", static_cast<int>(pixavo::version.size()),
                    pixavo::version.data());
        return 0;
    case Request::Worker:
        return serve_as_worker(std::atoi(arguments.args[1].c_str()));
    case Request::Refused:
        return refuse(arguments.args);
    case Request::Run:
        break;
    }
    // The run's timeline, when the environment names a file for it (workers/job_timeline.h).
    const pixavo::JobTimeline timeline =
        pixavo::JobTimeline::from_variable(std::getenv(pixavo::timeline_variable));
    timeline.job(pixavo::job_event::process_start);
    const pixavo::WorkerCommand worker{{program_path(), worker_option}, nullptr, true, timeline};
    const pixavo::RunKind kind = pixavo::run_kind(arguments);
    handle_stop_signals();
    // Whatever this process converts itself (a single-file run's file, the files of a run whose
    // window shows each file's stages, a job's files when no worker can be had) is written as a
    // worker writes it: the same PNG settings give the same bytes wherever the file is made.
    pixavo::allow_fast_deflate(true);

    if (kind == pixavo::RunKind::Interactive) {
        pixavo::WindowLibrary windows;
        if (!windows.loaded()) {
            std::fprintf(stderr, "Pixavo_imgmill: the window library could not be loaded: %s\n",
                         windows.error().c_str());
            return 1;
        }
        if (const auto refused = windows.open(argc, argv, display_refusal)) {
            return *refused;
        }
        // The run stops on a stop from outside and on a window's Cancel alike; only the former
        // closes the question too.
        std::stop_source run_stop;
        const std::stop_callback follow_outside(pixavo::stop::process_token(),
                                                [&run_stop] { run_stop.request_stop(); });
        const int code = exit_code(windows.run(
            [&](pixavo::JobWindows& job_windows) {
                return pixavo::run_converter(
                    kind,
                    [&](const pixavo::JobEnvironment& environment) {
                        return job_windows.run_job(
                            [&](pixavo::JobWindow& window) {
                                const pixavo::JobEnd end =
                                    pixavo::run_job(environment, arguments, &window);
                                say_why(end);
                                if (environment.scan_cycle && environment.cycle_ended) {
                                    environment.cycle_ended(end);
                                }
                                return end.code;
                            },
                            environment.scan_cycle ? pixavo::EndQuestion::aside
                                                   : pixavo::EndQuestion::awaited);
                    },
                    worker, run_stop.get_token());
            },
            pixavo::stop::process_token(), run_stop));
        timeline.job(pixavo::job_event::process_exit);
        return code;
    }

    std::optional<pixavo::TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO)) {
        terminal.emplace(stderr);
    }
    pixavo::JobEnd last_job;
    const int code = pixavo::run_converter(
        kind,
        [&](const pixavo::JobEnvironment& environment) {
            std::thread thread([&] {
                last_job = pixavo::run_job(environment, arguments, nullptr,
                                           terminal ? &*terminal : nullptr);
            });
            thread.join();
            if (environment.scan_cycle) {
                say_cycle(last_job, terminal.has_value());
                if (environment.cycle_ended) {
                    environment.cycle_ended(last_job);
                }
            }
            return last_job.code;
        },
        worker, pixavo::stop::process_token());
    terminal.reset(); // its line is ended before anything else is said
    say_why(last_job);
    timeline.job(pixavo::job_event::process_exit);
    return exit_code(code);
}
