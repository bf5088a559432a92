#include "open_folder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

namespace pixavo {

UniqueFd open_folder(std::string path, int flags) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.size() < PATH_MAX) {
        return UniqueFd(::open(path.empty() ? "." : path.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
    }
    UniqueFd at(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t begin = 0;
    while (at && begin < path.size()) {
        const bool last = path.size() - begin < PATH_MAX;
        const std::size_t end = last ? path.size() : path.rfind('/', begin + PATH_MAX - 1);
        if (end == std::string::npos || end <= begin) {
            errno = ENAMETOOLONG; // one name longer than the limit
            return UniqueFd();
        }
        // The first piece of an absolute path begins with '/' and so starts from the top.
        const std::string piece = path.substr(begin, end - begin);
        at.reset(
            ::openat(at.get(), piece.c_str(), (last ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC));
        begin = end + 1;
    }
    return at;
}

} // namespace pixavo
