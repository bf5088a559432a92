// Where the programs find their shared files.
//
// The settings file lies beside the programs. The job log, the selection file and the instance
// lock lie in a private per-user temporary folder, ${TMPDIR:-/tmp}/pixavo_imgmill-<uid>/, which is
// created with mode 0700 and refused when it is a link or belongs to someone else.
#pragma once

#include "result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace pixavo {

// The files of the programs' folder (an install folder, and build/dist/), one spelling each.
namespace suite_file {
inline constexpr std::string_view converter = "Pixavo_imgmill";
inline constexpr std::string_view settings_window = "imgmill_gui";
inline constexpr std::string_view stopper = "stopper";
inline constexpr std::string_view installer = "installer";
inline constexpr std::string_view settings = "Pixavo_imgmill.ini";
inline constexpr std::string_view help = "Pixavoe_imgmill.html";
inline constexpr std::string_view release_notes = "whatsnew.txt";
// The libraries the converter loads when a run needs them: its windows and the PDF join.
inline constexpr std::string_view window_library = "pixavo_imgmill_window.so";
inline constexpr std::string_view pdf_library = "pixavo_imgmill_pdf.so";
// The menu entries' icons.
inline constexpr std::string_view group_icon = "pixavo_imgmill-group.svg";
inline constexpr std::string_view settings_window_icon = "pixavo_imgmill-setup.svg";
inline constexpr std::string_view stopper_icon = "pixavo_imgmill-stopper.svg";
inline constexpr std::string_view help_icon = "pixavo_imgmill-help.svg";
// The pictures of the windows that the help shows, beside it.
inline constexpr std::array<std::string_view, 5> help_pictures{
    "settings_window.png", "file_selection.png", "converter_window.png", "stopper_message.png",
    "installer.png"};
} // namespace suite_file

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
