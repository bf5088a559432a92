#include "source_discovery.h"

#include "path_rules.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace pixavo {

namespace {

// How long a file in a scan must stay unchanged before it is taken.
constexpr std::chrono::seconds settling_time{2};

enum class EntryKind { Folder, LinkedFolder, Other };

struct Entry {
    std::string name;
    EntryKind kind;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// What the entry `name` of the open folder is. A link to a folder is not a folder of the walk.
EntryKind kind_of(int folder, const std::string& name, unsigned char type) {
    if (type == DT_DIR) {
        return EntryKind::Folder;
    }
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return EntryKind::Other;
        }
        if (S_ISDIR(st.st_mode)) {
            return EntryKind::Folder;
        }
        if (!S_ISLNK(st.st_mode)) {
            return EntryKind::Other;
        }
    } else if (type != DT_LNK) {
        return EntryKind::Other;
    }
    return ::fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)
               ? EntryKind::LinkedFolder
               : EntryKind::Other;
}

std::string join(const std::string& folder, const std::string& name) {
    return normal_path_form(folder + "/" + name);
}

// Opens the folder named by `path` (following links, as the path says), however long the path
// is: a path longer than the system takes in one call is entered a piece at a time.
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

// The entries of an open folder in the order the file system gives them. The listing is taken
// whole before anything is done with it.
std::vector<Entry> list_folder(int folder) {
    std::vector<Entry> entries;
    UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::unique_ptr<DIR, DirCloser> dir(own ? ::fdopendir(own.get()) : nullptr);
    if (!dir) {
        return entries;
    }
    own.release(); // now closed with the listing
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({name, kind_of(folder, name, entry->d_type)});
    }
    return entries;
}

struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderId&) const = default;
};

FolderId id_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

std::optional<FolderId> folder_id(const std::string& path) {
    UniqueFd folder = open_folder(path, O_PATH);
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        return std::nullopt;
    }
    return id_of(st);
}

// One look at a source: enough to tell whether it changed between two looks.
struct Look {
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;

    bool operator==(const Look&) const = default;
};

// What a link points to, or the entry itself when that cannot be reached.
Look look_at(int folder, const std::string& name) {
    struct stat st {};
    Look look;
    if (::fstatat(folder, name.c_str(), &st, 0) != 0 &&
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        look.error = errno;
        return look;
    }
    look.device = st.st_dev;
    look.inode = st.st_ino;
    look.size = st.st_size;
    look.modified_s = st.st_mtim.tv_sec;
    look.modified_ns = st.st_mtim.tv_nsec;
    return look;
}

// True when some process has the file open for writing. Where the system cannot tell (a file
// system without leases, or a file of another user without the right to lease it) this is false.
bool open_for_writing(int folder, const std::string& name) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Should a writer open the file while the lease is held, the system signals us to give it up;
    // its usual signal for that ends a process, so it is asked for one that is ignored instead.
    ::fcntl(fd.get(), F_SETSIG, SIGURG);
    // A read lease is refused while any process has the file open for writing.
    if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

struct Found {
    std::string path;
    Look first; // in a scan, the look taken when the source was listed
};

// The second look at the sources of a scan, at least `settling_time` after the first: the sources
// that changed in between, or that are open for writing, are left out.
void keep_settled(std::vector<Found>& found, std::chrono::steady_clock::time_point listed) {
    if (found.empty()) {
        return;
    }
    std::this_thread::sleep_until(listed + settling_time);
    std::erase_if(found, [](const Found& source) {
        const UniqueFd folder = open_folder(split_path(source.path).folder, O_PATH);
        if (!folder) {
            return true; // its folder is gone: nothing to take this time
        }
        const std::string name(file_name_of(source.path));
        return look_at(folder.get(), name) != source.first || open_for_writing(folder.get(), name);
    });
}

enum class DotRule { SkipDotEntries, KeepDotEntries };

struct Walk {
    bool recursive;
    DotRule dots;
    const WalkRules& rules;
    const std::function<void(const std::string&)>& take;

    // Lists the sources below `folder`, then hands them to `take` in the order found.
    void run(const std::string& folder) const {
        std::vector<FolderId> skipped;
        for (const std::string& path : rules.skipped_folders) {
            if (const auto id = folder_id(path)) {
                skipped.push_back(*id);
            }
        }
        std::vector<Found> found;
        if (UniqueFd top = open_folder(folder, O_RDONLY)) {
            list_sources(top, folder, skipped, found);
        }
        if (rules.leave_unsettled_files) {
            keep_settled(found, std::chrono::steady_clock::now());
        }
        for (const Found& source : found) {
            take(source.path);
        }
    }

