/*
 * Makes files and folders that vanish with their owner unless given a final name, and clears away
 * those that ended processes left. A file starts unnamed where possible, else under a hidden name;
 * a non-empty path_ tells the destructor that there is something to remove. An unnamed file is
 * named later by linking its descriptor through /proc. The pattern builder and the name parser
 * must agree on one format, since the clean-up acts on the process number it reads from a name.
 */
#include "placing/temporary_files.h"

#include "folder_listing.h"
#include "path_rules.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

constexpr std::string_view marker = "pixavo-";
constexpr std::size_t random_length = 6; // as mkstemp fills in

// Read from /proc because umask() tells the mask only by setting it, which would briefly change it
// for other threads too. The digits are octal: "0022" gives 022, which is also the answer when no
// such line is found.
mode_t read_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

bool random_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Fills the last six characters of `pattern` with letters and digits at random, as mkstemp does.
void fill_random(std::string& pattern) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[random_length] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without enough random bytes, the process number and the clock give a weaker seed;
        // give_hidden_name tries again when a name is taken.
        const auto seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::clock());
        for (std::size_t i = 0; i < random_length; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
    }
    for (std::size_t i = 0; i < random_length; ++i) {
        pattern[pattern.size() - random_length + i] = letters[bytes[i] % (sizeof letters - 1)];
    }
}

// A new file without a name in `folder`, or none (errno set) where the file system refuses one.
UniqueFd open_unnamed(const std::string& folder) {
    return UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

// The link through which a descriptor's file can be given a name.
std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// True when `pid` names no process at all; false also when that cannot be told.
bool process_is_gone(pid_t pid) {
    // Signal 0 sends nothing and only checks the number. EPERM would mean that the process exists
    // but may not be signalled, so only ESRCH counts as gone.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

mode_t process_umask() {
    static const mode_t mask = read_umask();
    return mask;
}

std::string folder_of(const std::string& path) {
    std::string folder = split_path(path).folder;
    if (folder.empty()) {
        return ".";
    }
    if (folder.size() > 1) {
        folder.pop_back();
    }
    return folder;
}

std::string failure_message(const std::string& what, const std::string& path, int error) {
    return what + " `" + path + "': " + std::strerror(error);
}

std::string hidden_temporary_pattern(const std::string& folder, std::string_view hint) {
    // Kept short enough that the pattern stays within the longest file name.
    constexpr std::size_t longest_kept = 200;
    // The longest name has 1 + 200 + 1 bytes for the dots and the hint, 7 for the marker, up to 10
    // for the process number, 1 for the hyphen and 6 at the end: 226, below the usual limit of
    // 255.
    std::string name = ".";
    if (!hint.empty()) {
        name += std::string(hint.substr(0, longest_kept)) + ".";
    }
    name +=
        std::string(marker) + std::to_string(::getpid()) + "-" + std::string(random_length, 'X');
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Parsed from the end, since a hint may itself hold dots, digits or hyphens. From
// ".a.png.pixavo-4821-Ab3xYz" the last six characters and the hyphen come off, "4821" is the
// number, and ".a.png.pixavo-" must end with the marker after a dot. `pid` is set only on success.
bool is_temporary_name(std::string_view name, pid_t& pid) {
    // ".pixavo-<pid>-XXXXXX" or ".<hint>.pixavo-<pid>-XXXXXX"
    if (name.size() < 1 + marker.size() + 3 + random_length || name.front() != '.') {
        return false;
    }
    const std::string_view random = name.substr(name.size() - random_length);
    for (const char c : random) {
        if (!random_character(c)) {
            return false;
        }
    }
    std::string_view rest = name.substr(0, name.size() - random_length);
    if (rest.back() != '-') {
        return false;
    }
    rest.remove_suffix(1);
    const auto digits = rest.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == rest.size()) {
        return false;
    }
    const std::string_view number = rest.substr(digits + 1);
    rest = rest.substr(0, digits + 1);
    if (rest.size() < marker.size() + 1 || !rest.ends_with(marker) ||
        rest[rest.size() - marker.size() - 1] != '.') {
        return false;
    }
    pid_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for pid_t is refused here instead of turning into another process's
    // number.
    if (error != std::errc() || end != number.data() + number.size() || value <= 0) {
        return false;
    }
    pid = value;
    return true;
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

// Either way the file starts with mode 0600. fchmod does not apply the umask, so it is taken off
// by hand: 0666 with a umask of 022 gives 0644.
Result<> TemporaryFile::create(const std::string& folder, std::string_view hint) {
    UniqueFd unnamed = open_unnamed(folder);
    if (unnamed) {
        fd_ = std::move(unnamed);
        path_.clear();
        ::fchmod(fd_.get(), 0666 & ~process_umask());
        return {};
    }
    // A file system without unnamed files: a hidden name, which the owner removes.
    std::string pattern = hidden_temporary_pattern(folder, hint);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail_with_code(errno);
    }
    fd_.reset(fd);
    path_ = std::move(pattern);
    ::fchmod(fd_.get(), 0666 & ~process_umask());
    return {};
}

Result<> TemporaryFile::adopt(const std::string& path) {
    // A symbolic link as the last part of the path is refused. path_ is set only after the open,
    // so a failed call does not take charge of the file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return fail_with_code(errno);
    }
    fd_ = std::move(fd);
    path_ = path;
    return {};
}

Result<> TemporaryFile::give_hidden_name(const std::string& folder) {
    if (named()) {
        return {};
    }
    std::string pattern = hidden_temporary_pattern(folder);
    const std::string self = descriptor_path(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_random(pattern);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            path_ = std::move(pattern);
            return {};
        }
        // linkat never replaces a name, so EEXIST only means that this one is taken and another is
        // worth trying. Other errors, such as a folder on another file system, would just repeat.
        if (errno != EEXIST) {
            return fail_with_code(errno);
        }
    }
    return fail_with_code(EEXIST);
}

