#include "run_control.h"

#include "instance_lock.h"
#include "library/library_folder.h"
#include "library/magick_runtime.h"
#include "locations.h"
#include "model/job_log.h"
#include "profile.h"
#include "settings_access.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace pixavo {

namespace {

using std::chrono::milliseconds;

void say(const std::string& message) {
    std::fprintf(stderr, "Pixavo_imgmill: %s\n", message.c_str());
}

// The value stored under [PROCESS] ID: none when the key is absent.
std::optional<std::string> recorded_process(const IniDocument& settings) {
    return settings.value(settings::process_id.section, settings::process_id.name);
}

// Empties [PROCESS] ID at the start, so that the stopper finds no process while no scan runs.
// A key that is already empty is left as it is.
void clear_process_record(const std::filesystem::path& settings_file, const IniDocument& settings) {
    if (recorded_process(settings) == std::string()) {
        return;
    }
    const WriteStatus status =
        try_write_text(settings_file, settings::process_id.section, settings::process_id.name, "");
    if (!status) {
        say("cannot clear the process ID in " + settings_file.string() + ": " + status.error);
    }
}

// Records this process under [PROCESS] ID for the stopper at every scan cycle. The file is written
// only when the stored value is not this process's own ID already, so a running scan leaves the
// file alone and cannot race a hand edit of another key.
class ProcessRecord {
public:
    ProcessRecord(std::filesystem::path settings_file, std::filesystem::path job_log)
        : settings_file_(std::move(settings_file)), job_log_(std::move(job_log)) {}

    void update() {
        const std::string own = std::to_string(::getpid());
        if (recorded_process(load_profile(settings_file_)) == own) {
            failing_ = false;
            return;
        }
        const WriteStatus status = try_write_text(settings_file_, settings::process_id.section,
                                                  settings::process_id.name, own);
        if (status) {
            failing_ = false;
            return;
        }
        // Said once while it lasts: the stopper cannot find this scan until it is recorded.
        if (!failing_) {
            failing_ = true;
            say("cannot record the process ID in " + settings_file_.string() + ": " + status.error +
                "; the stopper cannot find this converter.");
            if (auto log = JobLog::open_append(job_log_)) {
                log->line("The process ID cannot be recorded in " + settings_file_.string() + ": " +
                          status.error);
            }
        }
    }

private:
    std::filesystem::path settings_file_;
    std::filesystem::path job_log_;
    bool failing_ = false;
};

// Waits for `pause`, or until `stop` is requested. True when it was.
bool pause_unless_stopped(milliseconds pause, const std::stop_token& stop) {
    // Waited for in parts, so that no clock reading plus a part can overflow.
    constexpr milliseconds longest_part = std::chrono::hours(24);
    std::mutex mutex; // of the wait alone
    std::condition_variable_any nothing_else;
    std::unique_lock lock(mutex);
    while (pause > milliseconds(0) && !stop.stop_requested()) {
        const auto begun = std::chrono::steady_clock::now();
        nothing_else.wait_for(lock, stop, std::min(pause, longest_part), [] { return false; });
        pause -= std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
    }
    return stop.stop_requested();
}

} // namespace

milliseconds scan_pause(int delay_minutes, milliseconds cycle_took) {
    const milliseconds delay = std::chrono::minutes(std::max(delay_minutes, 0));
    const milliseconds rest_of_shortest_cycle = shortest_scan_cycle - cycle_took;
    return std::max({delay, rest_of_shortest_cycle, milliseconds(0)});
}

int run_converter(RunKind kind, const CycleRunner& run_cycle, const WorkerCommand& worker,
                  std::stop_token stop) {
    const std::filesystem::path folder = program_folder();
    const SettingsFiles settings_place = settings_files(folder);
    if (!settings_place.problem.empty()) {
        say(settings_place.problem + "; the settings of the install folder are used.");
    }
    const std::filesystem::path settings_file = settings_place.file;
    // Before anything is touched: a second converter of this settings file, whatever its
    // temporary folder, ends here. Where the lock cannot be taken (the user may not write the
    // settings file, or may not create the lock file), the per-user lock below is all there is.
    const InstanceLock settings_lock =
        InstanceLock::beside_settings(settings_file, settings_place.lock);
    if (settings_lock.status() == InstanceLock::Status::busy) {
        say("another converter of the settings file " + settings_file.string() +
            " is running; this one ends.");
        return converter_exit::already_running;
    }
    if (!settings_lock.problem().empty()) {
        say(settings_lock.problem());
    }
    const auto temp_folder = private_temp_folder();
    if (!temp_folder) {
        say(temp_folder.error());
        return job_end::log_unavailable;
    }
    const std::filesystem::path user_lock_file = instance_lock_path(*temp_folder);
    const InstanceLock user_lock = InstanceLock::on_file(user_lock_file);
    if (user_lock.status() == InstanceLock::Status::busy) {
        say("another converter of this user is running; this one ends.");
        return converter_exit::already_running;
    }
    if (user_lock.status() != InstanceLock::Status::held) {
        say("the lock file " + user_lock_file.string() +
            " cannot be taken, so another converter may be running; this one ends.");
        return converter_exit::already_running;
    }
    const auto settings = load_profile_checked(settings_file);
    if (!settings) {
        say("the settings file " + settings.error());
    }
    const IniDocument profile = settings ? *settings : IniDocument{};
    // The library's limits and folder are set before the library starts.
    const LibraryResources library_resources(
        *temp_folder, conversions_at_once(settings::read(profile, settings::threads)));
    const MagickRuntime library((folder / suite_file::converter).string());
    const std::filesystem::path job_log = job_log_path(*temp_folder);
    if (!JobLog::empty_file(job_log)) {
        return job_end::log_unavailable;
    }
    if (settings) {
        clear_process_record(settings_file, *settings);
    }

    WrittenFiles written; // by every job of this process
    JobEnvironment environment{settings_file, *temp_folder, false, worker, &written, stop};
    // A single-file run converts its one file once, whatever the scan setting says.
    if (kind == RunKind::SingleFile || settings::read(profile, settings::scan) == 0) {
        return run_cycle(environment);
    }
    const int delay_minutes = settings::read(profile, settings::scan_delay);
    environment.scan_cycle = true;
    ProcessRecord record(settings_file, job_log);
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        record.update();
        const int code = run_cycle(environment);
        if (code != job_end::normal || stop.stop_requested()) {
            return code;
        }
        const auto took =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
        if (pause_unless_stopped(scan_pause(delay_minutes, took), stop)) {
            return job_end::normal;
        }
    }
}

} // namespace pixavo
