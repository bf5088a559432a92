// Which file a path names, and the files a converter wrote, told by identity rather than by name,
// so that a rename or a link does not change which file is meant.
#pragma once

#include <compare>
#include <set>
#include <sys/types.h>

namespace pixavo {

// Which file a path names: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Files a converter wrote, by identity: its outputs and the copies its moves made.
struct WrittenFiles {
    std::set<FileIdentity> outputs;
    std::set<FileIdentity> moved;

    bool contains(const FileIdentity& file) const {
        return outputs.contains(file) || moved.contains(file);
    }
};

} // namespace pixavo
