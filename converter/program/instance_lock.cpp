#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace pixavo {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& lock_file) {
    UniqueFd fd(::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    return InstanceLock(std::move(fd));
}

} // namespace pixavo
