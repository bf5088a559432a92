// Where the programs find their shared files.
//
// The settings file lies beside the programs; under an install that a user may not change (one
// that root made for everyone), that user's settings are a copy of their own (settings_files).
// The job log, the selection file and the instance
// lock lie in a private per-user temporary folder, ${TMPDIR:-/tmp}/pixavo_imgmill-<uid>/, which is
// created with mode 0700 and not used when it is a link or belongs to someone else: then the
// user's own ${XDG_CACHE_HOME:-~/.cache}/pixavo_imgmill-<uid>/ takes its place.
#pragma once

#include "result.h"

#include <array>
#include <filesystem>
#include <optional>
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

// The settings file a user's programs use, and its lock. The converter, the settings window and
// the stopper all ask here, so they always agree.
struct SettingsFiles {
    std::filesystem::path file;
    std::filesystem::path lock; // beside the file: one converter per settings file
    bool own_copy = false;      // the user's copy of a shared install's settings
    std::string problem;        // why the user's copy could not be made (the shared file is used)
    // Why `file` is not to be used (settings_file_refusal): empty when it may be. A program given
    // a refusal says it and neither reads nor writes the file.
    std::string refusal;
};

// The settings file beside the programs when this user may write it (an install of one's own,
// or root's own install), or when it is missing from a folder the user may write. Otherwise the
// user's own copy, ${XDG_CONFIG_HOME:-~/.config}/Pixavo_imgmill/Pixavo_imgmill.ini, made from the
// shared file the first time it is needed (a missing shared file leaves it to the first save).
// When that copy cannot be made, the shared file, read only, with the reason in `problem`.
// A copy is made only from a shared file the user may trust; from any other the shared file is
// given, with its refusal. Every answer carries the refusal of the file it gives, if any.
SettingsFiles settings_files(const std::filesystem::path& program_folder);

// ${XDG_CONFIG_HOME:-~/.config}/Pixavo_imgmill: where a user's own settings copy lies. None when
// neither an absolute XDG_CONFIG_HOME nor a home folder is known.
std::optional<std::filesystem::path> user_settings_folder();

// The private temporary folder under $TMPDIR (when set to an absolute path) or /tmp. When that
// name is held by someone else (another user's folder, a link, a file) or cannot be made there,
// the user's own fallback under the cache folder (user_cache_folder): every program finds the same
// one, and it lies on disk, where the image library's large pixel-cache files belong.
Result<std::filesystem::path> private_temp_folder();

// ${XDG_CACHE_HOME:-~/.cache}: the user's own cache folder. None when neither an absolute
// XDG_CACHE_HOME nor a home folder is known.
std::optional<std::filesystem::path> user_cache_folder();

// The private temporary folder under the given base folder; creates it when missing.
Result<std::filesystem::path> private_temp_folder_in(const std::filesystem::path& base);

// A folder as shown to the user: its path with a trailing '/'.
std::string shown_folder(const std::filesystem::path& folder);

// Files in the private temporary folder.
std::filesystem::path job_log_path(const std::filesystem::path& temp_folder);
std::filesystem::path selection_file_path(const std::filesystem::path& temp_folder);
std::filesystem::path instance_lock_path(const std::filesystem::path& temp_folder);

} // namespace pixavo
