#include "instance_lock.h"

#include "result.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

namespace fs = std::filesystem;

constexpr mode_t write_permissions = S_IWUSR | S_IWGRP | S_IWOTH;

// Whom the lock file lets in: the settings file's owner and group, with its write permissions.
struct Admission {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// What the settings file says about its lock file: its admission, none for an absent settings
// file (the lock file is then made as a new settings file would be), or unusable.
struct SettingsAdmission {
    bool usable = true;
    std::optional<Admission> admission;
};

SettingsAdmission admission_of(const fs::path& settings_file) {
    struct stat status {};
    if (::lstat(settings_file.c_str(), &status) != 0) {
        return {errno == ENOENT, std::nullopt};
    }
    if (!S_ISREG(status.st_mode)) {
        return {false, std::nullopt};
    }
    return {true, Admission{status.st_uid, status.st_gid, status.st_mode & write_permissions}};
}

// Gives the open lock file the settings file's owner, group and write permissions as far as this
// process may. Where the group cannot be given, the group's permission is left out, so that
// nobody who may not write the settings file gets in.
void admit_as_settings(int fd, const Admission& admission) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return;
    }
    if (status.st_uid != admission.owner || status.st_gid != admission.group) {
        if (::fchown(fd, admission.owner, admission.group) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(fd, static_cast<uid_t>(-1), admission.group);
        }
        if (::fstat(fd, &status) != 0) {
            return;
        }
    }
    mode_t mode = admission.mode;
    if (status.st_gid != admission.group) {
        mode &= ~static_cast<mode_t>(S_IWGRP);
    }
    if ((status.st_mode & 07777) != mode) {
        [[maybe_unused]] const int ignored = ::fchmod(fd, mode);
    }
}

// Opens the lock file for writing, creating it when missing. A new file is made without any
// permission and then given its owner, group and permissions, so nobody opens it before they are
// right; without a settings file it gets the write permissions a new settings file would get.
// The error number when it cannot be opened.
Result<UniqueFd> open_lock_file(const fs::path& lock_file,
                                const std::optional<Admission>& admission) {
    constexpr int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        UniqueFd fd(::open(lock_file.c_str(), flags));
        if (!fd && errno == ENOENT) {
            fd.reset(::open(lock_file.c_str(), flags | O_CREAT | O_EXCL,
                            admission ? 0 : write_permissions));
            if (!fd && errno == EEXIST) {
                continue; // made by another converter meanwhile
            }
        }
        if (!fd) {
            return fail_with_code(errno);
        }
        if (admission) {
            admit_as_settings(fd.get(), *admission);
        }
        return fd;
    }
    return fail_with_code(EAGAIN);
}

bool is_regular_file(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool may_write(const fs::path& file) {
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

InstanceLock InstanceLock::lock(UniqueFd fd) {
    if (!fd) {
        return InstanceLock(UniqueFd(), Status::unavailable);
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return InstanceLock(std::move(fd), Status::held);
    }
    return InstanceLock(UniqueFd(), errno == EWOULDBLOCK ? Status::busy : Status::unavailable);
}

InstanceLock InstanceLock::on_file(const fs::path& lock_file) {
    return lock(
        UniqueFd(::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)));
}

InstanceLock InstanceLock::beside_settings(const fs::path& settings_file,
                                           const fs::path& lock_file) {
    const SettingsAdmission settings = admission_of(settings_file);
    if (!settings.usable) {
        return InstanceLock(UniqueFd(), Status::unavailable);
    }
    const auto unavailable = [&](const std::string& reason) {
        std::string problem;
        if (settings.admission && may_write(settings_file)) {
            problem = "the settings file " + settings_file.string() + " cannot be locked (" +
                      lock_file.string() + ": " + reason +
                      "); another converter of it is not kept out.";
        }
        return InstanceLock(UniqueFd(), Status::unavailable, std::move(problem));
    };
    Result<UniqueFd> opened = open_lock_file(lock_file, settings.admission);
    if (!opened) {
        return unavailable(std::strerror(opened.error().code));
    }
    UniqueFd fd = std::move(*opened);
    if (!is_regular_file(fd.get())) {
        return unavailable("not a regular file");
    }
    // An open file description's lock: a write lock needs a descriptor open for writing, and it
    // is not lost when another descriptor of the same file is closed.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &whole) == 0) {
        return InstanceLock(std::move(fd), Status::held);
    }
    if (errno == EAGAIN || errno == EACCES) {
        return InstanceLock(UniqueFd(), Status::busy);
    }
    return unavailable(std::strerror(errno));
}

} // namespace pixavo
