/*
 * Installs the suite by copying a fixed list of files, one after the other, into the install
 * folder. Each copy is written under a temporary name and then renamed over its target, so a
 * target name holds its old contents or the complete new ones. The first failure ends the run,
 * with errno carrying the reason from the copy to the outcome; files already copied stay in place.
 */
#include "file_installation.h"

#include "file_io.h"
#include "locations.h"
#include "path_rules.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

// Copies everything from one descriptor to the other.
bool copy_contents(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write() may take fewer bytes than asked: with 65536 read and 40000 written, the next
        // turn writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += put;
        }
    }
}

// Copies `source` to `target` through a hidden temporary file beside the target; errno says why
// on failure, and no temporary file is left behind.
bool copy_through_temporary(const std::string& source, const std::string& target) {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat source_status {};
    if (!in || ::fstat(in.get(), &source_status) != 0) {
        return false;
    }
    if (!S_ISREG(source_status.st_mode)) {
        // fstat() succeeded, so errno holds no reason yet; a folder, for one, can be opened for
        // reading and gets this far.
        errno = EINVAL;
        return false;
    }
    const PathParts parts = split_path(target);
    // Beside the target because rename() cannot cross file systems. No slash is added, so the
    // folder part must bring its own.
    std::string temporary = parts.folder + "." + std::string(file_name_of(target)) + ".XXXXXX";
    // Replaces the X's in place, so the string then holds the real name for rename() and unlink().
    const UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out) {
        return false;
    }
    // The order matters: mode and data reach the disk before the rename makes them visible under
    // the target's name. mkostemp() creates the file with 0600, so the source's mode is set here;
    // the mask drops the file type, as in 0100755 to 0755.
    const bool written = copy_contents(in.get(), out.get()) &&
                         ::fchmod(out.get(), source_status.st_mode & 07777) == 0 &&
                         ::fsync(out.get()) == 0 &&
                         ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        // unlink() may overwrite errno, which the caller still reads.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    return written;
}

} // namespace

const std::vector<std::string>& installed_files() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names = {
            std::string(suite_file::stopper),        std::string(suite_file::help),
            std::string(suite_file::release_notes),  std::string(suite_file::settings_window),
            std::string(suite_file::settings),       std::string(suite_file::converter),
            std::string(suite_file::window_library), std::string(suite_file::pdf_library),
            std::string(suite_file::group_icon),     std::string(suite_file::settings_window_icon),
            std::string(suite_file::stopper_icon),   std::string(suite_file::help_icon),
        };
        // The help shows these pictures from its own folder.
        names.insert(names.end(), suite_file::help_pictures.begin(),
                     suite_file::help_pictures.end());
        return names;
    }();
    return files;
}

InstallationOutcome install_files(const std::filesystem::path& source_folder,
                                  const std::filesystem::path& install_folder) {
    for (const std::string& name : installed_files()) {
        const std::string source = normal_path_form(source_folder.string() + "/" + name);
        const std::string target = normal_path_form(install_folder.string() + "/" + name);
        struct stat existing {};
        // The settings file with the shipped defaults: an installed copy holds the user's
        // settings.
        if (name == suite_file::settings && ::lstat(target.c_str(), &existing) == 0) {
            // lstat() does not follow links, so even a settings link that leads nowhere counts as
            // installed and is kept.
            continue;
        }
        if (!copy_through_temporary(source, target)) {
            return {false, name, std::strerror(errno)};
        }
    }
    sync_folder(install_folder); // the renames survive a crash
    return {true, {}, {}};
}

} // namespace pixavo
