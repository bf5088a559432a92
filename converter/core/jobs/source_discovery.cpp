#include "source_discovery.h"

#include "path_rules.h"
#include "unique_fd.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace pixavo {

namespace {

enum class EntryKind { File, Folder, Other };

struct Entry {
    std::string name;
    EntryKind kind;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// What an entry is. A link counts as what it points to when that is a file; a link to a folder is
// neither, so it is never walked into.
EntryKind kind_of(const std::string& path, unsigned char type) {
    if (type == DT_DIR) {
        return EntryKind::Folder;
    }
    if (type == DT_REG) {
        return EntryKind::File;
    }
    struct stat st {};
    if (type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EntryKind::Folder;
        }
        if (S_ISREG(st.st_mode)) {
            return EntryKind::File;
        }
        if (!S_ISLNK(st.st_mode)) {
            return EntryKind::Other;
        }
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? EntryKind::File
                                                                 : EntryKind::Other;
}

std::string join(const std::string& folder, const std::string& name) {
    return normal_path_form(folder + "/" + name);
}

// The entries of a folder in the order the file system gives them. The listing is taken whole
// before anything is done with it, so files written into the folder while it is being converted
// (outputs, moved sources) are not taken for sources of this walk.
std::vector<Entry> list_folder(const std::string& folder) {
    std::vector<Entry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return entries;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({name, kind_of(join(folder, name), entry->d_type)});
    }
    return entries;
}

enum class DotRule { SkipDotEntries, KeepDotEntries };

struct Walk {
    bool recursive;
    DotRule dots;
    const WalkRules& rules;
    const std::function<void(const std::string&)>& take;

    void run(const std::string& folder) const {
        for (const Entry& entry : list_folder(folder)) {
            if (dots == DotRule::SkipDotEntries && entry.name.front() == '.') {
                continue;
            }
            const std::string path = join(folder, entry.name);
            if (entry.kind == EntryKind::Folder) {
                if (recursive) {
                    run(path);
                }
                continue;
            }
            if (entry.kind != EntryKind::File || !is_jpeg_name(entry.name)) {
                continue;
            }
            if (rules.leave_unsettled_files && is_still_being_written(path)) {
                continue;
            }
            take(path);
        }
    }
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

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

bool is_still_being_written(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                       static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    if (age < 2.0) {
        return true;
    }
    // A read lease is refused while any process has the file open for writing.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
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
