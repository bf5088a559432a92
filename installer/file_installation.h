// Copying the suite's files from the installer's folder into an install folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pixavo {

// The files an installation copies, in the order they are copied.
const std::vector<std::string>& installed_files();

// How an installation ended.
struct InstallationOutcome {
    bool complete = false;
    std::string failed_file; // the file that could not be copied
    std::string reason;      // why, in the system's words
};

// Copies every file of installed_files() from `source_folder` into `install_folder`, in order,
// each through a temporary file in the install folder that is renamed over the old one, so that
// a running program is never half replaced. A copy keeps its source's permission bits. An
// existing settings file in the install folder is kept: it holds the user's settings. Stops at
// the first file that cannot be copied; the files copied before stay.
InstallationOutcome install_files(const std::filesystem::path& source_folder,
                                  const std::filesystem::path& install_folder);

} // namespace pixavo
