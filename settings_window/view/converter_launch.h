// Handing a job to the converter: the selection file, then the converter program started on its
// own.
#pragma once

#include "message_box.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pixavo {

namespace launch_message {
Message not_saved();     // "Cannot save setup, process not launched!"
Message cannot_launch(); // "Cannot launch the program!"
} // namespace launch_message

// Removes the selection file, then writes the picked files into it (section FILES, keys "0",
// "1", ... in order) when there are any, so that without picked files the converter takes the
// whole source folder. False when a needed file could not be written.
bool hand_over_selection(const std::filesystem::path& selection_file,
                         const std::vector<std::string>& picked);

// Starts <program_folder>/Pixavo_imgmill (suite_file::converter) with the single argument "Y",
// detached, with this program's environment and current folder, and does not wait for it. The
// converter is started through a second fork whose first child is reaped at once, so it is never
// a child of this program: when it ends, nothing is left here to reap. The process identifier of
// the converter, or none when it could not be started.
std::optional<pid_t> start_converter(const std::filesystem::path& program_folder);

} // namespace pixavo
