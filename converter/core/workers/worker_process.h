// A conversion worker: a process of the converter's own that serves conversions on a socket, and
// the job's link to it.
#pragma once

#include "unique_fd.h"
#include "workers/job_timeline.h"
#include "workers/time_limit.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {

// How to start a worker: a program and its arguments, to which the number of threads the library
// may use in it is added; the worker serves conversions on its standard input and output
// (serve_conversions, worker_main.h).
struct WorkerCommand {
    std::vector<std::string> argv;
    // The clock the time limit of each source in a worker is measured on (time_limit.h); none:
    // the steady clock.
    LimitClock* clock = nullptr;
    // The worker's allocator backs large allocations with huge pages (worker_environment.h).
    bool huge_pages = true;
    // Where the job and its workers note their moments; records nothing unless the run asks for it.
    JobTimeline timeline;
};

// How long a worker that was asked to stop may take to end before it is killed.
inline constexpr std::chrono::seconds worker_stop_grace{3};

// A worker process and the socket to it. The job reads what the worker sends without waiting, so
// that it can take in the rest of it when the worker has ended too. The link owns the worker: it
// is waited for when the link goes. The worker's first message says it is ready (protocol.h); the
// link takes it in itself, so that answer() gives only the answers to tasks. The link notes in the
// command's timeline when its worker started, was ready and stopped.
class WorkerLink {
public:
    // Starts a worker and sends it the settings text. None when no worker can be had, and once
    // `stop` is requested. While the link waits for the worker to end, a request of `stop` asks
    // the worker to stop.
    static std::unique_ptr<WorkerLink> start(const WorkerCommand& command, unsigned library_threads,
                                             const std::string& settings_text,
                                             std::stop_token stop = {});

    WorkerLink(const WorkerLink&) = delete;
    WorkerLink& operator=(const WorkerLink&) = delete;
    // Closes the worker's input and waits until the worker has ended (see end()).
    ~WorkerLink();

    // Sends one message. False when the worker cannot be reached.
    bool send(const std::string& text);

    // Takes in what has arrived, without waiting. False once the worker has ended (or sent what
    // no worker sends); what it sent before is still there to take.
    bool take_in();

    // The first whole answer that has arrived.
    std::optional<std::string> answer();

    int fd() const { return socket_.get(); }
    // The worker's number in the timeline (0 when none is kept).
    unsigned number() const { return number_; }
    // Whether the worker has said it is ready.
    bool ready() const { return ready_; }
    // Closes the worker's input, so that it ends once it has answered what it was sent.
    void end_input() { socket_.reset(); }
    // A worker that is given up on while it may still run is asked to stop before it is waited for.
    void give_up() { give_up_ = true; }

    // Asks the worker to stop: its input ends (what it sends can still be taken in), and it gets
    // SIGTERM, and SIGCONT so that a stopped worker can end too.
    void ask_to_stop();
    // Waits until the worker has ended. One that was asked to stop, or given up on, or that is
    // still there when the link's stop is requested, is asked to stop, and killed when it has not
    // ended by `deadline` (at the latest worker_stop_grace after it was asked).
    void end(std::chrono::steady_clock::time_point deadline =
                 std::chrono::steady_clock::time_point::max());

private:
    WorkerLink(int pid, UniqueFd socket, std::stop_token stop, JobTimeline timeline);
    // True once the worker has ended and is waited for.
    bool ended();
    // Waits a few milliseconds, less when the worker ends meanwhile.
    void wait_a_moment() const;

    int pid_;
    UniqueFd process_; // readable once the worker has ended; none where the system has no such
                       // descriptors
    UniqueFd socket_;
    std::stop_token stop_;
    JobTimeline timeline_;
    unsigned number_;
    std::string arrived_;
    bool ready_ = false;
    bool give_up_ = false;
    bool asked_ = false;
    std::chrono::steady_clock::time_point asked_at_;
    bool ended_ = false;
};

} // namespace pixavo
