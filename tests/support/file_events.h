// Waiting for something to happen to files: a condition looked at again at every change the
// system tells of in the folders watched (inotify), with a time limit only as a guard against a
// test that would otherwise never end.
#pragma once

#include "unique_fd.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace pixavo::testing {

class FileEvents {
public:
    // Watches `folders` (each must exist) for entries made, written, moved in or out, removed.
    explicit FileEvents(const std::vector<std::filesystem::path>& folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders) {
            ::inotify_add_watch(fd_.get(), folder.c_str(),
                                IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO |
                                    IN_MOVED_FROM | IN_DELETE | IN_ATTRIB);
        }
    }

    // True once `condition` holds: it is looked at now and after each change; false when
    // `limit` passes first.
    bool until(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0)) {
                return false;
            }
            pollfd waiting{fd_.get(), POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
            char buffer[4096];
            while (::read(fd_.get(), buffer, sizeof buffer) > 0) {
            }
        }
        return true;
    }

private:
    UniqueFd fd_;
};

} // namespace pixavo::testing
