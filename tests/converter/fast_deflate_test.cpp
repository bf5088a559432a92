// zlib streams compressed by libdeflate: the zlib format whatever the sizes of the pieces in and
// out, the streams left to zlib, and PNG files written with it.
#include "conversion_fixture.h"
#include "conversions/conversion.h"
#include "library/fast_deflate.h"
#include "sample_images.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;

// Photo-like data: runs and noise, so that it compresses neither to nothing nor not at all.
std::vector<unsigned char> sample_data(std::size_t size) {
    std::vector<unsigned char> data(size);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated exactly.
    std::mt19937 random(7);
    unsigned char value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // One draw in eight on average changes the base value, so the bytes stay near one level
        // for about eight positions at a time.
        if (random() % 8 == 0) {
            value = static_cast<unsigned char>(random());
        }
        // The 0 to 2 added to the base is the noise. The cast wraps at 256, so 255 + 2 is stored
        // as 1.
        data[i] = static_cast<unsigned char>(value + random() % 3);
    }
    return data;
}

// Decodes with zlib's own one-call inflater, so the streams are judged by zlib and not by the
// library that wrote them. The 16 spare bytes let a stream that holds slightly more than expected
// show its real length, and give the empty stream a buffer that is not empty. Callers compare the
// result with their source, which checks length and content together.
std::vector<unsigned char> inflate_all(const std::vector<unsigned char>& compressed,
                                       std::size_t expected_size) {
    std::vector<unsigned char> out(expected_size + 16);
    uLongf size = out.size();
    EXPECT_EQ(::uncompress(out.data(), &size, compressed.data(), compressed.size()), Z_OK);
    out.resize(size);
    return out;
}

// What a caller of a finished stream can observe. When compress() gives up early the defaults
// stay, so ended_cleanly is false and the test fails on it.
struct Compressed {
    std::vector<unsigned char> bytes;
    uLong adler = 0;
    uLong total_in = 0;
    uLong total_out = 0;
    bool ended_cleanly = false;
};

// Compresses `data` through the zlib interface, `in_piece` bytes in and at most `out_piece`
// bytes out at a time, the way a writer streams its rows.
Compressed compress(const std::vector<unsigned char>& data, std::size_t in_piece,
                    std::size_t out_piece, int level = 7, int window_bits = 15,
                    int strategy = Z_FILTERED) {
    Compressed result;
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
    std::vector<unsigned char> buffer(out_piece);
    std::size_t given = 0;
    int status = Z_OK;
    // Each pass hands over one piece of input, and the inner loop empties the output for it before
    // the next piece replaces next_in.
    while (status != Z_STREAM_END) {
        const std::size_t piece = std::min(in_piece, data.size() - given);
        // The cast only satisfies the type of next_in; deflate reads the input and does not write
        // to it.
        stream.next_in = const_cast<unsigned char*>(data.data() + given);
        stream.avail_in = static_cast<uInt>(piece);
        given += piece;
        // The piece is already counted in `given`, so the last piece itself travels with Z_FINISH.
        // With 300,000 bytes in pieces of 299,999, the first pass has no flush and the second
        // gives one byte and finishes. Empty data finishes on the first pass.
        const int flush = given == data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&stream, flush);
            EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END) << status;
            if (status != Z_OK && status != Z_STREAM_END) {
                // The stream has to be released on this way out too, or it would stay open and
                // upset the open counts checked by the tests.
                deflateEnd(&stream);
                return result;
            }
            result.bytes.insert(result.bytes.end(), buffer.data(), stream.next_out);
            // As a writer may: a finish that leaves room in the output must be the end.
            if (flush == Z_FINISH && status == Z_OK) {
                EXPECT_EQ(stream.avail_out, 0u);
            }
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    // The checksum and the totals are read from the stream while it is still alive, before
    // deflateEnd releases it.
    result.adler = stream.adler;
    result.total_in = stream.total_in;
    result.total_out = stream.total_out;
    // deflateEnd answers Z_DATA_ERROR for a stream dropped before its end, so Z_OK also shows that
    // the finish was complete.
    result.ended_cleanly = deflateEnd(&stream) == Z_OK;
    return result;
}

