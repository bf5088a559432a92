/*
 * Holds the process's single stop source and turns a token's stop into a readable descriptor for
 * waits that poll.
 */
#include "stop/stop_request.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pixavo::stop {

namespace {

std::stop_source& process_source() {
    static std::stop_source source;
    return source;
}

} // namespace

std::stop_token process_token() {
    return process_source().get_token();
}

bool requested() {
    return process_source().stop_requested();
}

void request() {
    process_source().request_stop();
}

} // namespace pixavo::stop

namespace pixavo {

void StopWake::Wake::operator()() const noexcept {
    if (fd >= 0) {
        // Any value above zero keeps the eventfd readable while nobody reads it. The write's
        // result is dropped, since a callback has no caller to tell.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
}

StopWake::StopWake(const std::stop_token& token)
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), callback_(token, Wake{fd_.get()}) {}

} // namespace pixavo
