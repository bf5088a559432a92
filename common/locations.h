// Where the programs find their shared files.
//
// The settings file lies beside the programs. The job log, the selection file and the instance
// lock lie in a private per-user temporary folder, ${TMPDIR:-/tmp}/pixavo_imgmill-<uid>/, which is
// created with mode 0700 and refused when it is a link or belongs to someone else.
#pragma once

#include "result.h"

#include <filesystem>
#include <string>

namespace pixavo {

// The folder of the running program file, links resolved.
std::filesystem::path program_folder();

// <folder>/Pixavo_imgmill.ini
std::filesystem::path settings_file_path(const std::filesystem::path& program_folder);

// <folder>/Pixavo_imgmill.ini.lock: the lock file that keeps one converter per settings file.
std::filesystem::path settings_lock_path(const std::filesystem::path& program_folder);

// The private temporary folder under $TMPDIR (when set to an absolute path) or /tmp.
Result<std::filesystem::path> private_temp_folder();

// The private temporary folder under the given base folder; creates it when missing.
Result<std::filesystem::path> private_temp_folder_in(const std::filesystem::path& base);

// A folder as shown to the user: its path with a trailing '/'.
std::string shown_folder(const std::filesystem::path& folder);

// Files in the private temporary folder.
std::filesystem::path job_log_path(const std::filesystem::path& temp_folder);
std::filesystem::path selection_file_path(const std::filesystem::path& temp_folder);
std::filesystem::path instance_lock_path(const std::filesystem::path& temp_folder);

} // namespace pixavo