TEST(FastDeflate, StreamsAreZlibWhateverThePiecesInAndOut) {
    const std::vector<unsigned char> data = sample_data(300'000);
    // The pairs go to the extremes: output one byte at a time, input one byte at a time, sizes
    // that divide nothing evenly, everything in a single call, and all but one byte followed by a
    // lone last byte.
    const struct {
        std::size_t in;
        std::size_t out;
    } cases[] = {{1000, 1}, {1, 65536}, {6001, 333}, {300'000, 1 << 20}, {299'999, 8192}};
    // Streams begun while this object lives may go to libdeflate. It must exist before
    // deflateInit2 is called inside compress().
    const FastDeflate fast;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " in, " + std::to_string(c.out) + " out");
        // The count of begun streams only adds up over the process, so each case compares it with
        // its value just before.
        const FastDeflateCount before = fast_deflate_count();
        const Compressed compressed = compress(data, c.in, c.out);
        EXPECT_EQ(fast_deflate_count().begun, before.begun + 1) << "libdeflate took the stream";
        EXPECT_EQ(fast_deflate_count().open, 0);
        EXPECT_TRUE(inflate_all(compressed.bytes, data.size()) == data);
        // zlib starts an Adler-32 checksum at 1, so the same start is used to work out the
        // expected value over the uncompressed bytes.
        EXPECT_EQ(compressed.adler, ::adler32(1, data.data(), static_cast<uInt>(data.size())));
        EXPECT_EQ(compressed.total_in, data.size());
        EXPECT_EQ(compressed.total_out, compressed.bytes.size());
        EXPECT_TRUE(compressed.ended_cleanly);
        EXPECT_LT(compressed.bytes.size(), data.size());
    }
}

TEST(FastDeflate, AResetStreamStartsAgainAndAnEmptyStreamIsValid) {
    const FastDeflate fast;
    const std::vector<unsigned char> first = sample_data(5000);
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out(10000);
    // The second round sends no bytes at all through the stream that was just reset. Its total_in
    // must then be 0 and not 5000, which shows that the reset cleared the totals.
    for (const std::vector<unsigned char>& data : {first, std::vector<unsigned char>{}}) {
        stream.next_in = const_cast<unsigned char*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // The 10,000 bytes of output are ample for 5000 of input, so one call with Z_FINISH has to
        // reach the end.
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END) << "the end stays the end";
        EXPECT_EQ(stream.total_in, data.size());
        const std::vector<unsigned char> bytes(out.data(), stream.next_out);
        EXPECT_TRUE(inflate_all(bytes, data.size()) == data);
        ASSERT_EQ(deflateReset(&stream), Z_OK);
    }
    EXPECT_EQ(deflateEnd(&stream), Z_OK);
    EXPECT_EQ(fast_deflate_count().open, 0);
}

TEST(FastDeflate, StreamsLibdeflateCannotHonourOrBegunOutsideAScopeStayWithZlib) {
    const std::vector<unsigned char> data = sample_data(50'000);
    const struct {
        const char* label;
        bool in_scope;
        bool allowed;
        int level;
        // In zlib's numbering 15 asks for the zlib wrapper, -15 for raw deflate with no wrapper,
        // and 31, which is 15 + 16, for gzip.
        int window_bits;
        int strategy;
    } cases[] = {
        {"outside a scope", false, true, 7, 15, Z_FILTERED},
        {"in a process that did not allow it", true, false, 7, 15, Z_FILTERED},
        {"no compression", true, true, 0, 15, Z_DEFAULT_STRATEGY},
        {"raw deflate", true, true, 7, -15, Z_DEFAULT_STRATEGY},
        {"gzip", true, true, 7, 31, Z_DEFAULT_STRATEGY},
        {"huffman only", true, true, 7, 15, Z_HUFFMAN_ONLY},
        {"run-length", true, true, 7, 15, Z_RLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const long begun = fast_deflate_count().begun;
        // The optional opens a scope only for the cases that want one, and closes it at the end of
        // each round.
        std::optional<FastDeflate> fast;
        if (c.in_scope) {
            fast.emplace();
        }
        allow_fast_deflate(c.allowed);
        const Compressed compressed =
            compress(data, 4096, 4096, c.level, c.window_bits, c.strategy);
        // Permission is given back as soon as the stream is done, so that the next cases and tests
        // start with it allowed.
        allow_fast_deflate(true);
        EXPECT_EQ(fast_deflate_count().begun, begun);
        EXPECT_TRUE(compressed.ended_cleanly);
        // uncompress() reads only the zlib wrapper, so the raw and gzip streams are checked just
        // for a clean end and an unchanged count.
        if (c.window_bits == 15) {
            EXPECT_TRUE(inflate_all(compressed.bytes, data.size()) == data);
        }
    }
}

TEST(FastDeflate, MisuseIsRefusedAsZlibRefusesIt) {
    const FastDeflate fast;
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 7, Z_DEFLATED, 15, 8, Z_FILTERED), Z_OK);
    unsigned char out[64];
    stream.next_out = out;
    stream.avail_out = sizeof out;
    // 99 is no flush value that zlib defines.
    EXPECT_EQ(deflate(&stream, 99), Z_STREAM_ERROR);
    stream.avail_in = 5; // no input buffer
    EXPECT_EQ(deflate(&stream, Z_NO_FLUSH), Z_STREAM_ERROR);
    // The two refused calls must leave the stream usable: with the false input length withdrawn,
    // the same stream still finishes as an empty one.
    stream.avail_in = 0;
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    unsigned char more[] = {1, 2, 3};
    stream.next_in = more;
    stream.avail_in = sizeof more;
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_ERROR) << "no input after the end";
    EXPECT_EQ(deflateEnd(&stream), Z_OK);

    // A stream ended with input taken but not finished reports it, as zlib does.
    ASSERT_EQ(deflateInit2(&stream, 7, Z_DEFLATED, 15, 8, Z_FILTERED), Z_OK);
    stream.next_in = more;
    stream.avail_in = sizeof more;
    stream.next_out = out;
    stream.avail_out = sizeof out;
    EXPECT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
    EXPECT_EQ(deflateEnd(&stream), Z_DATA_ERROR);
    // The stream is released even though deflateEnd reported an error for it.
    EXPECT_EQ(fast_deflate_count().open, 0);
}

