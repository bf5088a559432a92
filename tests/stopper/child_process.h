// A program started as a child of the test, with a controlled environment and its standard output
// and error read through pipes. Whatever is still running when the object goes away is killed
// and reaped.
#pragma once

#include "unique_fd.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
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
    // Starts program with the given arguments (not counting the program itself) and exactly the
    // given environment ("NAME=value" entries). No value when it cannot be started.
    static std::optional<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return std::nullopt;
        }
        UniqueFd out_read(out[0]);
        UniqueFd out_write(out[1]);
        if (::pipe2(err, O_CLOEXEC) != 0) {
            return std::nullopt;
        }
        UniqueFd err_read(err[0]);
        UniqueFd err_write(err[1]);

        std::string program_text = program.string();
        std::vector<std::string> argument_texts{program_text};
        argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment_texts = environment;
        const auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (auto& text : texts) {
                result.push_back(text.data());
            }
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argv = pointers(argument_texts);
        std::vector<char*> envp = pointers(environment_texts);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
        ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
        pid_t pid = -1;
        const int failed =
            ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            return std::nullopt;
        }
        return ChildProcess(pid, std::move(out_read), std::move(err_read));
    }

    ChildProcess(ChildProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), out_(std::move(other.out_)),
          err_(std::move(other.err_)), status_(other.status_) {}
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // True while the child has not ended; does not reap it, so its identifier stays taken.
    bool running() const {
        if (status_) {
            return false;
        }
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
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

    // Waits for the child to end and reaps it; gives its wait status. Gives no value when the
    // child is still running after the limit, which only guards against a test that would hang.
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
            if (reaped == pid_) {
                status_ = status;
            } else if (reaped < 0 || std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return status_;
    }

    // Everything the child wrote to standard output and standard error; read after it ended.
    std::string remaining_output() { return read_all(out_); }
    std::string error_output() { return read_all(err_); }

private:
    ChildProcess(pid_t pid, UniqueFd out, UniqueFd err)
        : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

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
    std::optional<int> status_;
};

} // namespace pixavo::testing
