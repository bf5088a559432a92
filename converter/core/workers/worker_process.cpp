#include "workers/worker_process.h"

#include "stop/termination.h"
#include "workers/protocol.h"
#include "workers/worker_environment.h"

#include <cerrno>
#include <cstdint>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace pixavo {

std::unique_ptr<WorkerLink> WorkerLink::start(const WorkerCommand& command,
                                              unsigned library_threads,
                                              const std::string& settings_text) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return nullptr;
    }
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);

    std::vector<std::string> args = command.argv;
    args.push_back(std::to_string(library_threads));
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = worker_environment(environ);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    const int pid = termination::start_worker([&] {
        pid_t child = -1;
        return ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0
                   ? child
                   : -1;
    });
    posix_spawn_file_actions_destroy(&actions);
    theirs.reset(); // the worker's end is the worker's alone, so its end is seen here
    if (pid < 0) {
        return nullptr;
    }
    auto link = std::unique_ptr<WorkerLink>(new WorkerLink(pid, std::move(mine)));
    if (!link->send(settings_text)) {
        link->ask_to_stop_ = true;
        return nullptr;
    }
    return link;
}

WorkerLink::~WorkerLink() {
    socket_.reset();
    termination::end_worker(pid_, ask_to_stop_);
}

bool WorkerLink::send(const std::string& text) {
    const std::string message = framed(text);
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n =
            ::send(socket_.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool WorkerLink::take_in() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            arrived_.append(buffer, static_cast<std::size_t>(n));
            if (arrived_.size() > longest_message + sizeof(std::uint32_t)) {
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::optional<std::string> WorkerLink::answer() {
    return take_message(arrived_);
}

} // namespace pixavo
