/*
 * Recognises folders by device and inode instead of by path. The constructor looks up each path
 * once and keeps the pairs it finds; both contains overloads search that list, one with a status
 * the caller already has, the other after opening the path itself.
 */
#include "skipped_folders.h"

#include "open_folder.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>

namespace pixavo {
namespace {

std::optional<std::pair<dev_t, ino_t>> folder_identity(const std::string& path) {
    // O_PATH is enough for fstat and needs no read permission on the folder itself.
    const Result<UniqueFd> folder = open_folder(path, O_PATH);
    struct stat status {};
    if (!folder || ::fstat(folder->get(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair{status.st_dev, status.st_ino};
}

} // namespace

std::vector<std::string> folders_to_skip(const std::string& target, bool moving,
                                         const std::string& move_path) {
    std::vector<std::string> folders;
    if (!target.empty()) {
        folders.push_back(target);
    }
    // The move path counts only with moving set: "/out", false, "/done" gives just "/out".
    if (moving && !move_path.empty()) {
        folders.push_back(move_path);
    }
    return folders;
}

SkippedFolders::SkippedFolders(const std::vector<std::string>& folders) {
    for (const std::string& path : folders) {
        if (path.empty()) {
            continue;
        }
        if (const auto identity = folder_identity(path)) {
            folders_.push_back(*identity);
        }
    }
}

// Both numbers must match, since inode numbers repeat across file systems.
bool SkippedFolders::contains(const struct stat& folder) const {
    return std::find(folders_.begin(), folders_.end(), std::pair{folder.st_dev, folder.st_ino}) !=
           folders_.end();
}

bool SkippedFolders::contains(const std::string& path) const {
    const auto identity = folder_identity(path);
    return identity && std::find(folders_.begin(), folders_.end(), *identity) != folders_.end();
}

} // namespace pixavo
