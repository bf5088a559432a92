// The files and messages of the information commands: help, release notes, last log, About.
#pragma once

#include "message_box.h"

#include <filesystem>
#include <string_view>

namespace pixavo {

// The places in the help that the windows open it at (the ids of its headings).
namespace help_anchor {
inline constexpr std::string_view picking_files = "context-100";
} // namespace help_anchor

// Pixavoe_imgmill.html beside the programs.
std::filesystem::path help_file(const std::filesystem::path& program_folder);

// whatsnew.txt beside the programs.
std::filesystem::path release_notes_file(const std::filesystem::path& program_folder);

// Shown by "Last log" when the private temporary folder holds no job log.
Message no_job_log_message();

// The About box: the program's name, its version, the systems it runs on and the settings file in
// use, one line each.
Message about_message(const std::filesystem::path& settings_file);

} // namespace pixavo
