/*
 * Keeps one settings entry in step with this process's ID by reading, comparing as text and
 * writing only on a difference. update() and clear_if_own() load the settings file afresh on each
 * call, while clear_process_record() goes by the settings its caller has loaded. A failed write is
 * reported but not returned, so the scan goes on without its record.
 */
#include "process_record.h"

#include "model/job_log.h"
#include "settings_access.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace pixavo {

namespace {

void say(const std::string& message) {
    std::fprintf(stderr, "Pixavo_imgmill: %s\n", message.c_str());
}

// The value stored under [PROCESS] ID: none when the key is absent.
std::optional<std::string> recorded_process(const IniDocument& settings) {
    return settings.value(settings::process_id.section, settings::process_id.name);
}

// How this process is recorded.
std::string own_process_id() {
    return std::to_string(::getpid());
}

} // namespace

void clear_process_record(const std::filesystem::path& settings_file, const IniDocument& settings) {
    // An absent key gives no value, which differs from an empty string, so it goes on to the write
    // below; only a key that is present and empty returns here.
    if (recorded_process(settings) == std::string()) {
        return;
    }
    const Result<> status =
        try_write_text(settings_file, settings::process_id.section, settings::process_id.name, "");
    if (!status) {
        say("cannot clear the process ID in " + settings_file.string() + ": " +
            status.error().message);
    }
}

ProcessRecord::ProcessRecord(std::filesystem::path settings_file, std::filesystem::path job_log)
    : settings_file_(std::move(settings_file)), job_log_(std::move(job_log)) {}

void ProcessRecord::update() {
    const std::string own = own_process_id();
    if (recorded_process(load_profile(settings_file_)) == own) {
        // Ends the spell of failures, so that a later one is said again.
        failing_ = false;
        return;
    }
    const Result<> status = try_write_text(settings_file_, settings::process_id.section,
                                           settings::process_id.name, own);
    if (status) {
        failing_ = false;
        return;
    }
    // Said once while it lasts: the stopper cannot find this scan until it is recorded.
    if (!failing_) {
        // Set before the log is tried: if the log cannot be opened, the message stays on standard
        // error alone and is not repeated next cycle.
        failing_ = true;
        say("cannot record the process ID in " + settings_file_.string() + ": " +
            status.error().message + "; the stopper cannot find this converter.");
        if (auto log = JobLog::open_append(job_log_)) {
            log->line("The process ID cannot be recorded in " + settings_file_.string() + ": " +
                      status.error().message);
        }
    }
}

void ProcessRecord::clear_if_own() {
    const IniDocument settings = load_profile(settings_file_);
    // An absent key equals no ID, so nothing is written then.
    if (recorded_process(settings) == own_process_id()) {
        clear_process_record(settings_file_, settings);
    }
}

} // namespace pixavo
