/*
 * Turns a picture's pixel count into a time limit in whole seconds and supplies the clock that
 * limits are measured on. A file whose header cannot be read yields no count, and the limit
 * calculation then puts a fixed one in its place. The driven clock is a start time plus an atomic
 * offset, with an eventfd to wake whoever polls for a change.
 */
#include "workers/time_limit.h"

#include "workers/source_header.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pixavo {

std::chrono::seconds conversion_time_limit(std::optional<std::uint64_t> pixels) {
    // 24,500,000 pixels give 24 * 3 = 72, then (1,500,000 + 999,999) / 1,000,000 = 2, so the limit
    // is 60 + 74 = 134 seconds.
    const std::uint64_t counted = pixels.value_or(unknown_picture_pixels);
    const auto per_megapixel = static_cast<std::uint64_t>(time_limit_per_megapixel.count());
    // Rounded up, so that every pixel adds to the limit; no overflow for any 32-bit width and
    // height.
    const std::uint64_t seconds = (counted / 1'000'000) * per_megapixel +
                                  ((counted % 1'000'000) * per_megapixel + 999'999) / 1'000'000;
    return time_limit_base + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

std::optional<std::uint64_t> declared_pixels(const std::string& path) {
    if (const auto header = read_source_header(path)) {
        return header->pixels();
    }
    return std::nullopt;
}

LimitClock::LimitClock(Kind kind)
    : kind_(kind), start_(std::chrono::steady_clock::now()),
      wake_(kind == Kind::driven ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1) {}

LimitClock::time_point LimitClock::now() const {
    if (kind_ == Kind::steady) {
        return std::chrono::steady_clock::now();
    }
    return start_ + std::chrono::steady_clock::duration(moved_.load());
}

void LimitClock::move_on(std::chrono::steady_clock::duration by) {
    if (kind_ == Kind::steady) {
        return;
    }
    // The offset is added before the eventfd is written, so a thread that the write wakes already
    // reads the later time.
    moved_ += by.count();
    if (wake_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }
}

void LimitClock::woken() {
    if (wake_) {
        // One read sets the counter back to zero however many moves it holds; with none pending,
        // the non-blocking read returns at once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = ::read(wake_.get(), &count, sizeof count);
    }
}

} // namespace pixavo