class FastDeflatePng : public testing::ConversionFixture {};

TEST_F(FastDeflatePng, PngFilesAreCompressedByLibdeflateWithThePixelsOfTheSource) {
    const std::string source = sample("photo.jpg", 300, 200);
    // A TIFF with ZIP compression deflates too, but through zlib: only PNG files go to libdeflate.
    // A process that did not allow it (the converter's job process) leaves PNG files to zlib too.
    const struct {
        int format;
        const char* extension;
        bool allowed;
        bool libdeflate;
    } cases[] = {{7, ".png", true, true}, {10, ".tif", true, false}, {7, ".png", false, false}};
    settings.png_quality = 75;
    settings.tiff_compress = 6; // ZIP
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.allowed ? "" : " not allowed"));
        // Only a rise is checked below, not by how much, since the test does not depend on how
        // many streams one file takes.
        const long begun = fast_deflate_count().begun;
        auto ctx = context(c.format);
        allow_fast_deflate(c.allowed);
        testing::convert_listed(ctx, source);
        // Restored before the ASSERT below, which leaves the test at once when it fails and would
        // otherwise leave later tests without permission.
        allow_fast_deflate(true);
        const fs::path output = out() / (std::string("photo") + c.extension);
        ASSERT_TRUE(fs::exists(output)) << log_text();
        EXPECT_EQ(fast_deflate_count().begun > begun, c.libdeflate);
        EXPECT_EQ(testing::pixel_signature(output), testing::pixel_signature(source));
        // Two cases write photo.png, so the file is removed to let the existence check prove that
        // the present case wrote it.
        fs::remove(output);
    }
}

// libdeflate holds a stream's whole input and output: a picture whose buffers would not fit in the
// library's memory limit is compressed by zlib, with the same pixels.
TEST_F(FastDeflatePng, PicturesAboveTheMemoryLimitAreLeftToZlib) {
    const std::string source = sample("photo.jpg", 300, 200);
    // The limit belongs to the whole library, so it is kept here and set back right after each
    // conversion, before any check can leave the test.
    const MagickSizeType limit = GetMagickResourceLimit(MemoryResource);
    // 200 rows of 1 + 8 * 300 bytes, twice: 960,400 bytes.
    const struct {
        MagickSizeType memory_limit;
        bool libdeflate;
    } cases[] = {{960'400, true}, {960'399, false}};
    settings.png_quality = 75;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory_limit);
        SetMagickResourceLimit(MemoryResource, c.memory_limit);
        const long begun = fast_deflate_count().begun;
        auto ctx = context(7);
        testing::convert_listed(ctx, source);
        SetMagickResourceLimit(MemoryResource, limit);
        const fs::path output = out() / "photo.png";
        ASSERT_TRUE(fs::exists(output)) << log_text();
        EXPECT_EQ(fast_deflate_count().begun > begun, c.libdeflate);
        EXPECT_EQ(testing::pixel_signature(output), testing::pixel_signature(source));
        fs::remove(output);
    }
}

TEST(FastDeflateSize, BuffersMustFitTwiceInTheLimit) {
    EXPECT_TRUE(fast_deflate_can_hold(300, 200, 960'400));
    EXPECT_FALSE(fast_deflate_can_hold(300, 200, 960'399));
    // A picture without rows needs no buffers, so it fits even a limit of 0.
    EXPECT_TRUE(fast_deflate_can_hold(300, 0, 0));
    // 8 * SIZE_MAX + 1 does not fit in 64 bits. Wrapped and doubled it would come out below the
    // limit and pass, so the overflow itself must be noticed.
    EXPECT_FALSE(fast_deflate_can_hold(SIZE_MAX, 1, UINT64_MAX));
    // Here one row still fits in 64 bits, at 8 * (SIZE_MAX / 8) + 1 bytes, and it is the
    // multiplication by three rows that overflows.
    EXPECT_FALSE(fast_deflate_can_hold(SIZE_MAX / 8, 3, UINT64_MAX));
}

} // namespace
} // namespace pixavo
