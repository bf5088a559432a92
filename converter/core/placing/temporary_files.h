// Hidden files and folders that exist only while an output, a moved copy or a document is being
// made. Each is removed on every way out unless it was given its final name, and a stop of the
// process removes it too.
#pragma once

#include "unique_fd.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace pixavo {

// The permission bits a new file of this process gets are 0666 less these.
mode_t process_umask();

// The folder of a path without its final '/' ("/" for the root, "." for a bare name).
std::string folder_of(const std::string& path);

// The library's style of message for a failed file operation: "what `path': reason".
std::string failure_message(const std::string& what, const std::string& path, int error);

class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Creates ".<hint>-XXXXXX" in `folder` with the permissions a new file gets; false (errno
    // set) when it cannot be made there. Long hints are cut so the name stays a valid file name.
    bool create(const std::string& folder, std::string_view hint = "pixavo");

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    void close() { fd_.reset(); }
    // The file now has its final name: nothing is left to remove.
    void keep();

private:
    UniqueFd fd_;
    std::string path_;
};

class TemporaryFolder {
public:
    TemporaryFolder() = default;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() { remove(); }

    // Creates ".pixavo-XXXXXX" (private to the user) in `parent`; false (errno set) on failure.
    bool create(const std::string& parent);

    bool created() const { return !path_.empty(); }
    // An open descriptor of the folder, so that it can be named without its path.
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Removes the folder with everything in it.
    void remove();

private:
    UniqueFd fd_;
    std::string path_;
};

} // namespace pixavo
