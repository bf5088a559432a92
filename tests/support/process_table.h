// Other processes as /proc shows them: the children of a process, their state, their arguments,
// their open files and what they wait in, for tests that watch the converter's worker processes.
#pragma once

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace pixavo::testing {

struct ProcessFacts {
    char state = 0; // 'R', 'S', 'T', 'Z' ... as /proc/<pid>/stat has it; 0: no such process
    pid_t parent = 0;
};

// The text of a file under /proc; empty when it cannot be read. Read with plain system calls: a
// process or thread may end while it is read, and a stream would then throw.
inline std::string proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The text of /proc/<pid>/<name>.
inline std::string proc_text(pid_t pid, const char* name) {
    return proc_file("/proc/" + std::to_string(pid) + "/" + name);
}

inline ProcessFacts facts_of(pid_t pid) {
    const std::string text = proc_text(pid, "stat");
    const auto name_end = text.rfind(')'); // the command name may hold blanks and parentheses
    ProcessFacts facts;
    if (name_end == std::string::npos) {
        return facts;
    }
    std::istringstream rest(text.substr(name_end + 1));
    long parent = 0;
    rest >> facts.state >> parent;
    facts.parent = static_cast<pid_t>(parent);
    return facts;
}

// Every process there is, but zombies.
inline std::vector<pid_t> living_processes() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        const char state = facts_of(pid).state;
        if (state != 0 && state != 'Z') {
            pids.push_back(pid);
        }
    }
    return pids;
}

// Processes that have ended and wait for `parent` to reap them.
inline std::vector<pid_t> zombie_children_of(pid_t parent) {
    std::vector<pid_t> zombies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        const ProcessFacts facts = facts_of(pid);
        if (facts.state == 'Z' && facts.parent == parent) {
            zombies.push_back(pid);
        }
    }
    return zombies;
}

inline std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const pid_t pid : living_processes()) {
        if (facts_of(pid).parent == parent) {
            children.push_back(pid);
        }
    }
    return children;
}

inline std::vector<std::string> arguments_of(pid_t pid) {
    std::istringstream in(proc_text(pid, "cmdline"));
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        args.push_back(arg);
    }
    return args;
}

// Living processes started as `program` with `option` as their first argument.
inline std::vector<pid_t> processes_running(const std::string& program, const std::string& option) {
    std::vector<pid_t> found;
    for (const pid_t pid : living_processes()) {
        const auto args = arguments_of(pid);
        if (args.size() >= 2 && args[0] == program && args[1] == option) {
            found.push_back(pid);
        }
    }
    return found;
}

// Living processes started as `program`, whatever their arguments.
inline std::vector<pid_t> processes_of(const std::string& program) {
    std::vector<pid_t> found;
    for (const pid_t pid : living_processes()) {
        const auto args = arguments_of(pid);
        if (!args.empty() && args[0] == program) {
            found.push_back(pid);
        }
    }
    return found;
}

// True when one of the process's open descriptors leads to `file`.
inline bool holds_open(pid_t pid, const std::filesystem::path& file) {
    std::error_code error;
    const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file) {
            return true;
        }
    }
    return false;
}

// True while the process (its first thread) is blocked in poll on `count` descriptors.
inline bool polling(pid_t pid, unsigned long count) {
    std::istringstream in(proc_text(pid, "syscall"));
    std::string number;
    std::string fds;
    std::string nfds;
    in >> number >> fds >> nfds;
    bool poll_call = false;
#ifdef SYS_poll
    poll_call = poll_call || number == std::to_string(SYS_poll);
#endif
    poll_call = poll_call || number == std::to_string(SYS_ppoll);
    return poll_call && !nfds.empty() && std::strtoul(nfds.c_str(), nullptr, 16) == count;
}

// True when the process ignores signal `number` (its SigIgn mask in /proc/<pid>/status).
inline bool ignores_signal(pid_t pid, int number) {
    std::istringstream in(proc_text(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (number - 1)) & 1u) != 0;
        }
    }
    return false;
}

// True while the process is blocked reading its standard input (the system call it waits in is
// read on descriptor 0).
inline bool waiting_on_input(pid_t pid) {
    std::istringstream in(proc_text(pid, "syscall"));
    std::string number;
    std::string first_argument;
    in >> number >> first_argument;
    return number == std::to_string(SYS_read) && first_argument == "0x0";
}

// The files the process has open, as /proc/<pid>/fd names them: a file without a name (made with
// O_TMPFILE, or removed) shows as "<folder>/#<inode> (deleted)" or "<path> (deleted)".
inline std::vector<std::string> open_files_of(pid_t pid) {
    std::vector<std::string> files;
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator fd(fds, error), end; !error && fd != end;
         fd.increment(error)) {
        const auto target = std::filesystem::read_symlink(fd->path(), error);
        if (!error) {
            files.push_back(target.string());
        }
        error.clear();
    }
    return files;
}

} // namespace pixavo::testing
