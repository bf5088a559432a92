/*
 * Builds the full paths of the suite's shared files from a folder given by the caller, mostly by
 * joining names without touching the disk. The exceptions are program_folder, which asks the
 * system where the running program lies, and the private temporary folder, which is created and
 * checked before its path is given out.
 */
#include "locations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// The effective user id in the name keeps users apart: under /tmp, user 1000 gets
// /tmp/pixavo_imgmill-1000.
Result<std::filesystem::path> private_temp_folder_in(const std::filesystem::path& base) {
    using R = Result<std::filesystem::path>;
    const auto folder = base / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    const std::string shown = folder.string();
    // A folder that exists already is the normal case after the first run; the checks below decide
    // whether it may be used.
    if (::mkdir(shown.c_str(), 0700) != 0 && errno != EEXIST) {
        return R::failure("Cannot create the temporary folder " + shown + ": " +
                          std::strerror(errno));
    }
    struct stat st {};
    // lstat looks at the entry itself. With stat a link would be followed and the link check below
    // could never match.
    if (::lstat(shown.c_str(), &st) != 0) {
        return R::failure("Cannot use the temporary folder " + shown + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        return R::failure("The temporary folder " + shown + " is a link; it is not used.");
    }
    if (!S_ISDIR(st.st_mode)) {
        return R::failure("The temporary folder " + shown + " is not a folder; it is not used.");
    }
    if (st.st_uid != ::geteuid()) {
        return R::failure("The temporary folder " + shown +
                          " belongs to another user; it is not used.");
    }
    // The mode given to mkdir does not affect a folder that was there before. One with 0755 has
    // 055 left after the mask and is narrowed to 0700. This comes after the link and owner checks
    // because chmod follows links.
    if ((st.st_mode & 077) != 0 && ::chmod(shown.c_str(), 0700) != 0) {
        return R::failure("Cannot make the temporary folder " + shown +
                          " private: " + std::strerror(errno));
    }
    return R::success(folder);
}

Result<std::filesystem::path> private_temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is passed over, since its meaning would change with the current
    // folder.
    const std::filesystem::path base = (tmpdir && tmpdir[0] == '/') ? std::filesystem::path(tmpdir)
                                                                    : std::filesystem::path("/tmp");
    return private_temp_folder_in(base);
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
