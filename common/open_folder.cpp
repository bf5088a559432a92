/*
 * Opens a folder in one call when its path fits, and otherwise piece by piece, each relative to
 * the folder before it.
 */
#include "open_folder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

namespace pixavo {

Result<UniqueFd> open_folder(std::string path, int flags) {
    // A cut at a trailing '/' would end the walk on an O_PATH descriptor, without `flags`.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.size() < PATH_MAX) {
        UniqueFd folder(::open(path.empty() ? "." : path.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
        if (!folder) {
            return fail_with_code(errno);
        }
        return folder;
    }
    UniqueFd at(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t begin = 0;
    while (at && begin < path.size()) {
        const bool last = path.size() - begin < PATH_MAX;
        // With PATH_MAX 4096 and `begin` 0, the latest cut is index 4095, which leaves room for
        // the ending null.
        const std::size_t end = last ? path.size() : path.rfind('/', begin + PATH_MAX - 1);
        if (end == std::string::npos || end <= begin) {
            return fail_with_code(ENAMETOOLONG); // one name longer than the limit
        }
        // The first piece of an absolute path begins with '/' and so starts from the top.
        const std::string piece = path.substr(begin, end - begin);
        // O_PATH needs no read permission on the folders passed through.
        at.reset(
            ::openat(at.get(), piece.c_str(), (last ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC));
        begin = end + 1;
    }
    if (!at) {
        return fail_with_code(errno);
    }
    return at;
}

} // namespace pixavo
