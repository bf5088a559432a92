// The folders that the converter's walks of a source tree and the file picker's reading of one
// never enter, so that neither takes the job's own outputs or moved files for sources: the target
// folder, and the move folder when the sources are moved. They matter where they lie inside the
// source tree; the source folder itself is always read.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace pixavo {

// The folders to skip for a job with this target folder and, when `moving`, this move folder, in
// that order. An empty path names no folder.
std::vector<std::string> folders_to_skip(const std::string& target, bool moving,
                                         const std::string& move_path);

// Skipped folders known by what they are on disk (device and inode), so that a folder is
// recognised in any spelling, whatever links or names lead to it. Each path is looked up once,
// when the set is made (paths of any length); an empty path, or one that names no folder then,
// skips nothing.
class SkippedFolders {
public:
    explicit SkippedFolders(const std::vector<std::string>& folders);

    // True when the folder with this status (its device and inode) is one of them.
    bool contains(const struct stat& folder) const;
    // True when the folder at `path` is one of them; a path that names no folder is not.
    bool contains(const std::string& path) const;

private:
    std::vector<std::pair<dev_t, ino_t>> folders_;
};

} // namespace pixavo
