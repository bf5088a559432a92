#include "jobs/source_discovery.h"

#include "folder_listing.h"
#include "jpeg_names.h"
#include "name_order.h"
#include "open_folder.h"
#include "path_rules.h"
#include "skipped_folders.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace pixavo {

namespace {

// An entry of a folder as its listing gives it: the name, and the kind when the file system
// tells it (DT_UNKNOWN when not).
struct Entry {
    std::string name;
    unsigned char type;
};

std::string join(const std::string& folder, const std::string& name) {
    return normal_path_form(folder + "/" + name);
}

// Turns the path of a folder, in normal form, into the path of its subfolder `name`, the same path
// join() gives, without going over the whole path again (a name holds no '/'): a deep tree is not
// slowed down by the length of its paths.
void descend(std::string& path, const std::string& name) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
}

// The entries of an open folder in the order of their names. The listing is taken whole before
// anything is done with it.
std::vector<Entry> list_folder(int folder) {
    std::vector<Entry> entries;
    FolderListing listing(UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    while (const dirent* entry = listing.next()) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({name, entry->d_type});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return name_before(a.name, b.name); });
    return entries;
}

FileIdentity id_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

Look look_of(const struct stat& st) {
    Look look;
    look.device = st.st_dev;
    look.inode = st.st_ino;
    look.size = st.st_size;
    look.modified_s = st.st_mtim.tv_sec;
    look.modified_ns = st.st_mtim.tv_nsec;
    return look;
}

// What an entry turned out to be when looked at closely.
struct Sight {
    bool folder = false; // a folder of the walk (not a link to one)
    bool source = false; // a source if its name is a JPEG name
    std::optional<FileIdentity> identity;
    Look look; // as look_at would see it
};

// Looks at the entry `name` of the open folder. A link to a folder is neither a folder of the walk
// nor a source; nor is a link of another user, nor a file of another user with more than one link
// (a hard link made to it, which may lead out of the folder like a link). A link of our own counts
// as what it leads to, and a dangling one as itself. An entry that cannot be looked at is a source,
// so that its conversion says what is wrong.
Sight look_closer(int folder, const std::string& name) {
    Sight sight;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        sight.source = true;
        sight.look.error = errno;
        return sight;
    }
    if (S_ISDIR(st.st_mode)) {
        sight.folder = true;
        return sight;
    }
    if (S_ISLNK(st.st_mode)) {
        if (!is_trusted_link_owner(st.st_uid)) {
            return sight;
        }
        struct stat target {};
        if (::fstatat(folder, name.c_str(), &target, 0) == 0) {
            if (S_ISDIR(target.st_mode)) {
                return sight;
            }
            sight.source = true;
            sight.identity = id_of(target);
            sight.look = look_of(target);
            return sight;
        }
        sight.source = true; // a dangling link: itself
        sight.look = look_of(st);
        return sight;
    }
    if (st.st_nlink > 1 && !is_trusted_link_owner(st.st_uid)) {
        return sight;
    }
    sight.source = true;
    sight.identity = id_of(st);
    sight.look = look_of(st);
    return sight;
}

// True when the entry `name` of the open folder, known as the file `identity`, is a file this
// converter wrote and still holds unchanged.
bool written_by_us(const WalkRules& rules, int folder, const std::string& name,
                   const FileIdentity& identity) {
    if (rules.written == nullptr ||
        (!rules.written->outputs.contains(identity) && !rules.written->moved.contains(identity))) {
        return false;
    }
    const auto now = stamp_at(folder, name.c_str(), true);
    return now && now->file == identity && rules.written->wrote(*now);
}

struct Found {
    ListedSource source;
    Look first; // in a scan, the look taken when the source was listed
};

