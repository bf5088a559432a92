#include "locations.h"

#include "file_io.h"
#include "settings_trust.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

// Falls back to the current folder when the link cannot be read.
std::filesystem::path program_folder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path settings_file_path(const std::filesystem::path& folder) {
    return folder / suite_file::settings;
}

std::filesystem::path settings_lock_path(const std::filesystem::path& folder) {
    return folder / (std::string(suite_file::settings) + ".lock");
}

namespace {

// The folder an absolute $<variable> names, else <home>/<below_home>; none when neither is known.
std::optional<std::filesystem::path> xdg_folder(const char* variable,
                                                const std::filesystem::path& below_home) {
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/') {
        return std::filesystem::path(set);
    }
    const char* home = std::getenv("HOME");
    std::string home_folder = home != nullptr ? home : "";
    if (home_folder.empty() || home_folder[0] != '/') {
        const passwd* entry = ::getpwuid(::geteuid());
        home_folder = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
    }
    if (home_folder.empty() || home_folder[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(home_folder) / below_home;
}

} // namespace

std::optional<std::filesystem::path> user_settings_folder() {
    const auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
    if (!config) {
        return std::nullopt;
    }
    return *config / "Pixavo_imgmill";
}

std::optional<std::filesystem::path> user_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

namespace {

// Whether this process may write `file`, or make it in `folder` when it is missing.
bool may_write(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) {
        return true;
    }
    return errno == ENOENT && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes `folder` and its missing parents, each for this user alone when it is new.
Result<> make_folders(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return {};
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (Result<> parent = make_folders(folder.parent_path()); !parent) {
            return parent;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("Cannot create the folder " + folder.string() + ": " + std::strerror(errno),
                    errno);
    }
    return {};
}

// Copies the shared settings into the user's own file, unless it is there already; a copy
// begun by another program of the same user at the same time is not written over.
Result<> make_own_copy(const std::filesystem::path& shared, const std::filesystem::path& own) {
    if (Result<> folders = make_folders(own.parent_path()); !folders) {
        return folders;
    }
    struct stat there {};
    if (::lstat(own.c_str(), &there) == 0) {
        return {};
    }
    const std::optional<std::string> text = read_whole_file(shared);
    if (!text) {
        return {}; // nothing to copy: the first save makes the file
    }
    const std::filesystem::path partial =
        own.parent_path() / (std::string(".")
                                 .append(own.filename().string())
                                 .append(".new-")
                                 .append(std::to_string(::getpid())));
    UniqueFd fd(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    int reason = 0;
    if (!fd) {
        reason = errno;
    } else if (const Result<> written = write_all(fd.get(), *text); !written) {
        reason = written.error().code;
    } else if (::fsync(fd.get()) != 0) {
        reason = errno;
    }
    fd.reset();
    // A link keeps a copy another program made meanwhile.
    if (reason == 0 && ::link(partial.c_str(), own.c_str()) != 0 && errno != EEXIST) {
        reason = errno;
    }
    if (reason != 0) {
        ::unlink(partial.c_str());
        return fail("Cannot make your copy of the settings " + own.string() + ": " +
                        std::strerror(reason),
                    reason);
    }
    ::unlink(partial.c_str());
    sync_folder(own.parent_path());
    return {};
}

} // namespace

SettingsFiles settings_files(const std::filesystem::path& program_folder) {
    const std::filesystem::path shared = settings_file_path(program_folder);
    SettingsFiles files{shared, settings_lock_path(program_folder), false, {}, {}};
    const auto shared_files = [&] {
        files.refusal = settings_file_refusal(shared);
        return files;
    };
    if (may_write(shared, program_folder)) {
        return shared_files();
    }
    const std::optional<std::filesystem::path> folder = user_settings_folder();
    if (!folder) {
        files.problem = "Cannot make your copy of the settings: no home folder is known";
        return shared_files();
    }
    const std::filesystem::path own = *folder / suite_file::settings;
    struct stat there {};
    // Settings that another user may have chosen are not copied into the user's own file.
    if (::lstat(own.c_str(), &there) != 0 && !settings_file_refusal(shared).empty()) {
        return shared_files();
    }
    if (const Result<> copied = make_own_copy(shared, own); !copied) {
        files.problem = copied.error().message;
        return shared_files();
    }
    return {own,
            *folder / (std::string(suite_file::settings) + ".lock"),
            true,
            {},
            settings_file_refusal(own)};
}

Result<std::filesystem::path> private_temp_folder_in(const std::filesystem::path& base) {
    const auto folder = base / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    const std::string shown = folder.string();
    if (::mkdir(shown.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("Cannot create the temporary folder " + shown + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(shown.c_str(), &st) != 0) {
        return fail("Cannot use the temporary folder " + shown + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        return fail("The temporary folder " + shown + " is a link; it is not used.");
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail("The temporary folder " + shown + " is not a folder; it is not used.");
    }
    if (st.st_uid != ::geteuid()) {
        return fail("The temporary folder " + shown + " belongs to another user; it is not used.");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(shown.c_str(), 0700) != 0) {
        return fail("Cannot make the temporary folder " + shown +
                    " private: " + std::strerror(errno));
    }
    return folder;
}

Result<std::filesystem::path> private_temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path base = (tmpdir && tmpdir[0] == '/') ? std::filesystem::path(tmpdir)
                                                                    : std::filesystem::path("/tmp");
    auto usual = private_temp_folder_in(base);
    if (usual) {
        return usual;
    }
    // Nobody else can take a name in the user's own cache folder, so no other user can keep the
    // programs from running. It lies on disk, unlike $XDG_RUNTIME_DIR, which is memory and may be
    // unset for a converter that a scheduler starts.
    const std::optional<std::filesystem::path> cache = user_cache_folder();
    if (!cache || !make_folders(*cache)) {
        return usual;
    }
    auto own = private_temp_folder_in(*cache);
    return own ? own : fail(usual.error().message + " " + own.error().message);
}

std::string shown_folder(const std::filesystem::path& folder) {
    std::string text = folder.string();
    // "/tmp" becomes "/tmp/", and "/" stays as it is.
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    return text;
}

std::filesystem::path job_log_path(const std::filesystem::path& temp_folder) {
    return temp_folder / "pixavo_imgmill.log";
}

std::filesystem::path selection_file_path(const std::filesystem::path& temp_folder) {
    return temp_folder / "p.log";
}

std::filesystem::path instance_lock_path(const std::filesystem::path& temp_folder) {
    return temp_folder / "Pixavo_imgmill.lock";
}

} // namespace pixavo
