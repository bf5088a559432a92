#include "path_rules.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

// "//a///b/" becomes "/a/b/"; a single slash at the end stays, and so do "." and "..".
std::string collapse_separators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The last '/' of a run is the one kept.
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            continue;
        }
        out.push_back(path[i]);
    }
    return out;
}

std::string normal_path_form(std::string_view path) {
    return collapse_separators(path);
}

// Only links made by the effective user or by root are followed, so another user cannot redirect
// the walk.
bool is_trusted_link_owner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

bool is_trusted_folder_owner(uid_t owner) {
    return is_trusted_link_owner(owner); // the same owners: the user and root
}

namespace {

// The most links one folder path may lead through, as the system allows for a path lookup.
constexpr int most_links = 40;

// The names of a path's levels, without empty ones and ".".
std::deque<std::string> levels_of(std::string_view path) {
    // "/a//./b/../c" gives a, b, .., c. The ".." is kept because after a link it may lead
    // somewhere other than the text suggests; the walk enters it like any other level.
    std::deque<std::string> levels;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t slash = std::min(path.find('/', begin), path.size());
        const std::string_view level = path.substr(begin, slash - begin);
        if (!level.empty() && level != ".") {
            levels.emplace_back(level);
        }
        begin = slash + 1;
    }
    return levels;
}

// readlinkat cuts a long text without saying so, so a result that fills the buffer may be
// incomplete. A text of exactly 256 bytes is therefore read again with 512.
std::optional<std::string> link_text(int folder, const std::string& name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

bool owned_by_us_or_root(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && is_trusted_folder_owner(info.st_uid);
}

// O_PATH needs no read permission on the folder; the descriptor serves only as a starting point
// for the *at calls.
UniqueFd open_start(bool absolute) {
    return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Where a walk starts: the folder `at`, named `reached` in results.
struct WalkStart {
    UniqueFd at;
    std::string reached;
};

WalkStart start_of(std::string_view folder) {
    const bool absolute = !folder.empty() && folder.front() == '/';
    return {open_start(absolute), absolute ? "" : "."};
}

// Enters (and, when `create` is set, makes) every level of `left` from `start`. With `owned` set,
// every folder entered must belong to this process's effective user or to root.
FolderCreation walk_from(WalkStart start, std::deque<std::string> left, bool create, bool owned) {
    FolderCreation result;
    const auto failed = [&result](int error) {
        result.folder.reset();
        result.error = error;
        return std::move(result);
    };
    UniqueFd at = std::move(start.at);
    if (!at) {
        return failed(errno);
    }
    std::string reached = std::move(start.reached); // the levels entered so far, for the result
    int links = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.front());
        left.pop_front();
        const std::string here = reached + "/" + name;
        struct stat info {};
        if (::fstatat(at.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !create) {
                return failed(errno);
            }
            if (::mkdirat(at.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                return failed(errno);
            }
            if (::fstatat(at.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return failed(errno);
            }
        }
        if (S_ISLNK(info.st_mode)) {
            if (!is_trusted_link_owner(info.st_uid)) {
                result.refused_link = here;
                return failed(EPERM);
            }
            const std::optional<std::string> text = link_text(at.get(), name);
            if (!text) {
                return failed(errno);
            }
            if (++links > most_links) {
                return failed(ELOOP);
            }
            // The link's own levels come next, from the top when it names an absolute path.
            std::deque<std::string> levels = levels_of(*text);
            left.insert(left.begin(), levels.begin(), levels.end());
            if (!text->empty() && text->front() == '/') {
                at = open_start(true);
                if (!at) {
                    return failed(errno);
                }
                reached.clear();
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            return failed(ENOTDIR);
        }
        // Entered without following anything: a level swapped for a link since the look above
        // fails here instead.
        UniqueFd next(
            ::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return failed(errno);
        }
        if (owned && !owned_by_us_or_root(next.get())) {
            result.foreign_folder = here;
            return failed(EPERM);
        }
        at = std::move(next);
        reached = here;
    }
    result.folder = std::move(at);
    return result;
}

FolderCreation walk_into(std::string_view folder, bool create) {
    return walk_from(start_of(folder), levels_of(folder), create, false);
}

// The folder part of `path`: everything before its last '/' ("/" for a file in the root folder,
// "" for a bare name).
std::string_view parent_text(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

} // namespace

FolderCreation create_parent_folders(std::string_view path) {
    return walk_into(parent_text(path), true);
}

FolderCreation create_owned_parent_folders(std::string_view top, std::string_view path) {
    std::string top_form = normal_path_form(top);
    if (top_form.size() > 1 && top_form.back() == '/') {
        top_form.pop_back();
    }
    const std::string_view folder = parent_text(path);
    const bool below_top =
        !top_form.empty() && folder.starts_with(top_form) &&
        (folder.size() == top_form.size() || top_form == "/" || folder[top_form.size()] == '/');
    if (!below_top) {
        return walk_from(start_of(folder), levels_of(folder), true, true);
    }
    // The folders up to the top are anyone's; the top and what lies below it must be ours.
    FolderCreation made = walk_into(top_form, true);
    if (!made) {
        return made;
    }
    if (!owned_by_us_or_root(made.folder.get())) {
        made.folder.reset();
        made.error = EPERM;
        made.foreign_folder = top_form;
        return made;
    }
    return walk_from({std::move(made.folder), top_form == "/" ? "" : top_form},
                     levels_of(folder.substr(top_form.size())), true, true);
}

std::string only_copy_refusal(std::string_view folder) {
    return "not putting the only copy into `" + std::string(folder) +
           "', a folder owned by another user";
}

FolderCreation create_folder_chain(std::string_view path) {
    return walk_into(path, true);
}

std::string_view file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The three parts joined give the path back. "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz",
// while ".hidden" has an empty base and is all extension.
PathParts split_path(std::string_view path) {
    PathParts parts;
    const std::string_view name = file_name_of(path);
    parts.folder = std::string(path.substr(0, path.size() - name.size()));
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        parts.base = std::string(name);
    } else {
        parts.base = std::string(name.substr(0, dot));
        parts.extension = std::string(name.substr(dot));
    }
    return parts;
}

} // namespace pixavo
