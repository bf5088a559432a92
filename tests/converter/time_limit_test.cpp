// The time limit of a source in a worker: its growth with the pixels the source declares, the
// pixels read from the frame header, and the driven clock tests measure limits on.
#include "workers/time_limit.h"

#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TEST(TimeLimit, GrowsWithThePixelsFromABaseOfAMinute) {
    struct Case {
        std::optional<std::uint64_t> pixels;
        std::chrono::seconds limit;
    };
    const Case cases[] = {
        {0, 60s},
        {1, 61s},                      // every pixel adds, rounded up to a second
        {1'000'000, 63s},              // three seconds a megapixel
        {1'000'001, 64s},              //
        {24'000'000, 132s},            // a camera's photo
        {100'000'000, 360s},           // a large photo still has minutes
        {std::nullopt, 360s},          // not known: as for 100 megapixels
        {65535ull * 65535ull, 12945s}, // the largest a JPEG frame header can declare
        {4294967295ull * 4294967295ull, 55340232195419s}, // no overflow for 32-bit sides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels ? std::to_string(*c.pixels) : "unknown");
        EXPECT_EQ(conversion_time_limit(c.pixels), c.limit);
    }
}

TEST(TimeLimit, PixelsComeFromTheFrameHeader) {
    TempDir dir;
    ASSERT_TRUE(testing::make_jpeg(dir / "wide.jpg", 300, 20));
    EXPECT_EQ(declared_pixels((dir / "wide.jpg").string()), 6000u);

    // The first bytes are enough: a file cut short after its header still tells its size.
    const std::string bytes = testing::read_file(dir / "wide.jpg");
    testing::write_file(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(declared_pixels((dir / "cut.jpg").string()), 6000u);

    testing::write_file(dir / "text.jpg", "no picture");
    fs::create_symlink(dir / "wide.jpg", dir / "link.jpg");
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    for (const char* name : {"text.jpg", "missing.jpg", "link.jpg", "fifo.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(declared_pixels((dir / name).string()), std::nullopt);
    }
}

TEST(TimeLimit, ADrivenClockMovesOnlyWhenMovedOnAndWakesAWait) {
    LimitClock clock(LimitClock::Kind::driven);
    const auto start = clock.now();
    ASSERT_GE(clock.wake_fd(), 0);
    pollfd wake{clock.wake_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 0);
    EXPECT_EQ(clock.now(), start);

    clock.move_on(90s);
    EXPECT_EQ(clock.now(), start + 90s);
    EXPECT_EQ(::poll(&wake, 1, 0), 1);
    clock.woken();
    EXPECT_EQ(::poll(&wake, 1, 0), 0);

    const LimitClock steady;
    EXPECT_EQ(steady.wake_fd(), -1);
}

} // namespace
} // namespace pixavo
