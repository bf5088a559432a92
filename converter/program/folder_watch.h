// A watch of the system (inotify) over a source folder, and with recursion over every folder
// below it: what arrives in or changes in those folders, by name.
#pragma once

#include "unique_fd.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pixavo {

// One thing the watch saw: the entry `path` arrived, was written and closed, or changed its
// attributes; `folder` when the entry is a folder.
struct WatchedChange {
    std::string path;
    bool folder = false;
    bool left = false; // a folder moved away from its place (nothing arrived)
};

// What the watch cannot see, each said once by its user.
struct WatchGaps {
    // The folders on a file system of other machines (NFS, CIFS, SMB, a FUSE mount...), where
    // the changes those machines make are never told: the first one met, and its kind.
    std::string network_folder;
    std::string network_kind;
    // The first folder that could not be watched because the system's limit of watches was
    // reached (fs.inotify.max_user_watches).
    std::string over_limit_folder;
    // Why the watch could not be made at all (the system's limit of watch instances, say).
    std::string unavailable;
    // Changes came faster than they were read: the system dropped some (IN_Q_OVERFLOW).
    bool overflowed = false;
};

// The kind of a file system of other machines that `folder` (open) lies on, for the message
// ("NFS", "CIFS"...); none for a file system of this machine.
std::optional<std::string> network_file_system(int folder);

class FolderWatch {
public:
    // A watch of nothing yet. `most_watches` lowers the number of folders it watches, as the
    // system's limit would (a test's limit); none: only the system's limit counts.
    explicit FolderWatch(std::optional<std::size_t> most_watches = std::nullopt);

    // Watches `top`, and with `recursive` every folder below it whose name does not begin with a
    // dot and that `skip` does not name (as a walk of the source tree skips them). Links to
    // folders are not followed. What was watched before is given up.
    void follow(const std::string& top, bool recursive, const std::vector<std::string>& skip);
    // Watches the folder `path` found below the top, and the folders below it, by the rules
    // `follow` was given.
    void add_tree(const std::string& path);
    // Gives up the watches of the folder `path` and of every folder below it.
    void forget_tree(const std::string& path);

    // The descriptor to wait on: readable when changes are to be read. -1 when nothing is
    // watched.
    int fd() const { return fd_.get(); }
    // The changes there are to read now, without waiting; folders that arrive are watched (and
    // folders that left are given up) before this returns.
    std::vector<WatchedChange> read_changes();

    const WatchGaps& gaps() const { return gaps_; }
    std::size_t watched() const { return paths_.size(); }

private:
    void watch_one(const std::string& path, int folder_fd);

    std::optional<std::size_t> most_watches_;
    UniqueFd fd_;
    bool recursive_ = false;
    std::vector<std::string> skip_;
    std::map<int, std::string> paths_; // of each watch
    WatchGaps gaps_;
};

} // namespace pixavo
