// The converter's stop: a request made from outside (a stop signal) and seen by the job between
// its steps. Nothing is cut short: the thread that waits for the signals only makes the request,
// and wakes what waits (a poll through a StopWake, a sleep or a question through a
// std::stop_callback); the job's own thread sees it at its next check, ends its workers, writes
// the lines of every source it finished and returns, and the process ends normally.
//
// The request is the process's, not a job's, because it comes from a signal: one request serves
// every job of the process. Only the program's top reads it; everything below is handed a
// std::stop_token (a job's JobEnvironment::stop, a conversion's ConversionContext::stop, a
// worker's own stop), so that it can be run with a token of its own.
//
// Locks: the stop has none of its own. A stop callback runs on the thread that requests the stop
// (or at once, on the registering thread, when the request was made before); it only wakes, by
// writing to a descriptor or posting to another thread, and never takes a lock, so that no lock
// order involves it.
#pragma once

#include "unique_fd.h"

#include <stop_token>

namespace pixavo::stop {

// The process's stop request, as a token for those that wait or check.
std::stop_token process_token();

// True once the process has been asked to stop.
bool requested();

// Asks the process to stop. Requests after the first change nothing.
void request();

} // namespace pixavo::stop

namespace pixavo {

// A descriptor that becomes readable once `token`'s stop is requested, for a wait that polls
// other descriptors too. It is never read, so it stays readable from then on.
class StopWake {
public:
    explicit StopWake(const std::stop_token& token);
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    // -1 when no descriptor could be made (the wait then sees the stop at its next check only).
    int fd() const { return fd_.get(); }

private:
    struct Wake {
        int fd;
        void operator()() const noexcept;
    };
    UniqueFd fd_;
    std::stop_callback<Wake> callback_; // after the descriptor, which it writes to
};

} // namespace pixavo
