// Chains of folders whose deepest paths are longer than the system's path limit, made and removed
// through folder descriptors (paths that long cannot be named in one call).
#pragma once

#include "folder_listing.h"
#include "unique_fd.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pixavo::testing {

// Removes `name` in the folder `parent`, with everything below it.
inline void remove_below(int parent, const std::string& name) {
    const UniqueFd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    std::vector<std::string> names;
    {
        FolderListing listing(UniqueFd(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0)));
        while (const dirent* entry = listing.next()) {
            const std::string entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..") {
                names.push_back(entry_name);
            }
        }
    }
    for (const auto& entry_name : names) {
        remove_below(folder.get(), entry_name);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

class DeepFolders {
public:
    // Folders named with 200 letters each below `top` (made when missing), until the path of the
    // deepest one is longer than the path limit.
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

// Removes the chain of folders `name` in `parent` (each level one folder that holds the next, and
// files), however deep, one level at a time from the top: the level below the first is moved up
// beside it and the first, left with files only, is removed. (Removing the deepest level first
// would be slow: the system would go over the whole removed chain below each level it removes.)
inline void remove_chain(int parent, const std::string& name) {
    const std::string held = name + ".next";
    for (;;) {
        const UniqueFd first(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!first) {
            ::unlinkat(parent, name.c_str(), 0);
            return;
        }
        std::vector<std::string> folders;
        {
            FolderListing listing(UniqueFd(::fcntl(first.get(), F_DUPFD_CLOEXEC, 0)));
            while (const dirent* entry = listing.next()) {
                const std::string entry_name = entry->d_name;
                struct stat info {};
                if (entry_name == "." || entry_name == "..") {
                    continue;
                }
                if (::fstatat(first.get(), entry_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(info.st_mode)) {
                    folders.push_back(entry_name);
                } else {
                    ::unlinkat(first.get(), entry_name.c_str(), 0);
                }
            }
        }
        if (folders.empty()) {
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            return;
        }
        for (std::size_t i = 1; i < folders.size(); ++i) {
            remove_below(first.get(), folders[i]);
        }
        ::renameat(first.get(), folders.front().c_str(), parent, held.c_str());
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        ::renameat(parent, held.c_str(), parent, name.c_str());
    }
}

// `levels` folders named `name`, each inside the one before, the first in `top` (made when
// missing): a tree as deep as one likes, removed again at the end.
class FolderChain {
public:
    FolderChain(const std::filesystem::path& top, int levels, std::string name = "d")
        : top_(top), name_(std::move(name)), path_(top.string()) {
        std::error_code ignored;
        std::filesystem::create_directories(top, ignored);
        UniqueFd at(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (int level = 0; at && level < levels; ++level) {
            ::mkdirat(at.get(), name_.c_str(), 0755);
            at.reset(::openat(at.get(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path_ += "/" + name_;
        }
        deepest_ = std::move(at);
    }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain() {
        const UniqueFd top(::open(top_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        remove_chain(top.get(), name_);
    }

    bool made() const { return static_cast<bool>(deepest_); }
    // The path of the deepest folder.
    const std::string& path() const { return path_; }

    // Makes the empty file `file` in the deepest folder; the path it has.
    std::string add_file(const std::string& file) const {
        ::close(::openat(deepest_.get(), file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        return path_ + "/" + file;
    }

private:
    std::filesystem::path top_;
    std::string name_;
    std::string path_;
    UniqueFd deepest_;
};

} // namespace pixavo::testing
