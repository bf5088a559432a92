#include "instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace pixavo {

InstanceLock InstanceLock::lock(UniqueFd fd) {
    if (!fd) {
        return InstanceLock(UniqueFd(), Status::unavailable);
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return InstanceLock(std::move(fd), Status::held);
    }
    return InstanceLock(UniqueFd(), errno == EWOULDBLOCK ? Status::busy : Status::unavailable);
}

InstanceLock InstanceLock::on_file(const std::filesystem::path& lock_file) {
    return lock(
        UniqueFd(::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)));
}

InstanceLock InstanceLock::on_folder(const std::filesystem::path& folder) {
    return lock(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

} // namespace pixavo
