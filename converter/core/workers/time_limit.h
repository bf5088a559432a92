// How long the conversion of one source may take in its worker before the worker is ended, and
// the clock those limits are measured on.
//
// A worker that has not answered by its source's limit is taken for stopped or hung: it is ended,
// its source is logged as not converted and the job goes on with a new worker. The limit grows
// with the pixels the source's frame header declares, and is generous: a photo of 100 megapixels
// converts in a few seconds, in the slowest writer too (JPEG 2000), so a conversion that takes
// minutes is a fault, also on a machine whose cores are all busy.
#pragma once

#include "unique_fd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pixavo {

// The limit of one source: a minute for the worker to start, read and write whatever the size,
// and three seconds for each megapixel.
inline constexpr std::chrono::seconds time_limit_base{60};
inline constexpr std::chrono::seconds time_limit_per_megapixel{3};
// A source whose frame header cannot be read has the limit of a picture of this many pixels
// (its worker refuses one that is no JPEG at once).
inline constexpr std::uint64_t unknown_picture_pixels = 100'000'000;

// The limit of a source that declares `pixels`, in whole seconds; none: not known.
std::chrono::seconds conversion_time_limit(std::optional<std::uint64_t> pixels);

// The pixels (width x height) that the frame header of the JPEG file `path` declares, read from
// the file's first bytes; none when the file cannot be opened as a regular file or its markers do
// not lead to a frame header there.
std::optional<std::uint64_t> declared_pixels(const std::string& path);

// The clock the limits are measured on: the steady clock, or for tests a driven clock that stands
// still until it is moved on, so that a limit passes at the moment the test chooses and never
// because the machine is slow.
class LimitClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    enum class Kind { steady, driven };
    explicit LimitClock(Kind kind = Kind::steady);
    LimitClock(const LimitClock&) = delete;
    LimitClock& operator=(const LimitClock&) = delete;

    time_point now() const;
    // Moves a driven clock on (from any thread) and wakes a wait on wake_fd().
    void move_on(std::chrono::steady_clock::duration by);

    // Readable once a driven clock has moved on, until woken() is called; -1 for the steady clock,
    // whose limits a wait sees by its timeout.
    int wake_fd() const { return wake_.get(); }
    void woken();

private:
    const Kind kind_;
    const time_point start_;
    std::atomic<std::chrono::steady_clock::rep> moved_{0}; // how far a driven clock has moved on
    UniqueFd wake_;
};

} // namespace pixavo
