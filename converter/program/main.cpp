// Pixavo_imgmill: converts the JPEG files named by its settings, once or as a hot folder.
//
//   Pixavo_imgmill                  converts the source folder, without a window
//   Pixavo_imgmill Y                the same with a progress window (as the settings window starts
//   it) Pixavo_imgmill SOURCE TARGET    converts one file; the format follows TARGET's extension
#include "qt_job_window.h"
#include "run_control.h"
#include "run_with_window.h"
#include "terminal_progress.h"
#include "termination.h"
#include "version.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pthread.h>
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

bool has_display() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// Stops take effect from one thread that waits for the signals, so that a stop can finish the step
// in progress and remove unfinished files before the process ends.
void handle_stop_signals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::thread([stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        // Ended from outside, as the stopper does, is a normal end.
        pixavo::termination::stop_process(received == SIGTERM ? 0 : 128 + received);
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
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
    const bool interactive = pixavo::run_kind(arguments) == pixavo::RunKind::Interactive;
    if (interactive && !has_display()) {
        std::fputs(
            "Pixavo_imgmill: a run with a window needs a display (DISPLAY or WAYLAND_DISPLAY).\n",
            stderr);
        return 1;
    }
    handle_stop_signals();

    if (interactive) {
        std::unique_ptr<QApplication> application;
        return pixavo::run_converter([&](const pixavo::JobEnvironment& environment) {
            if (!application) {
                application = std::make_unique<QApplication>(argc, argv);
            }
            return pixavo::run_job_in_window([&](pixavo::JobWindow& window) {
                return pixavo::run_job(environment, arguments, &window);
            });
        });
    }

    std::optional<pixavo::TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO)) {
        terminal.emplace(stderr);
    }
    return pixavo::run_converter([&](const pixavo::JobEnvironment& environment) {
        int code = pixavo::job_end::normal;
        std::thread worker([&] {
            code =
                pixavo::run_job(environment, arguments, nullptr, terminal ? &*terminal : nullptr);
        });
        worker.join();
        return code;
    });
}
