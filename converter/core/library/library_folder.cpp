#include "library/library_folder.h"

#include "folder_listing.h"
#include "result.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixavo {

namespace {

constexpr const char* policy_file = "policy.xml";
constexpr const char* configure_path_variable = "MAGICK_CONFIGURE_PATH";

Result<> write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail_with_code(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the folder `name` of `parent` without following a link.
UniqueFd open_folder(int parent, const char* name) {
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes a new folder and takes the lock that marks it as in use. A converter that starts at the
// same moment may take the new folder for a stale one and remove it before the lock is taken; the
// folder is then made again.
Result<UniqueFd> make_locked_folder(const std::filesystem::path& temp_folder,
                                    std::filesystem::path& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = (temp_folder / (std::string(library_folder_prefix) + "XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr) {
            return fail("Cannot create a folder in " + temp_folder.string() + ": " +
                            std::strerror(errno),
                        errno);
        }
        UniqueFd fd = open_folder(AT_FDCWD, name.c_str());
        struct stat opened {
        }, named{};
        if (fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0 && ::fstat(fd.get(), &opened) == 0 &&
            ::lstat(name.c_str(), &named) == 0 && same_file(opened, named)) {
            path = name;
            return fd;
        }
    }
    return fail("Cannot keep a folder in " + temp_folder.string());
}

// The policy is read by this process and its workers only, and a folder left by a crash is removed
// at the next start, so it is not flushed to disk: that would only hold up the start of the job.
// The error number when it cannot be written.
Result<> write_policy(int folder, const std::string& text) {
    UniqueFd fd(
        ::openat(folder, policy_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return fail_with_code(errno);
    }
    return write_all(fd.get(), text);
}

// The library reads its policy files from the folders of MAGICK_CONFIGURE_PATH first, then from
// the system's; of two policies for one resource the first found holds. The error number when
// the variable cannot be set.
Result<> point_library_at(const std::filesystem::path& folder) {
    std::string value = folder.string();
    if (const char* earlier = std::getenv(configure_path_variable);
        earlier != nullptr && earlier[0] != '\0') {
        value += ':';
        value += earlier;
    }
    if (::setenv(configure_path_variable, value.c_str(), 1) != 0) {
        return fail_with_code(errno);
    }
    return {};
}

} // namespace

LibraryFolder::LibraryFolder(const std::filesystem::path& temp_folder,
                             const ResourceLimits& limits) {
    remove_stale_library_folders(temp_folder);
    Result<UniqueFd> fd = make_locked_folder(temp_folder, path_);
    if (!fd) {
        message_ = fd.error().message;
        return;
    }
    Result<> pointed = write_policy(fd->get(), policy_text(limits, path_));
    if (pointed) {
        pointed = point_library_at(path_);
    }
    if (!pointed) {
        message_ = "Cannot write " + (path_ / policy_file).string() + ": " +
                   std::strerror(pointed.error().code);
        return;
    }
    lock_ = std::move(*fd);
}

LibraryFolder::~LibraryFolder() {
    if (path_.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int remove_stale_library_folders(const std::filesystem::path& temp_folder) {
    const UniqueFd parent = open_folder(AT_FDCWD, temp_folder.c_str());
    if (!parent) {
        return 0;
    }
    std::vector<std::string> names;
    FolderListing listing(UniqueFd(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0)));
    while (const dirent* entry = listing.next()) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, library_folder_prefix.size()) == library_folder_prefix) {
            names.emplace_back(name);
        }
    }
    int removed = 0;
    for (const auto& name : names) {
        // A link or a file of that name is not one of these folders and is left alone.
        const UniqueFd folder = open_folder(parent.get(), name.c_str());
        struct stat st {};
        if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid() ||
            ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove_all(temp_folder / name, error);
        removed += error ? 0 : 1;
    }
    return removed;
}

LibraryResources::LibraryResources(const std::filesystem::path& temp_folder, unsigned conversions)
    : machine_(measure_machine(temp_folder)), limits_(limits_for(machine_, conversions)),
      folder_(temp_folder, limits_) {
    if (!folder_.ready()) {
        std::fprintf(stderr, "Pixavo_imgmill: %s; the image library keeps the system's limits.\n",
                     folder_.message().c_str());
    }
}

} // namespace pixavo
