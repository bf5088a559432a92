// Work done by another user: a child process that runs a function as the unprivileged user
// `nobody`, for files and links that belong to someone else. Only root can start one.
#pragma once

#include <csignal>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pixavo::testing {

inline constexpr uid_t nobody = 65534;

inline bool can_act_as_other_user() {
    return ::geteuid() == 0;
}

class OtherUserProcess {
public:
    // Runs `work` as `nobody` in a child process; its result is the child's exit code. The work
    // should stick to plain system calls: the child is a copy of a process that may have threads.
    template <class Work> explicit OtherUserProcess(Work work) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(120);
            }
            ::_exit(work());
        }
    }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;
    ~OtherUserProcess() { stop(); }

    bool started() const { return pid_ > 0; }

    // The child's exit code once it has ended; -1 when it was ended by a signal.
    int wait() {
        if (pid_ > 0 && !ended_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            ended_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return code_;
    }

    // Ends the child now (its open files are closed once this returns).
    void stop() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;
};

} // namespace pixavo::testing
