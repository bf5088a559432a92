#include "stop_converter.h"

#include "file_io.h"
#include "locations.h"
#include "profile.h"
#include "settings_access.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

StopOutcome no_process() {
    return {0, std::string(no_process_message), std::nullopt};
}
StopOutcome cannot_kill() {
    return {1, std::string(cannot_kill_message), std::nullopt};
}
StopOutcome ended() {
    return {1, std::nullopt, std::nullopt};
}

// A process descriptor keeps naming the same process even after its identifier is reused, so
// every check and signal below applies to the process that was opened.
UniqueFd open_process(pid_t pid) {
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool send_signal(const UniqueFd& process, int signal_number) {
    return ::syscall(SYS_pidfd_send_signal, process.get(), signal_number, nullptr, 0) == 0;
}

// True when the process has ended within the timeout. A process descriptor turns readable when
// its process exits, so a zombie that nobody has reaped yet counts as ended.
bool wait_for_end(const UniqueFd& process, milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
        pollfd entry{process.get(), POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool has_ended(const UniqueFd& process) {
    return wait_for_end(process, milliseconds(0));
}

bool signal_sent_or_ended(const UniqueFd& process, int signal_number) {
    return send_signal(process, signal_number) || has_ended(process);
}

enum class Identity { converter, other_program, unknown };

// A conversion worker runs the converter's program file too; what tells it apart is the worker
// option its converter starts it with, the first argument of its command line.
Identity converter_or_worker(pid_t pid) {
    const auto command_line = read_whole_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (!command_line) {
        return Identity::unknown;
    }
    // The arguments, each ended by a NUL: the program, then its own arguments.
    const std::string_view arguments(*command_line);
    const auto program_end = arguments.find('\0');
    if (program_end == std::string_view::npos) {
        return Identity::converter;
    }
    const std::string_view rest = arguments.substr(program_end + 1);
    const std::string_view first = rest.substr(0, rest.find('\0'));
    return first == conversion_worker_option ? Identity::other_program : Identity::converter;
}

// Compares the program file of process pid with the converter's program file.
Identity identify(pid_t pid, const fs::path& converter) {
    const std::string exe_link = "/proc/" + std::to_string(pid) + "/exe";
    std::error_code error;
    const fs::path running = fs::read_symlink(exe_link, error);
    if (error) {
        // Kernel threads have no program file. Any other failure (no access, the process is
        // gone) leaves the process unknown.
        return error == std::errc::no_such_file_or_directory ? Identity::other_program
                                                             : Identity::unknown;
    }
    if (running == converter) {
        return converter_or_worker(pid);
    }
    // A converter whose program file was replaced while it ran (a reinstall over a running
    // converter) shows its old path with " (deleted)" added; the file it runs has no name left.
    if (running.native() == converter.native() + " (deleted)") {
        struct stat status {};
        if (::stat(exe_link.c_str(), &status) == 0 && status.st_nlink == 0) {
            return converter_or_worker(pid);
        }
    }
    return Identity::other_program;
}

fs::path converter_path(const fs::path& program_folder) {
    const fs::path path = program_folder / suite_file::converter;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

} // namespace

StopOutcome stop_converter(const fs::path& program_folder, milliseconds grace) {
    const SettingsFiles files = settings_files(program_folder);
    if (!files.refusal.empty()) {
        StopOutcome outcome = no_process();
        outcome.settings_trouble = files.refusal;
        return outcome;
    }
    const auto settings = load_profile_checked(files.file);
    if (!settings) {
        StopOutcome outcome = no_process();
        outcome.settings_trouble = "the settings file " + settings.error().message;
        return outcome;
    }
    const int id = settings::read(*settings, settings::process_id);
    if (id == 0) {
        return no_process();
    }
    if (id < 0) {
        // Not a process identifier. Never handed to a call where it would name a group of
        // processes.
        return cannot_kill();
    }
    const UniqueFd process = open_process(id);
    if (!process) {
        return cannot_kill();
    }
    const Identity identity = identify(id, converter_path(program_folder));
    // The identity read from /proc belongs to the opened process only while that process is
    // still running: its identifier cannot be reused before it ends.
    if (has_ended(process) || identity == Identity::unknown) {
        return cannot_kill();
    }
    if (identity == Identity::other_program) {
        return no_process();
    }
    if (!signal_sent_or_ended(process, SIGTERM)) {
        return cannot_kill();
    }
    if (wait_for_end(process, grace)) {
        return ended();
    }
    if (!signal_sent_or_ended(process, SIGKILL) || !wait_for_end(process, grace)) {
        return cannot_kill();
    }
    return ended();
}

} // namespace pixavo