// True when the source at `path`, in its folder now, is as `first` saw it and nobody has it open
// for writing. Told to `rules.left_for_later` when it is not.
bool unchanged(const std::string& path, const Look& first, const WalkRules& rules) {
    const Result<UniqueFd> folder = open_folder(split_path(path).folder, O_PATH);
    if (!folder) {
        return false; // its folder is gone: nothing to take this time
    }
    const std::string name(file_name_of(path));
    const bool open = open_for_writing(folder->get(), name);
    if (look_at(folder->get(), name) == first && !open) {
        return true;
    }
    if (rules.left_for_later) {
        rules.left_for_later(path, open);
    }
    return false;
}

// The second look at the sources of a scan, at least `settling_time` after the first: the sources
// that changed in between, or that are open for writing, are left out. The first look is the one
// taken at `listed`, or an earlier one (WalkRules::earlier_look) that equals it: a source whose
// earlier look is settling_time old already needs no second look but the one at listing, and the
// walk waits only as long as the youngest of the others needs.
void keep_settled(std::vector<Found>& found, std::chrono::steady_clock::time_point listed,
                  const WalkRules& rules) {
    std::vector<bool> settled(found.size(), false);
    std::optional<std::chrono::steady_clock::time_point> second_look;
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::optional<EarlierLook> earlier;
        if (rules.earlier_look) {
            earlier = rules.earlier_look(found[i].source.path);
        }
        auto first_moment = listed;
        if (earlier && earlier->look == found[i].first) {
            first_moment = std::min(earlier->moment, listed);
        }
        if (first_moment + settling_time <= listed) {
            const Result<UniqueFd> folder =
                open_folder(split_path(found[i].source.path).folder, O_PATH);
            settled[i] =
                folder &&
                !open_for_writing(folder->get(), std::string(file_name_of(found[i].source.path)));
        }
        if (!settled[i]) {
            second_look =
                std::max(second_look.value_or(first_moment), first_moment + settling_time);
        }
    }
    if (!second_look) {
        return;
    }
    rules.wait_for_second_look(*second_look);
    std::size_t i = 0;
    std::erase_if(found, [&](const Found& found_source) {
        const bool keep =
            settled[i++] || unchanged(found_source.source.path, found_source.first, rules);
        return !keep;
    });
}

enum class DotRule { SkipDotEntries, KeepDotEntries };

// A folder on the way from the top of a walk down to the folder being listed.
struct Level {
    std::size_t path_size;      // its path is the walk's current path cut to this size
    FileIdentity identity;      // to know it again when it is opened anew
    std::vector<Entry> entries; // its listing
    std::size_t next = 0;       // the entry to look at next
};

// One walk. The folders on the way down are kept on a stack of their own, so the depth of a tree
// is not limited by the program's stack. Only the folder being listed is open: a parent is closed
// while its subfolder is listed and opened again afterwards through the subfolder's "..", and its
// listing goes on only when that is still the same folder (not moved away during the walk).
class Walk {
public:
    Walk(bool recursive, DotRule dots, const WalkRules& rules)
        : recursive(recursive), dots(dots), rules(rules), skipped(rules.skipped_folders) {}

    // The sources below `folder`, in the order found.
    std::vector<ListedSource> run(const std::string& folder) {
        Result<UniqueFd> top = open_folder(folder, O_RDONLY);
        struct stat own {};
        if (top && ::fstat(top->get(), &own) == 0) {
            path = normal_path_form(folder);
            enter(std::move(*top), id_of(own));
        }
        while (!levels.empty()) {
            step();
        }
        if (rules.leave_unsettled_files) {
            keep_settled(found, std::chrono::steady_clock::now(), rules);
        }
        std::vector<ListedSource> sources;
        sources.reserve(found.size());
        for (Found& each : found) {
            sources.push_back(std::move(each.source));
        }
        return sources;
    }

private:
    // Makes `folder`, open, the folder being listed; `path` is its path already.
    void enter(UniqueFd folder, FileIdentity identity) {
        open = std::move(folder);
        levels.push_back({path.size(), identity, list_folder(open.get())});
    }

