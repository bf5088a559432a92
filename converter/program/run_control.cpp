#include "run_control.h"

#include "arrivals.h"
#include "desktop_notices.h"
#include "instance_lock.h"
#include "library/library_folder.h"
#include "library/magick_runtime.h"
#include "locations.h"
#include "model/job_log.h"
#include "process_record.h"
#include "profile.h"
#include "settings_access.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace pixavo {

namespace {

void say(const std::string& message) {
    std::fprintf(stderr, "Pixavo_imgmill: %s\n", message.c_str());
}

} // namespace

int scan_delay_minutes(const IniDocument& settings) {
    return settings::read(settings, settings::scan_delay);
}

int run_converter(RunKind kind, const CycleRunner& run_cycle, const WorkerCommand& worker,
                  std::stop_token stop) {
    const std::filesystem::path folder = program_folder();
    const SettingsFiles settings_place = settings_files(folder);
    if (!settings_place.refusal.empty()) {
        say(settings_place.refusal);
        return kind == RunKind::SingleFile ? job_end::options_refused : job_end::no_source;
    }
    if (!settings_place.problem.empty()) {
        say(settings_place.problem + "; the settings of the install folder are used.");
    }
    const std::filesystem::path settings_file = settings_place.file;
    // Before anything is touched: a second converter of this settings file, whatever its
    // temporary folder, ends here; a single-file run converts its file beside the other one,
    // leaving that converter's job log and scanning record alone. Where the lock cannot be taken
    // (the user may not write the settings file, or may not create the lock file), the per-user
    // lock below is all there is.
    const bool single_file = kind == RunKind::SingleFile;
    bool beside_another = false;
    std::optional<InstanceLock> settings_lock(
        InstanceLock::beside_settings(settings_file, settings_place.lock));
    if (settings_lock->status() == InstanceLock::Status::busy) {
        if (!single_file) {
            say("another converter of the settings file " + settings_file.string() +
                " is running; this one ends.");
            return converter_exit::already_running;
        }
        beside_another = true;
    }
    if (!settings_lock->problem().empty()) {
        say(settings_lock->problem());
    }
    const auto temp_folder = private_temp_folder();
    if (!temp_folder) {
        say(temp_folder.error().message);
        return job_end::log_unavailable;
    }
    // A run beside another converter takes no lock of its own, so that it never keeps a job or a
    // scan of this user from starting.
    const std::filesystem::path user_lock_file = instance_lock_path(*temp_folder);
    std::optional<InstanceLock> user_lock;
    if (!beside_another) {
        user_lock.emplace(InstanceLock::on_file(user_lock_file));
    }
    if (user_lock && user_lock->status() != InstanceLock::Status::held) {
        if (single_file) {
            beside_another = true;
            user_lock.reset();
            settings_lock.reset();
        } else if (user_lock->status() == InstanceLock::Status::busy) {
            say("another converter of this user is running; this one ends.");
            return converter_exit::already_running;
        } else {
            say("the lock file " + user_lock_file.string() +
                " cannot be taken, so another converter may be running; this one ends.");
            return converter_exit::already_running;
        }
    }
    const auto settings = load_profile_checked(settings_file);
    if (!settings) {
        say("the settings file " + settings.error().message);
    }
    const IniDocument profile = settings ? *settings : IniDocument{};
    // The library's limits and folder are set before the library starts.
    const LibraryResources library_resources(
        *temp_folder, conversions_at_once(settings::read(profile, settings::threads)));
    const MagickRuntime library((folder / suite_file::converter).string());
    const std::filesystem::path job_log = job_log_path(*temp_folder);
    if (!beside_another && !JobLog::empty_file(job_log)) {
        return job_end::log_unavailable;
    }
    if (settings && !beside_another) {
        clear_process_record(settings_file, *settings);
    }

    WrittenFiles written; // by every job of this process, while it is there
    JobEnvironment environment{settings_file,
                               *temp_folder,
                               false,
                               worker,
                               &written,
                               stop,
                               {},
                               false,
                               library_resources.memory()};
    environment.log_kept_out = beside_another;
    // A single-file run converts its one file once, whatever the scan setting says.
    if (kind == RunKind::SingleFile || settings::read(profile, settings::scan) == 0) {
        return run_cycle(environment);
    }
    environment.scan_cycle = true;
    ProcessRecord record(settings_file, job_log);
    SteadyScanClock clock;
    std::optional<WatchedArrivals> arrivals;
    if (settings::read(profile, settings::convert_on_arrival) != 0) {
        arrivals.emplace(settings_file, job_log, written);
        environment.left_for_later = [&arrivals](const std::string& path, bool open) {
            arrivals->left_for_later(path, open);
        };
        environment.earlier_look = [&arrivals](const std::string& path) {
            return arrivals->earlier_look(path);
        };
    }
    // The desktop hears of each cycle that converted or failed something; without a session bus
    // nobody does.
    std::optional<DesktopNotices> notices;
    if (settings::read(profile, settings::notify) != 0) {
        notices.emplace(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        const char* home = std::getenv("HOME");
        environment.cycle_ended = [&notices, &job_log,
                                   home = std::string(home ? home : "")](const JobEnd& end) {
            if (auto notice = cycle_notice(end.handled, end.converted, end.target, job_log, home)) {
                notices->tell(std::move(*notice));
            }
        };
    }
    const int code = run_scan_loop(
        clock, scan_delay_minutes(profile), [&] { record.update(); },
        [&] { return run_cycle(environment); }, stop, arrivals ? &*arrivals : nullptr);
    if (stop.stop_requested()) {
        record.clear_if_own();
    }
    return code;
}

} // namespace pixavo
