#include "folder_watch.h"

#include "folder_listing.h"
#include "open_folder.h"
#include "path_rules.h"
#include "skipped_folders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace pixavo {

namespace {

// What a watched folder tells: its entries that arrive (moved in, made, written and closed, or
// with new attributes: a link made to a file, its mode or times set after it was written), its
// subfolders that move away, and its own end.
constexpr std::uint32_t watched_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_EXCL_UNLINK | IN_ONLYDIR;

// File systems whose files other machines change without this machine's watches hearing of it.
struct NetworkKind {
    long magic;
    const char* name;
};
constexpr NetworkKind network_kinds[] = {
    {NFS_SUPER_MAGIC, "NFS"},
    {SMB_SUPER_MAGIC, "SMB"},
    {static_cast<long>(0xFF534D42), "CIFS"},
    {static_cast<long>(0xFE534D42), "SMB2"},
    {static_cast<long>(0x65735546), "FUSE"},
    {CODA_SUPER_MAGIC, "Coda"},
    {AFS_SUPER_MAGIC, "AFS"},
    {static_cast<long>(0x6B414653), "AFS"},
    {static_cast<long>(0x564C), "NCP"},
    {static_cast<long>(0x47504653), "GPFS"},
    {static_cast<long>(0x0BD00BD0), "Lustre"},
    {static_cast<long>(0x00C36400), "Ceph"},
    {V9FS_MAGIC, "9P"},
};

std::string subfolder(const std::string& folder, const std::string& name) {
    return normal_path_form(folder + "/" + name);
}

bool below(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder.back() == '/' || path[folder.size()] == '/'));
}

} // namespace

std::optional<std::string> network_file_system(int folder) {
    struct statfs where {};
    if (::fstatfs(folder, &where) != 0) {
        return std::nullopt;
    }
    for (const NetworkKind& kind : network_kinds) {
        if (static_cast<long>(where.f_type) == kind.magic) {
            return kind.name;
        }
    }
    return std::nullopt;
}

FolderWatch::FolderWatch(std::optional<std::size_t> most_watches) : most_watches_(most_watches) {}

void FolderWatch::follow(const std::string& top, bool recursive,
                         const std::vector<std::string>& skip) {
    paths_.clear();
    gaps_ = {};
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        gaps_.unavailable = std::strerror(errno);
        return;
    }
    recursive_ = recursive;
    skip_ = skip;
    add_tree(normal_path_form(top));
}

void FolderWatch::add_tree(const std::string& path) {
    if (!fd_) {
        return;
    }
    const SkippedFolders skipped(skip_);
    // Folders still to watch, each with the parent it was found in open; a stack of its own, so
    // that the depth of a tree is not limited by the program's stack.
    std::vector<std::string> folders{path};
    bool top = true;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        Result<UniqueFd> opened = open_folder(folder, O_RDONLY);
        UniqueFd open = opened ? std::move(*opened) : UniqueFd();
        struct stat info {};
        if (!open || ::fstat(open.get(), &info) != 0 || (!top && skipped.contains(info))) {
            top = false;
            continue;
        }
        top = false;
        watch_one(folder, open.get());
        if (!recursive_ || !gaps_.over_limit_folder.empty()) {
            continue;
        }
        FolderListing listing(
            UniqueFd(::openat(open.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        while (const dirent* entry = listing.next()) {
            const std::string name = entry->d_name;
            if (name.front() == '.') {
                continue; // ".", "..", and the folders a walk of the tree skips
            }
            struct stat sub {};
            if (entry->d_type == DT_DIR ||
                (entry->d_type == DT_UNKNOWN &&
                 ::fstatat(open.get(), name.c_str(), &sub, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(sub.st_mode))) {
                folders.push_back(subfolder(folder, name));
            }
        }
    }
}

void FolderWatch::watch_one(const std::string& path, int folder_fd) {
    if (gaps_.network_folder.empty()) {
        if (const auto kind = network_file_system(folder_fd)) {
            gaps_.network_folder = path;
            gaps_.network_kind = *kind;
        }
    }
    if (!gaps_.over_limit_folder.empty()) {
        return;
    }
    int watch = -1;
    if (most_watches_ && paths_.size() >= *most_watches_) {
        errno = ENOSPC;
    } else {
        // Through the open folder, so that a path of any length, or a link put in its place
        // meanwhile, changes nothing.
        const std::string by_descriptor = "/proc/self/fd/" + std::to_string(folder_fd);
        watch = ::inotify_add_watch(fd_.get(), by_descriptor.c_str(), watched_events);
    }
    if (watch >= 0) {
        paths_[watch] = path;
    } else if (errno == ENOSPC) {
        gaps_.over_limit_folder = path;
    }
}

void FolderWatch::forget_tree(const std::string& path) {
    for (auto it = paths_.begin(); it != paths_.end();) {
        if (below(it->second, path)) {
            ::inotify_rm_watch(fd_.get(), it->first);
            it = paths_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<WatchedChange> FolderWatch::read_changes() {
    std::vector<WatchedChange> changes;
    if (!fd_) {
        return changes;
    }
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        if (got <= 0) {
            break; // nothing more to read now (EAGAIN), or interrupted: read again at the next wait
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                gaps_.overflowed = true;
                continue;
            }
            const auto folder = paths_.find(event->wd);
            if (folder == paths_.end()) {
                continue;
            }
            if ((event->mask & IN_IGNORED) != 0) {
                paths_.erase(folder); // the folder is gone, and its watch with it
                continue;
            }
            if (event->len == 0) {
                continue;
            }
            WatchedChange change{subfolder(folder->second, event->name),
                                 (event->mask & IN_ISDIR) != 0, false};
            if (change.folder && recursive_ && event->name[0] != '.') {
                if ((event->mask & IN_MOVED_FROM) != 0) {
                    forget_tree(change.path);
                    change.left = true;
                } else if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    forget_tree(change.path); // a folder moved within the tree: watched anew
                    add_tree(change.path);
                }
            }
            if ((event->mask & IN_MOVED_FROM) != 0 && !change.left) {
                continue; // a file that went away brings nothing
            }
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

} // namespace pixavo
