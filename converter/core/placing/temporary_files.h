// Hidden files and folders that exist only while an output, a moved copy or a document is being
// made. Each owns its removal: it is removed when its owner goes, on every way out (a stop
// included, since a stop unwinds the job), unless it was given its final name. Where the file
// system allows it a file has no name at all until it is complete, so that not even a killed
// process leaves it behind; every named one carries the number of the process that made it, so
// that a later job can tell and remove what a killed process left (remove_stale_temporaries).
#pragma once

#include "result.h"
#include "unique_fd.h"

#include <mutex>
#include <set>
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

// The path of a hidden name in `folder` that only this process uses: ".pixavo-<pid>-XXXXXX", or
// ".<hint>.pixavo-<pid>-XXXXXX" with a hint (cut so that the name stays a valid file name). The
// last six characters are left for mkstemp and its kind to fill in.
std::string hidden_temporary_pattern(const std::string& folder, std::string_view hint = {});

class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Creates a new empty file in `folder`, open for reading and writing, with the permissions a
    // new file gets: unnamed where the file system allows it, else under a hidden name (see
    // hidden_temporary_pattern). The error number when it cannot be made there.
    Result<> create(const std::string& folder, std::string_view hint = {});
    // Takes charge of the finished file `path` that something else wrote (it is removed unless it
    // is placed). The error number when it cannot be opened.
    Result<> adopt(const std::string& path);

    int fd() const { return fd_.get(); }
    // The hidden name of the file; empty while it has none.
    const std::string& path() const { return path_; }
    bool named() const { return !path_.empty(); }
    // Gives an unnamed file a hidden name in `folder` (from then on it is a named temporary file
    // like any other); a named one keeps its name. The error number when it cannot be named.
    Result<> give_hidden_name(const std::string& folder);
    // Gives an unnamed file the name `name` as well, never replacing a file; else the error
    // number.
    Result<> link_without_replacing(const std::string& name) const;
    // The file now has its final name: nothing is left to remove. Closes the file.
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

    // Creates ".pixavo-<pid>-XXXXXX" (private to the user) in `parent`; the error number on
    // failure.
    Result<> create(const std::string& parent);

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

// True for a name that hidden_temporary_pattern gives (its six last characters filled in), with
// the number of the process that made it in `pid`.
bool is_temporary_name(std::string_view name, pid_t& pid);

// Removes from `folder` the hidden files and folders of ours that a process which no longer runs
// left there: those whose name is a temporary name, that belong to this process's effective user
// and whose process number names no running process. Anything else stays, and so does whatever
// cannot be told for sure. Returns how many entries were removed.
std::size_t remove_stale_temporaries(const std::string& folder);

// The folders a job has cleared of stale temporaries, so that each is looked at once per job.
// Safe to use from several threads.
class StaleTemporaries {
public:
    // Runs remove_stale_temporaries on `folder` unless this job did so already.
    void remove_once(const std::string& folder);

private:
    std::mutex mutex_;
    std::set<std::string> done_;
};

} // namespace pixavo
