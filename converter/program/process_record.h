// The converter's entry under [PROCESS] ID of the settings file, by which the stopper finds a
// running scan.
#pragma once

#include "profile.h"

#include <filesystem>

namespace pixavo {

// Empties [PROCESS] ID at the start, so that the stopper finds no process while no scan runs.
// A key that is already empty is left as it is. Trouble is said on standard error.
void clear_process_record(const std::filesystem::path& settings_file, const IniDocument& settings);

// Records this process under [PROCESS] ID for the stopper at every scan cycle. The file is written
// only when the stored value is not this process's own ID already, so a running scan leaves the
// file alone and cannot race a hand edit of another key. A record that cannot be written is said
// on standard error and in the job log, once while it lasts.
class ProcessRecord {
public:
    ProcessRecord(std::filesystem::path settings_file, std::filesystem::path job_log);

    void update();
    // Empties the record when it still names this process, as at the start, so that after a stop
    // the stopper does not look for a converter that has ended. A record that names another
    // process (a later converter wrote its own) and every other key are left as they are.
    void clear_if_own();

private:
    std::filesystem::path settings_file_;
    std::filesystem::path job_log_;
    bool failing_ = false;
};

} // namespace pixavo
