#include "workers/conversion_gate.h"

#include "stop/stop_request.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pixavo {

ConversionGate ConversionGate::from_environment() {
    return at(std::getenv(worker_gate_variable));
}

ConversionGate ConversionGate::at(const char* path) {
    if (path == nullptr || *path == '\0') {
        return ConversionGate(false, UniqueFd());
    }
    // Opening a FIFO to read without waiting succeeds whether or not a writer has it open.
    return ConversionGate(true, UniqueFd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
}

bool ConversionGate::pass(const std::stop_token& stop) {
    if (!fifo_) {
        return true;
    }
    const StopWake wake(stop);
    while (!stop.stop_requested()) {
        char permit = 0;
        const ssize_t n = ::read(fifo_.get(), &permit, 1);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
            return true; // a permit, or no writer has the FIFO open (n == 0): nothing holds
        }
        if (errno == EAGAIN) {
            // Another worker may take the permit that wakes this one: then this one waits again.
            pollfd waiting[] = {{fifo_.get(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            ::poll(waiting, wake.fd() >= 0 ? 2 : 1, -1);
        }
    }
    return false;
}

} // namespace pixavo
