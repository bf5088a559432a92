#include "workers/time_limit.h"

#include "file_io.h"
#include "library/jpeg_frame.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

// The markers before a frame header are a few application segments of at most 64 KiB each; a
// file whose frame header lies further in is taken as one whose size is not known.
constexpr std::size_t frame_search_bytes = 1u << 20;

} // namespace

std::chrono::seconds conversion_time_limit(std::optional<std::uint64_t> pixels) {
    const std::uint64_t counted = pixels.value_or(unknown_picture_pixels);
    const auto per_megapixel = static_cast<std::uint64_t>(time_limit_per_megapixel.count());
    // Rounded up, so that every pixel adds to the limit; no overflow for any 32-bit width and
    // height.
    const std::uint64_t seconds = (counted / 1'000'000) * per_megapixel +
                                  ((counted % 1'000'000) * per_megapixel + 999'999) / 1'000'000;
    return time_limit_base + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

std::optional<std::uint64_t> declared_pixels(const std::string& path) {
    // No link is followed and a FIFO put at the name does not hold the job.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The file's first bytes, as many as the frame header may need.
    std::string data(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), frame_search_bytes),
        '\0');
    const Result<std::size_t> got =
        read_at(file.get(), reinterpret_cast<unsigned char*>(data.data()), data.size(), 0);
    if (!got) {
        return std::nullopt;
    }
    data.resize(*got);
    const std::optional<JpegFrame> frame = read_jpeg_frame(data);
    if (!frame) {
        return std::nullopt;
    }
    return std::uint64_t{frame->width} * frame->height;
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
    moved_ += by.count();
    if (wake_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }
}

void LimitClock::woken() {
    if (wake_) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = ::read(wake_.get(), &count, sizeof count);
    }
}

} // namespace pixavo
