// Ending the scanning converter recorded in the settings file of an install folder.
//
// The converter records its process identifier under [PROCESS] ID while its scan loop runs. The
// stopper reads that identifier, makes sure the process really is the converter program of the
// same install folder, and not one of its conversion workers (which run the same program file),
// and ends it: SIGTERM first, SIGKILL when it is still alive after a grace period. The workers end
// with their converter. The settings file is only read, never written.
#pragma once

#include "converter_command.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

inline constexpr std::string_view no_process_message = "No process found...";
inline constexpr std::string_view cannot_kill_message = "Cannot kill the process...";

// What the stopper tells the user and the code it ends with.
struct StopOutcome {
    int exit_code = 0;
    std::optional<std::string> message; // none: nothing to tell
    // Why the settings file could not be read (a link, a folder, no permission), for standard
    // error; the outcome is then that of nothing recorded.
    std::optional<std::string> settings_trouble;
};

// Reads the recorded identifier from the settings file in program_folder and ends that process
// when it is the converter of program_folder. grace is how long a process gets to end after
// SIGTERM before it is sent SIGKILL.
//
//   nothing recorded (no file, no key, empty, 0, not a number)  -> no_process_message, 0
//   a settings file that cannot be read                         -> the same, and settings_trouble
//   a settings file the user may not trust (settings_files)      -> the same; it is not read
//   the process is another program, or a conversion worker      -> no_process_message, 0
//   no such process, or it cannot be inspected or signalled     -> cannot_kill_message, 1
//   it did not end even after SIGKILL                           -> cannot_kill_message, 1
//   the converter ended                                         -> no message, 1
StopOutcome stop_converter(const std::filesystem::path& program_folder,
                           std::chrono::milliseconds grace = std::chrono::seconds(5));

} // namespace pixavo
