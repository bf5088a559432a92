// A conversion worker: a process of the converter's own that serves conversions on a socket, and
// the job's link to it.
#pragma once

#include "unique_fd.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixavo {

// How to start a worker: a program and its arguments, to which the number of threads the library
// may use in it is added; the worker serves conversions on its standard input and output
// (serve_conversions, worker_main.h).
struct WorkerCommand {
    std::vector<std::string> argv;
};

// A worker process and the socket to it. The job reads what the worker sends without waiting, so
// that a stop can read the rest of it too. Closing the socket lets the worker end; it is then
// waited for.
class WorkerLink {
public:
    // Starts a worker (registered with the stop, termination.h) and sends it the settings text.
    // None when no worker can be had.
    static std::unique_ptr<WorkerLink> start(const WorkerCommand& command, unsigned library_threads,
                                             const std::string& settings_text);

    WorkerLink(const WorkerLink&) = delete;
    WorkerLink& operator=(const WorkerLink&) = delete;
    ~WorkerLink();

    // Sends one message. False when the worker cannot be reached.
    bool send(const std::string& text);

    // Takes in what has arrived, without waiting. False once the worker has ended (or sent what
    // no worker sends); what it sent before is still there to take.
    bool take_in();

    // The first whole answer that has arrived.
    std::optional<std::string> answer();

    int fd() const { return socket_.get(); }
    // Closes the worker's input, so that it ends once it has answered what it was sent.
    void end_input() { socket_.reset(); }
    // A worker that is given up on while it may still run is asked to stop before it is waited for.
    void give_up() { ask_to_stop_ = true; }

private:
    WorkerLink(int pid, UniqueFd socket) : pid_(pid), socket_(std::move(socket)) {}
    int pid_;
    UniqueFd socket_;
    std::string arrived_;
    bool ask_to_stop_ = false;
};

} // namespace pixavo
