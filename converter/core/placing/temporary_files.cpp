#include "temporary_files.h"

#include "path_rules.h"
#include "termination.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

std::string hidden_pattern(const std::string& folder, std::string_view hint) {
    // Kept short enough that the pattern stays within the longest file name.
    constexpr std::size_t longest_kept = 200;
    return (folder == "/" ? "" : folder) + "/." + std::string(hint.substr(0, longest_kept)) +
           "-XXXXXX";
}

mode_t read_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

} // namespace

mode_t process_umask() {
    static const mode_t mask = read_umask();
    return mask;
}

std::string folder_of(const std::string& path) {
    std::string folder = split_path(path).folder;
    if (folder.empty()) {
        return ".";
    }
    if (folder.size() > 1) {
        folder.pop_back();
    }
    return folder;
}

std::string failure_message(const std::string& what, const std::string& path, int error) {
    return what + " `" + path + "': " + std::strerror(error);
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        termination::untrack(path_);
    }
}

bool TemporaryFile::create(const std::string& folder, std::string_view hint) {
    std::string pattern = hidden_pattern(folder, hint);
    int fd = -1;
    if (!termination::make_tracked(pattern, [&fd](std::string& path) {
            fd = ::mkostemp(path.data(), O_CLOEXEC);
            return fd >= 0;
        })) {
        return false;
    }
    fd_.reset(fd);
    path_ = std::move(pattern);
    ::fchmod(fd_.get(), 0666 & ~process_umask());
    return true;
}

void TemporaryFile::keep() {
    termination::untrack(path_);
    path_.clear();
}

bool TemporaryFolder::create(const std::string& parent) {
    std::string pattern = hidden_pattern(parent, "pixavo");
    if (!termination::make_tracked(
            pattern, [](std::string& path) { return ::mkdtemp(path.data()) != nullptr; })) {
        return false;
    }
    path_ = std::move(pattern);
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd_) {
        const int error = errno;
        remove();
        errno = error;
        return false;
    }
    return true;
}

void TemporaryFolder::remove() {
    fd_.reset();
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        termination::untrack(path_);
        path_.clear();
    }
}

} // namespace pixavo
