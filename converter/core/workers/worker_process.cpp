/*
 * Starts a worker process joined to this one by a socket pair, exchanges framed messages with it,
 * and ends and reaps it. The settings are sent as soon as the process exists; after that, received
 * bytes gather in a buffer from which whole messages are taken. Ending goes in steps: a request by
 * signal, a grace period, then a kill. The process is waited for exactly once, and the link
 * remembers that it has ended, since its number may belong to another process afterwards.
 */
#include "workers/worker_process.h"

#include "workers/protocol.h"
#include "workers/worker_environment.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pixavo {

std::unique_ptr<WorkerLink> WorkerLink::start(const WorkerCommand& command,
                                              unsigned library_threads,
                                              const std::string& settings_text,
                                              std::stop_token stop) {
    if (stop.stop_requested()) {
        return nullptr;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return nullptr;
    }
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);

    // argv and envp hold bare pointers into these strings, so both vectors must stay unchanged and
    // alive until posix_spawn returns.
    std::vector<std::string> args = command.argv;
    args.push_back(std::to_string(library_threads));
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = worker_environment(environ, command.huge_pages);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends of the pair are close-on-exec, but descriptors made by dup2 are not, so the worker
    // keeps the socket only as its standard input and output.
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    theirs.reset(); // the worker's end is the worker's alone, so its end is seen here
    if (pid < 0) {
        return nullptr;
    }
    auto link = std::unique_ptr<WorkerLink>(
        new WorkerLink(pid, std::move(mine), std::move(stop), command.timeline));
    // The worker already runs here, so on failure the link is destroyed, and its destructor ends
    // and reaps the process.
    if (!link->send(settings_text)) {
        link->give_up();
        return nullptr;
    }
    return link;
}

// number_ is initialised from timeline_, so timeline_ must stay declared before it in the class.
// Where pidfd_open fails, process_ holds -1 and waiting falls back to short sleeps.
WorkerLink::WorkerLink(int pid, UniqueFd socket, std::stop_token stop, JobTimeline timeline)
    : pid_(pid), process_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
      socket_(std::move(socket)), stop_(std::move(stop)), timeline_(std::move(timeline)),
      number_(timeline_.worker_started(pid)) {}

void WorkerLink::wait_a_moment() const {
    constexpr int moment_ms = 5;
    if (process_) {
        // A process descriptor becomes readable when its process ends, so this returns early then
        // instead of sleeping out the 5 ms.
        pollfd ending{process_.get(), POLLIN, 0};
        ::poll(&ending, 1, moment_ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms));
    }
}

WorkerLink::~WorkerLink() {
    // Closed first, so that a worker waiting for its next message sees the end of its input and
    // can exit by itself while end() waits.
    socket_.reset();
    end();
    timeline_.worker(number_, worker_event::stopped);
}

bool WorkerLink::ended() {
    if (ended_) {
        return true;
    }
    pid_t done = -1;
    do {
        done = ::waitpid(pid_, nullptr, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG, 0 means still running. ECHILD means there is no such child left to wait for,
    // which counts as ended, as otherwise end() would go on waiting for it.
    ended_ = done == pid_ || (done < 0 && errno == ECHILD);
    return ended_;
}

void WorkerLink::ask_to_stop() {
    if (socket_) {
        ::shutdown(socket_.get(), SHUT_WR);
    }
    // A worker that has ended but is not yet waited for keeps its number, so these reach no other
    // process.
    if (!ended()) {
        ::kill(pid_, SIGTERM);
        ::kill(pid_, SIGCONT); // a stopped worker would never see the request
    }
    // Only the first request sets the time, so asking again does not extend the grace period.
    if (!asked_) {
        asked_ = true;
        asked_at_ = std::chrono::steady_clock::now();
    }
}

// Waits until the worker has ended, at the latest until `deadline`, then kills it. A stop request
// seen during the wait brings the deadline forward to the end of the grace period, but never moves
// it back.
void WorkerLink::end(std::chrono::steady_clock::time_point deadline) {
    using clock = std::chrono::steady_clock;
    if (give_up_) {
        ask_to_stop();
    }
    while (!ended()) {
        if (!asked_ && stop_.stop_requested()) {
            ask_to_stop();
        }
        if (asked_) {
            deadline = std::min(deadline, asked_at_ + worker_stop_grace);
        }
        if (clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it reaps the process and is
            // repeated only when a signal interrupts it.
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            ended_ = true;
            return;
        }
        wait_a_moment();
    }
}

// A stream socket may accept only part of a message, so the loop goes on from the first unsent
// byte. MSG_NOSIGNAL makes a worker that has gone a false result here instead of a SIGPIPE that
// would end the job.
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

// Reads all that has arrived without blocking. True means the socket is drained and still open;
// false means the worker closed its end, an error occurred, or more bytes gathered than the
// longest message allows. Bytes received before the close stay in arrived_ for answer().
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

// The ready text is taken out once and never returned as an answer. If an answer arrived right
// behind it, the second take returns that one in the same call; otherwise the result is empty.
std::optional<std::string> WorkerLink::answer() {
    std::optional<std::string> message = take_message(arrived_);
    if (!ready_ && message && *message == ready_text) {
        ready_ = true;
        timeline_.worker(number_, worker_event::ready);
        message = take_message(arrived_);
    }
    return message;
}

} // namespace pixavo
