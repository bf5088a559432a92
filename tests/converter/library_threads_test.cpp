// The library's JPEG 2000 encoder works on the threads the library is given, and the bytes it
// writes do not depend on how many they are.
#include "conversion_fixture.h"
#include "library/magick_runtime.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::read_file;

// The number of threads this process runs.
std::size_t thread_count() {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        ++count;
    }
    return count;
}

class LibraryThreads : public ConversionFixture {
protected:
    void TearDown() override { MagickRuntime::limit_threads(static_cast<unsigned>(limit_before)); }

    // Writes `source` as JPEG 2000 with the library limited to `threads`: the file's bytes, and in
    // `most_threads` the largest number of threads the process ran meanwhile, beyond those it ran
    // before.
    std::string write_with(unsigned threads, const std::string& source, std::size_t& most_threads) {
        MagickRuntime::limit_threads(threads);
        // A first conversion starts the library's own threads, so that only the encoder's are
        // counted below.
        convert_alone(format::bmp, source, "photo.bmp");
        const std::size_t before = thread_count();
        std::atomic<bool> done{false};
        std::atomic<std::size_t> most{0};
        std::thread counter([&] {
            while (!done) {
                const std::size_t now = thread_count();
                most = std::max(most.load(), now > before ? now - before : 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const fs::path file = convert_alone(format::jp2, source, "photo.jp2");
        done = true;
        counter.join();
        // The counting thread itself is one of them.
        most_threads = most > 0 ? most - 1 : 0;
        const std::string bytes = read_file(file);
        fs::remove(file);
        fs::remove(out() / "photo.bmp");
        return bytes;
    }

    MagickSizeType limit_before = GetMagickResourceLimit(ThreadResource);
};

TEST_F(LibraryThreads, TheJpeg2000EncoderUsesTheLibrarysThreadsAndWritesTheSameBytes) {
    const std::string source = sample("photo.jpg", 1600, 1200);
    std::size_t alone = 0;
    std::size_t four = 0;
    const std::string one_thread = write_with(1, source, alone);
    const std::string four_threads = write_with(4, source, four);
    ASSERT_FALSE(one_thread.empty());
    EXPECT_TRUE(one_thread == four_threads) << "the bytes depend on the threads";
    EXPECT_LE(alone, 1u);
    EXPECT_GE(four, 3u) << "the encoder ran on " << four << " threads of its own";
}

} // namespace
} // namespace pixavo
