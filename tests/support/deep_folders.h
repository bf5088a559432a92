// A chain of folders whose deepest path is longer than the system's path limit, made and removed
// through folder descriptors (paths that long cannot be named in one call).
#pragma once

#include "unique_fd.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixavo::testing {

// Removes `name` in the folder `parent`, with everything below it.
inline void remove_below(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..") {
                names.push_back(entry_name);
            }
        }
        const UniqueFd again(::dup(::dirfd(dir)));
        ::closedir(dir);
        for (const auto& entry_name : names) {
            remove_below(again.get(), entry_name);
        }
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

class DeepFolders {
public:
    // Folders named with 200 letters each below `top` (made when missing), until the path of the deepest one is
    // longer than the path limit.
    explicit DeepFolders(const std::filesystem::path& top) : top_(top), path_(top.string()) {
        std::error_code ignored;
        std::filesystem::create_directories(top, ignored);
        UniqueFd at(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        while (at && path_.size() <= PATH_MAX) {
            ::mkdirat(at.get(), level_name().c_str(), 0755);
            at.reset(::openat(at.get(), level_name().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            path_ += "/" + level_name();
        }
        deepest_ = std::move(at);
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;
    ~DeepFolders() {
        const UniqueFd top(::open(top_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        remove_below(top.get(), level_name());
    }

    bool made() const { return static_cast<bool>(deepest_); }
    // The path of the deepest folder, and that folder open.
    const std::string& path() const { return path_; }
    int fd() const { return deepest_.get(); }

    // Moves the file `from` into the deepest folder as `name`; the path it now has.
    std::string move_in(const std::filesystem::path& from, const std::string& name) const {
        ::renameat(AT_FDCWD, from.c_str(), deepest_.get(), name.c_str());
        return path_ + "/" + name;
    }

private:
    static std::string level_name() { return std::string(200, 'd'); }

    std::filesystem::path top_;
    std::string path_;
    UniqueFd deepest_;
};

} // namespace pixavo::testing
