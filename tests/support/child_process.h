// One of the suite's programs (or any program) started as a child of the test, with exactly the
// environment the test gives it. Standard input is /dev/null; standard output and error go to
// pipes the test can read, or standard error to a file. Whatever is still running when the object
// goes away is killed and reaped.
#pragma once

#include "unique_fd.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pixavo::testing {

class ChildProcess {
public:
    // Starts `program` with `args` (not counting the program itself) and exactly the variables of
    // `environment` ("NAME=value"). Standard error goes to `stderr_file` when one is given. pid()
    // is -1 when the program could not be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::string& stderr_file = {}) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        out_.reset(out[0]);
        UniqueFd out_write(out[1]);
        if (::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        err_.reset(err[0]);
        UniqueFd err_write(err[1]);

        std::vector<std::string> argument_texts{program.string()};
        argument_texts.insert(argument_texts.end(), args.begin(), args.end());
        std::vector<std::string> environment_texts = environment;
        std::vector<char*> argv = pointers(argument_texts);
        std::vector<char*> envp = pointers(environment_texts);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
        if (stderr_file.empty()) {
            ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (::posix_spawn(&pid_, argument_texts.front().c_str(), &actions, nullptr, argv.data(),
                          envp.data()) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }

    // The same, or no value when the program could not be started.
    static std::optional<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             const std::vector<std::string>& environment) {
        ChildProcess child(program, args, environment);
        if (child.pid() <= 0) {
            return std::nullopt;
        }
        return child;
    }

    ChildProcess(ChildProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), out_(std::move(other.out_)),
          err_(std::move(other.err_)), code_(other.code_) {}
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // True while the child has not ended; does not reap it, so its identifier stays taken.
    bool running() const {
        if (code_ || pid_ <= 0) {
            return false;
        }
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    // The exit code, or -signal when a signal ended the child. No value when it has not ended
    // within `limit` (it is then left running).
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!code_ && pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > until) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }

    // Reads standard output up to the first line end (or its end) and returns the line.
    std::string read_output_line() {
        std::string line;
        char c = 0;
        while (::read(out_.get(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    // Everything the child wrote to standard output and standard error; read after it ended.
    std::string remaining_output() { return read_all(out_); }
    std::string error_output() { return read_all(err_); }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    }

    static std::string read_all(const UniqueFd& fd) {
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

    pid_t pid_ = -1;
    UniqueFd out_;
    UniqueFd err_;
    std::optional<int> code_;
};

// The unprivileged user of the system, owner of the files and links "someone else" makes.
inline constexpr uid_t nobody = 65534;

// Only root can act as another user.
inline bool can_act_as_other_user() {
    return ::geteuid() == 0;
}

// A function run in a forked child of the test, as the test's own user or as another user; the
// function's result is the child's exit code. The function should stick to plain system calls:
// the child is a copy of a process that may have threads.
class ForkedChild {
public:
    template <class Work>
    explicit ForkedChild(Work work, std::optional<uid_t> user = std::nullopt) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (user &&
                (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) {
                ::_exit(120);
            }
            ::_exit(work());
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;
    ~ForkedChild() { stop(); }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The child's exit code once it has ended; -1 when it was ended by a signal.
    int wait() {
        if (pid_ > 0 && !ended_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            ended_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        return code_;
    }

    // The signal that ended the child once it has been waited for; 0 when it exited.
    int ended_by() const { return signal_; }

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
    int signal_ = 0;
};

// Waits until `condition` holds, checking every 20 ms; false when `limit` passed first.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace pixavo::testing