// path_ stays unchanged, so the destructor does not remove the new name.
Result<> TemporaryFile::link_without_replacing(const std::string& name) const {
    const std::string self = descriptor_path(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return fail_with_code(errno);
    }
    return {};
}

// An unnamed file must have been linked before this, or closing it loses its content.
void TemporaryFile::keep() {
    fd_.reset();
    path_.clear();
}

Result<> TemporaryFolder::create(const std::string& parent) {
    std::string pattern = hidden_temporary_pattern(parent);
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail_with_code(errno);
    }
    // Set before the open, so that remove() can delete the folder if the open fails.
    path_ = std::move(pattern);
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd_) {
        // Saved first, because remove() may change errno.
        const int error = errno;
        remove();
        return fail_with_code(error);
    }
    return {};
}

void TemporaryFolder::remove() {
    fd_.reset();
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }
}

std::size_t remove_stale_temporaries(const std::string& folder) {
    const UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) {
        return 0;
    }
    FolderListing listing(UniqueFd(::fcntl(at.get(), F_DUPFD_CLOEXEC, 0)));
    if (!listing) {
        return 0;
    }
    const uid_t user = ::geteuid();
    std::size_t removed = 0;
    while (const dirent* entry = listing.next()) {
        const std::string_view name = entry->d_name;
        pid_t pid = 0;
        struct stat info {};
        // The name test comes first because it sets the `pid` that the last test needs. A symbolic
        // link is examined itself, not its target, and stays, being neither a regular file nor a
        // folder.
        if (!is_temporary_name(name, pid) ||
            ::fstatat(at.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid != user || !process_is_gone(pid)) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            removed += ::unlinkat(at.get(), entry->d_name, 0) == 0 ? 1 : 0;
        } else if (S_ISDIR(info.st_mode)) {
            // Reached through the open folder, so that the folder's own path is not looked up
            // again.
            std::error_code error;
            std::filesystem::remove_all(descriptor_path(at.get()) + "/" + std::string(name), error);
            removed += error ? 0 : 1;
        }
    }
    return removed;
}

void StaleTemporaries::remove_once(const std::string& folder) {
    {
        const std::lock_guard lock(mutex_);
        // Marked before the removal, which runs without the lock: other folders need not wait, and
        // a second call for this one returns even while the first is still removing.
        if (!done_.insert(folder).second) {
            return;
        }
    }
    remove_stale_temporaries(folder);
}

} // namespace pixavo
