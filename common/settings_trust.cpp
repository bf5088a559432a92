/*
 * Checks the file itself first, by owner and mode bits, and then each folder from its resolved
 * parent up to the root. The first objection ends the check and comes back as a sentence; an empty
 * string means that no objection was found.
 */
#include "settings_trust.h"

#include <sys/stat.h>

namespace pixavo {

namespace {

namespace fs = std::filesystem;

bool belongs_to_user_or_root(const struct stat& status, uid_t user) {
    return status.st_uid == user || status.st_uid == 0;
}

bool others_may_write(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why others could change what lies in `folder`; empty when they cannot.
std::string folder_refusal(const fs::path& folder, uid_t user) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return {};
    }
    if (!belongs_to_user_or_root(status, user)) {
        return "the folder " + folder.string() + " belongs to another user";
    }
    // The sticky bit decides: a folder of mode 1777 passes, one of mode 0777 or 0775 is refused.
    if (others_may_write(status) && (status.st_mode & S_ISVTX) == 0) {
        return "other users may write in the folder " + folder.string();
    }
    return {};
}

std::string refused(const fs::path& file, const std::string& reason) {
    return "The settings file " + file.string() + " is not used: " + reason + ".";
}

} // namespace

std::string settings_file_refusal(const fs::path& file, uid_t user) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
        if (!belongs_to_user_or_root(status, user)) {
            return refused(file, "it belongs to another user");
        }
        if (others_may_write(status)) {
            return refused(file, "other users may write it");
        }
    }
    std::error_code error;
    // A bare file name has an empty parent path, which canonical cannot resolve, so "." stands in.
    // With links resolved, parent_path climbs the real folders.
    const fs::path folder =
        fs::canonical(file.has_parent_path() ? file.parent_path() : fs::path("."), error);
    if (error) {
        return {};
    }
    for (fs::path at = folder;; at = at.parent_path()) {
        if (const std::string reason = folder_refusal(at, user); !reason.empty()) {
            return refused(file, reason);
        }
        // The root is its own parent: /srv/data is followed by /srv and /, and the walk ends
        // there.
        if (at == at.parent_path()) {
            return {};
        }
    }
}

} // namespace pixavo
