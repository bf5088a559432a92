// A pause point for tests that must hold a job at a known moment. When the worker's environment
// names a FIFO in PIXAVO_IMGMILL_WORKER_GATE, the worker takes one byte from it before each source
// or page it is sent to convert (a document's join is not held), so that each byte written into
// the FIFO lets one conversion begin. Without the variable nothing ever waits.
#pragma once

#include "unique_fd.h"

#include <stop_token>

namespace pixavo {

inline constexpr const char* worker_gate_variable = "PIXAVO_IMGMILL_WORKER_GATE";

class ConversionGate {
public:
    // The gate the environment names, or an open one when it names none.
    static ConversionGate from_environment();
    // The gate of the FIFO `path`; an open one for none (null or empty).
    static ConversionGate at(const char* path);

    ConversionGate(const ConversionGate&) = delete;
    ConversionGate& operator=(const ConversionGate&) = delete;
    ConversionGate(ConversionGate&&) noexcept = default;
    ConversionGate& operator=(ConversionGate&&) noexcept = default;

    // False when a gate is named but cannot be opened.
    bool usable() const { return !named_ || fifo_; }

    // Waits for one permit. False when `stop` is requested first, so that a worker that waits
    // here ends as promptly as one that waits for its next task. While no writer has the FIFO
    // open nothing waits.
    bool pass(const std::stop_token& stop);

private:
    ConversionGate(bool named, UniqueFd fifo) : named_(named), fifo_(std::move(fifo)) {}

    bool named_;
    UniqueFd fifo_; // the read end, which never blocks
};

} // namespace pixavo
