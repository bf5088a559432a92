/*
 * Opens a picture through a descriptor of its folder and holds both descriptors, so that reading,
 * checking and removing refer to one file even if paths above it are renamed meanwhile. Opening
 * records two identities: the folder entry, which may be a link, and the state of the file behind
 * it. The later checks compare the name against the first and the open descriptor against the
 * second. Removal repeats both checks before it unlinks, while the removability test only predicts
 * the outcome and deletes nothing.
 */
#include "placing/open_source.h"

#include "file_io.h"
#include "library/jpeg_reader.h"
#include "open_folder.h"
#include "path_rules.h"
#include "placing/temporary_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pixavo {

namespace {

std::optional<FileIdentity> entry_at(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

// Whether the open file or folder `fd` is marked immutable or append-only, which keeps its name
// (or the names in it) from being removed, whoever asks. False where the marks cannot be read.
bool marked_unremovable(int fd) {
    int marks = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &marks) == 0 &&
           (marks & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

} // namespace

SourceState SourceState::of(const struct stat& info) {
    return {info.st_dev,          info.st_ino,         info.st_size,         info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec, info.st_nlink};
}

bool SourceState::unchanged_since(const SourceState& earlier) const {
    // A second hard link moves the change time and takes the link count from 1 to 2, so the state
    // still matches. A chmod moves the change time but leaves the count at 1, so the file counts
    // as changed.
    const bool same_change_time =
        changed_s == earlier.changed_s && changed_ns == earlier.changed_ns;
    return device == earlier.device && inode == earlier.inode && size == earlier.size &&
           modified_s == earlier.modified_s && modified_ns == earlier.modified_ns &&
           (same_change_time || links != earlier.links);
}

SourceOpening OpenSource::open(const std::string& path, const std::optional<FileIdentity>& listed,
                               const std::optional<SourceState>& expected) {
    SourceOpening result;
    // Moves the result out, so it must be the last use of it on a failing path, with the changed
    // flag set beforehand.
    const auto refuse = [&](const std::string& reason) {
        result.message = "unable to open image `" + path + "': " + reason;
        return std::move(result);
    };
    const std::string name(file_name_of(path));
    if (name.empty()) {
        return refuse(std::strerror(EISDIR));
    }
    OpenSource source;
    Result<UniqueFd> folder = open_folder(folder_of(path), O_PATH);
    if (!folder) {
        return refuse(std::strerror(folder.error().code));
    }
    source.folder_ = std::move(*folder);
    struct stat entry {};
    if (::fstatat(source.folder_.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return refuse(std::strerror(errno));
    }
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the
    // regular file check below could refuse it.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISLNK(entry.st_mode)) {
        if (!is_trusted_link_owner(entry.st_uid)) {
            return refuse("not following a link owned by another user");
        }
    } else {
        // If a link replaces the entry after the look above, the open fails instead of following
        // it.
        flags |= O_NOFOLLOW;
    }
    source.file_.reset(::openat(source.folder_.get(), name.c_str(), flags));
    struct stat info {};
    if (!source.file_ || ::fstat(source.file_.get(), &info) != 0) {
        return refuse(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse("not a regular file");
    }
    source.path_ = path;
    source.name_ = name;
    source.state_ = SourceState::of(info);
    // Taken from the entry, not from the open file: for a link the two differ, and removal
    // concerns the link's own name.
    source.entry_ = {entry.st_dev, entry.st_ino};
    // The entry that was opened must be the one that was looked at: a link swapped in between is
    // not followed.
    const bool same_entry = entry_at(source.folder_.get(), name) == source.entry_;
    // A name that has vanished yields no identity, which differs from the recorded entry and so
    // also counts as changed.
    if (!same_entry || (listed && source.state_.file() != *listed) ||
        (expected && !source.state_.unchanged_since(*expected))) {
        result.changed = true;
        return refuse("the file changed since it was listed");
    }
    result.source.emplace(std::move(source));
    return result;
}

Result<std::string> OpenSource::read() const {
    std::string data;
    // The extra byte lets one read prove the end: a file of 10 bytes is asked for 11 and returns
    // 10. Had it grown to 30, the reads would bring 11, 11 and then 8 of 22 bytes. An empty file
    // is asked for 1 byte and gives an empty string.
    std::size_t size = static_cast<std::size_t>(state_.size) + 1;
    for (;;) {
        const std::size_t had = data.size();
        data.resize(had + size);
        const Result<std::size_t> n =
            read_at(file_.get(), reinterpret_cast<unsigned char*>(data.data() + had), size, had);
        if (!n) {
            return fail(n.error());
        }
        data.resize(had + *n);
        if (*n < size) {
            return data;
        }
        size = data.size(); // it grew since it was opened: read on
    }
}

bool OpenSource::unchanged() const {
    struct stat info {};
    return ::fstat(file_.get(), &info) == 0 && SourceState::of(info).unchanged_since(state_);
}

// For a link, the entry comparison covers the link itself and the descriptor check covers its
// target.
bool OpenSource::still_named() const {
    return entry_at(folder_.get(), name_) == entry_ && unchanged();
}

Result<> OpenSource::removable() const {
    struct stat folder {};
    struct stat entry {};
    if (::fstat(folder_.get(), &folder) != 0) {
        return fail_with_code(errno);
    }
    if (::fstatat(folder_.get(), name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        FileIdentity{entry.st_dev, entry.st_ino} != entry_) {
        return {}; // the name leads elsewhere now, which remove() tells
    }
    // Write and search rights on the folder, and a file system that may be written.
    if (::faccessat(folder_.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return fail_with_code(errno);
    }
    struct statvfs volume {};
    if (::fstatvfs(folder_.get(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
        return fail_with_code(EROFS);
    }
    // In a sticky folder only the owner of the name or of the folder removes it (and root).
    const uid_t user = ::geteuid();
    // With a folder of mode 1777 owned by root, user 1000 may not remove an entry owned by user
    // 1001.
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && entry.st_uid != user &&
        folder.st_uid != user) {
        return fail_with_code(EPERM);
    }
    // The marks are read from the open file, so they matter only when the entry is that file;
    // marks on a link's target do not keep the link from being removed.
    if (FileIdentity{entry.st_dev, entry.st_ino} == state_.file() &&
        marked_unremovable(file_.get())) {
        return fail_with_code(EPERM);
    }
    // The held folder descriptor was opened with O_PATH, which does not allow this ioctl, so the
    // folder is opened again for reading. If that is refused, the folder's marks are left
    // unchecked.
    const UniqueFd listing(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing && marked_unremovable(listing.get())) {
        return fail_with_code(EPERM);
    }
    return {};
}

Result<> OpenSource::remove() const {
    if (!still_named()) {
        return fail_with_code(ESTALE);
    }
    // Removes a link itself, not its target; without AT_REMOVEDIR a folder is refused.
    if (::unlinkat(folder_.get(), name_.c_str(), 0) != 0) {
        return fail_with_code(errno);
    }
    return {};
}

JpegRead read_source(ImageInfo* info, const OpenSource& source) {
    const Result<std::string> data = source.read();
    if (!data) {
        return {{}, failure_message("unable to read image", source.path(), data.error().code)};
    }
    // Queried after the read and from the same descriptor, so the times belong to the file whose
    // bytes are decoded, even if its name now leads elsewhere.
    struct stat file {};
    if (::fstat(source.fd(), &file) != 0) {
        return {{}, failure_message("unable to read image", source.path(), errno)};
    }
    return read_jpeg(info, *data, source.path(), &file);
}

} // namespace pixavo
