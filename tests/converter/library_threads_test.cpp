// The library's JPEG 2000 encoder works on the threads the library is given, and the bytes it
// writes do not depend on how many they are.
//
// OpenJPEG, which encodes for the library, makes its pool of threads with the encoder and ends it
// with the encoder. This test program puts itself between the library and two of OpenJPEG's
// functions (it exports them, see encoder_watch.list): when the encoding begins, the pool is
// there, and once the encoder is destroyed it is gone, so the difference of the two thread counts
// is the pool's size, on any machine and under any load.
#include "conversion_fixture.h"
#include "library/magick_runtime.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;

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

// What the watched functions saw of the last encoder.
struct EncoderThreads {
    std::atomic<std::size_t> while_encoding{0};
    std::atomic<std::size_t> after_destroyed{0};
    std::atomic<int> encodings{0};
};

std::atomic<EncoderThreads*> watched{nullptr};

// OpenJPEG's own definition of `name`, from the library the image library loaded.
void* openjpeg_function(const char* name) {
    void* library = ::dlopen("libopenjp2.so.7", RTLD_NOW | RTLD_NOLOAD);
    void* function = library != nullptr ? ::dlsym(library, name) : nullptr;
    if (library != nullptr) {
        ::dlclose(library);
    }
    return function;
}

} // namespace
} // namespace pixavo

// OpenJPEG's codec and stream are opaque pointers, and its truth values ints.
extern "C" int opj_encode(void* codec, void* stream) {
    using Encode = int (*)(void*, void*);
    static const auto real = reinterpret_cast<Encode>(pixavo::openjpeg_function("opj_encode"));
    if (pixavo::EncoderThreads* seen = pixavo::watched.load()) {
        seen->while_encoding = pixavo::thread_count();
        ++seen->encodings;
    }
    return real(codec, stream);
}

extern "C" void opj_destroy_codec(void* codec) {
    using Destroy = void (*)(void*);
    static const auto real =
        reinterpret_cast<Destroy>(pixavo::openjpeg_function("opj_destroy_codec"));
    real(codec);
    if (pixavo::EncoderThreads* seen = pixavo::watched.load()) {
        seen->after_destroyed = pixavo::thread_count();
    }
}

namespace pixavo {
namespace {

using testing::ConversionFixture;
using testing::read_file;

class LibraryThreads : public ConversionFixture {
protected:
    void TearDown() override {
        watched = nullptr;
        MagickRuntime::limit_threads(static_cast<unsigned>(limit_before));
    }

    struct Written {
        std::string bytes;
        std::size_t encoder_threads = 0; // the threads of the encoder's pool
        MagickSizeType library_limit = 0;
    };

    // Writes `source` as JPEG 2000 with the library limited to `threads`.
    Written write_with(unsigned threads, const std::string& source) {
        MagickRuntime::limit_threads(threads);
        EncoderThreads seen;
        watched = &seen;
        const fs::path file = convert_alone(format::jp2, source, "photo.jp2");
        watched = nullptr;
        EXPECT_EQ(seen.encodings.load(), 1) << "the watched encoder did not run";
        Written written{read_file(file), 0, GetMagickResourceLimit(ThreadResource)};
        written.encoder_threads = seen.while_encoding - seen.after_destroyed;
        fs::remove(file);
        return written;
    }

    MagickSizeType limit_before = GetMagickResourceLimit(ThreadResource);
};

TEST_F(LibraryThreads, TheJpeg2000EncoderUsesTheLibrarysThreadsAndWritesTheSameBytes) {
    const std::string source = sample("photo.jpg", 1600, 1200);
    const Written alone = write_with(1, source);
    ASSERT_FALSE(alone.bytes.empty());
    EXPECT_EQ(alone.library_limit, 1u);
    EXPECT_EQ(alone.encoder_threads, 1u);
    // The library keeps its limit within the cores this process may use; whatever that makes of
    // a request, the encoder gets the same.
    for (const unsigned asked : {2u, 4u, 64u}) {
        SCOPED_TRACE("threads asked for: " + std::to_string(asked));
        const Written more = write_with(asked, source);
        EXPECT_GE(more.library_limit, 1u);
        EXPECT_LE(more.library_limit, asked);
        EXPECT_EQ(more.encoder_threads, more.library_limit);
        EXPECT_TRUE(more.bytes == alone.bytes) << "the bytes depend on the threads";
    }
}

} // namespace
} // namespace pixavo