    void list_sources(UniqueFd& folder, const std::string& path,
                      const std::vector<FolderId>& skipped, std::vector<Found>& found) const {
        struct stat own {};
        if (::fstat(folder.get(), &own) != 0) {
            return;
        }
        for (const Entry& entry : list_folder(folder.get())) {
            if (dots == DotRule::SkipDotEntries && entry.name.front() == '.') {
                continue;
            }
            const std::string entry_path = join(path, entry.name);
            if (entry.kind == EntryKind::Folder) {
                if (recursive &&
                    !list_subfolder(folder, path, own, entry.name, entry_path, skipped, found)) {
                    return;
                }
                continue;
            }
            if (entry.kind == EntryKind::LinkedFolder || !is_jpeg_name(entry.name)) {
                continue;
            }
            found.push_back({entry_path, rules.leave_unsettled_files
                                             ? look_at(folder.get(), entry.name)
                                             : Look{}});
        }
    }

    // Lists the subfolder `name` of `folder` unless it is to be skipped. So that a deep tree does
    // not hold one descriptor per level, `folder` is closed meanwhile and opened again afterwards;
    // false when it is no longer the same folder (it was moved away during the walk).
    bool list_subfolder(UniqueFd& folder, const std::string& path, const struct stat& own,
                        const std::string& name, const std::string& subpath,
                        const std::vector<FolderId>& skipped, std::vector<Found>& found) const {
        UniqueFd sub(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!sub || ::fstat(sub.get(), &info) != 0 ||
            std::find(skipped.begin(), skipped.end(), id_of(info)) != skipped.end()) {
            return true;
        }
        folder.reset();
        list_sources(sub, subpath, skipped, found);
        folder.reset(::openat(sub.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) { // a subfolder that may be read but not searched
            folder = open_folder(path, O_RDONLY);
        }
        struct stat again {};
        return folder && ::fstat(folder.get(), &again) == 0 && id_of(again) == id_of(own);
    }
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::vector<std::string> folders_to_skip(const JobSettings& settings) {
    std::vector<std::string> folders;
    if (!settings.target.empty()) {
        folders.push_back(settings.target);
    }
    if (settings.move != 0 && !settings.move_path.empty()) {
        folders.push_back(settings.move_path);
    }
    return folders;
}

WalkRules walk_rules(const JobSettings& settings, bool scan_cycle) {
    WalkRules rules;
    rules.leave_unsettled_files = scan_cycle;
    rules.skipped_folders = folders_to_skip(settings);
    return rules;
}

bool is_skipped_folder(const std::string& folder, const std::vector<std::string>& skipped) {
    const auto id = folder_id(folder);
    if (!id) {
        return false;
    }
    return std::any_of(skipped.begin(), skipped.end(),
                       [&id](const std::string& path) { return folder_id(path) == id; });
}

bool is_jpeg_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        c = lower(c);
    }
    return extension == ".jpg" || extension == ".jpeg" || extension == ".jpe";
}

void collect_tree(const std::string& folder, JobTally& tally, const WalkRules& rules) {
    const std::function<void(const std::string&)> take = [&](const std::string& path) {
        tally.collected.push_back(path);
        ++tally.files;
    };
    Walk{true, DotRule::SkipDotEntries, rules, take}.run(folder);
}

void collect_folder(const std::string& folder, JobTally& tally, const WalkRules& rules) {
    const std::function<void(const std::string&)> take = [&](const std::string& path) {
        tally.collected.push_back(path);
        ++tally.files;
    };
    Walk{false, DotRule::SkipDotEntries, rules, take}.run(folder);
}

std::vector<std::string> tree_sources(const std::string& folder, const WalkRules& rules) {
    std::vector<std::string> sources;
    const std::function<void(const std::string&)> take = [&](const std::string& path) {
        sources.push_back(path);
    };
    Walk{true, DotRule::SkipDotEntries, rules, take}.run(folder);
    return sources;
}

std::vector<std::string> folder_sources(const std::string& folder, const WalkRules& rules) {
    std::vector<std::string> sources;
    const std::function<void(const std::string&)> take = [&](const std::string& path) {
        sources.push_back(path);
    };
    Walk{false, DotRule::KeepDotEntries, rules, take}.run(folder);
    return sources;
}

} // namespace pixavo
