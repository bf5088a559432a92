// Pixavo_imgmill: converts the JPEG files named by its settings, once or as a hot folder.
//
//   Pixavo_imgmill                  converts the source folder, without a window
//   Pixavo_imgmill Y                the same with a progress window (as the settings window starts
//   it) Pixavo_imgmill SOURCE TARGET    converts one file; the format follows TARGET's extension
#include "converter_command.h"
#include "library/fast_deflate.h"
#include "library/magick_runtime.h"
#include "run_control.h"
#include "stop/stop_request.h"
#include "terminal_progress.h"
#include "version.h"
#include "window_library.h"
#include "workers/worker_main.h"
#include "workers/worker_process.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "Usage: Pixavo_imgmill [Y | SOURCE TARGET]\n"
    "\n"
    "Converts JPEG files as the settings file Pixavo_imgmill.ini beside the program says.\n"
    "\n"
    "  (no argument)   convert the source folder without a window\n"
    "  Y               convert with a progress window and offer the job log at the end\n"
    "  SOURCE TARGET   convert one file; the output format follows TARGET's extension\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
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

// The hidden option that makes this program a conversion worker of another one.
const std::string worker_option(pixavo::conversion_worker_option);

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
    return pixavo::serve_conversions(STDIN_FILENO, STDOUT_FILENO);
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe or socket is an error to handle where it is met, not the end of the program:
    // a worker that dies must not take the converter with it.
    std::signal(SIGPIPE, SIG_IGN);
    const pixavo::RunArguments arguments{std::vector<std::string>(argv + 1, argv + argc)};
    if (arguments.args.size() == 1 && arguments.args[0] == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.args.size() == 1 && arguments.args[0] == "--version") {
        std::printf("Pixavo_imgmill %.*s\n", static_cast<int>(pixavo::version.size()),
                    pixavo::version.data());
        return 0;
    }
    if (arguments.args.size() == 2 && arguments.args[0] == worker_option) {
        return serve_as_worker(std::atoi(arguments.args[1].c_str()));
    }
    const pixavo::WorkerCommand worker{{program_path(), worker_option}};
    const bool interactive = pixavo::run_kind(arguments) == pixavo::RunKind::Interactive;
    handle_stop_signals();

    if (interactive) {
        pixavo::WindowLibrary windows;
        if (!windows.loaded()) {
            std::fprintf(stderr, "Pixavo_imgmill: the window library could not be loaded: %s\n",
                         windows.error().c_str());
            return 1;
        }
        if (const auto refused = windows.open(argc, argv, display_refusal)) {
            return *refused;
        }
        return exit_code(pixavo::run_converter(
            [&](const pixavo::JobEnvironment& environment) {
                return windows.run(
                    [&](pixavo::JobWindow& window) {
                        return pixavo::run_job(environment, arguments, &window);
                    },
                    environment.stop);
            },
            worker, pixavo::stop::process_token()));
    }

    std::optional<pixavo::TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO)) {
        terminal.emplace(stderr);
    }
    return exit_code(pixavo::run_converter(
        [&](const pixavo::JobEnvironment& environment) {
            int code = pixavo::job_end::normal;
            std::thread thread([&] {
                code = pixavo::run_job(environment, arguments, nullptr,
                                       terminal ? &*terminal : nullptr);
            });
            thread.join();
            return code;
        },
        worker, pixavo::stop::process_token()));
}