    // Takes the next entry of the folder being listed, or leaves the folder when it has none.
    void step() {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            leave();
            return;
        }
        const Entry& entry = level.entries[level.next++];
        if (dots == DotRule::SkipDotEntries && entry.name.front() == '.') {
            return;
        }
        const bool jpeg = is_jpeg_name(entry.name);
        if (entry.type == DT_DIR) {
            enter_subfolder(entry.name);
            return;
        }
        if (!jpeg && (entry.type != DT_UNKNOWN || !recursive)) {
            return;
        }
        Sight sight = look_closer(open.get(), entry.name);
        if (sight.folder) {
            enter_subfolder(entry.name);
            return;
        }
        if (!jpeg || !sight.source ||
            (sight.identity && written_by_us(rules, open.get(), entry.name, *sight.identity))) {
            return;
        }
        found.push_back({{join(path, entry.name), sight.identity}, sight.look});
    }

    // Enters the subfolder `name` of the folder being listed, unless it is to be skipped.
    void enter_subfolder(const std::string& name) {
        if (!recursive) {
            return;
        }
        UniqueFd sub(
            ::openat(open.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!sub || ::fstat(sub.get(), &info) != 0 || skipped.contains(info)) {
            return;
        }
        descend(path, name);
        enter(std::move(sub), id_of(info));
    }

    // Done with the folder being listed: goes back to its parent and opens it again. A parent
    // that is no longer the same folder is left too, with the rest of its listing.
    void leave() {
        levels.pop_back();
        while (!levels.empty()) {
            const Level& parent = levels.back();
            path.resize(parent.path_size);
            UniqueFd up(::openat(open.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!up) { // a subfolder that may be read but not searched
                up = std::move(open_folder(path, O_RDONLY)).value_or(UniqueFd());
            }
            open = std::move(up);
            struct stat again {};
            if (open && ::fstat(open.get(), &again) == 0 && id_of(again) == parent.identity) {
                return;
            }
            levels.pop_back();
        }
        open.reset();
    }

    const bool recursive;
    const DotRule dots;
    const WalkRules& rules;
    const SkippedFolders skipped;
    std::vector<Level> levels; // from the top down to the folder being listed
    std::string path;          // of the folder being listed
    UniqueFd open;             // the folder being listed
    std::vector<Found> found;
};

} // namespace

Look look_at(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, 0) != 0 &&
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Look look;
        look.error = errno;
        return look;
    }
    return look_of(st);
}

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

std::vector<std::string> folders_to_skip(const JobSettings& settings) {
    return folders_to_skip(settings.target, settings.move != 0, settings.move_path);
}

WalkRules walk_rules(const JobSettings& settings, bool scan_cycle) {
    WalkRules rules;
    rules.leave_unsettled_files = scan_cycle;
    rules.skipped_folders = folders_to_skip(settings);
    return rules;
}

std::vector<std::string> paths_of(const std::vector<ListedSource>& sources) {
    std::vector<std::string> paths;
    paths.reserve(sources.size());
    for (const ListedSource& source : sources) {
        paths.push_back(source.path);
    }
    return paths;
}

void collect_tree(const std::string& folder, JobTally& tally, const WalkRules& rules) {
    for (ListedSource& source : Walk(true, DotRule::SkipDotEntries, rules).run(folder)) {
        tally.collected.push_back(std::move(source));
        ++tally.files;
    }
}

void collect_folder(const std::string& folder, JobTally& tally, const WalkRules& rules) {
    for (ListedSource& source : Walk(false, DotRule::SkipDotEntries, rules).run(folder)) {
        tally.collected.push_back(std::move(source));
        ++tally.files;
    }
}

std::vector<ListedSource> tree_sources(const std::string& folder, const WalkRules& rules) {
    return Walk(true, DotRule::SkipDotEntries, rules).run(folder);
}

std::vector<ListedSource> folder_sources(const std::string& folder, const WalkRules& rules) {
    return Walk(false, DotRule::KeepDotEntries, rules).run(folder);
}

} // namespace pixavo
