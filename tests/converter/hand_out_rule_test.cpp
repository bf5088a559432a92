// Which waiting source goes next when the conversions side by side must stay within a memory
// budget, and the memory each conversion is foretold to take.
#include "workers/hand_out_rule.h"
#include "workers/picture_memory.h"

#include "model/job_settings.h"
#include "output_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pixavo {
namespace {

constexpr std::uint64_t MB = 1'000'000;

TEST(HandOutRule, GoesInOrderWhileItFitsAndLetsSmallerOnesAheadOfOneThatWaits) {
    struct Case {
        const char* name;
        // The foretold memory of each waiting source, in list order. The expected `next` is an
        // index into it, or nothing when all must wait.
        std::vector<std::uint64_t> waiting;
        MemoryInUse in_use;
        std::optional<std::uint64_t> budget;
        std::optional<std::size_t> next;
    };
    // With 500 MB in use out of 1000, waiting sources of 600, 700 and 3 MB give index 2: only the
    // third fits in the 500 MB left. A source larger than the whole budget goes when nothing else
    // converts, as it could never start otherwise, and while it waits or runs nothing goes beside
    // it.
    const Case cases[] = {
        {"nothing waits", {}, {0, 0}, 1000 * MB, std::nullopt},
        {"no budget: the first", {900 * MB, 1 * MB}, {5000 * MB, 9}, std::nullopt, 0},
        {"the first fits", {400 * MB, 1 * MB}, {500 * MB, 1}, 1000 * MB, 0},
        {"the first fits exactly", {500 * MB}, {500 * MB, 1}, 1000 * MB, 0},
        {"a smaller one goes ahead", {600 * MB, 700 * MB, 3 * MB}, {500 * MB, 1}, 1000 * MB, 2},
        {"the first smaller one that fits",
         {600 * MB, 550 * MB, 400 * MB},
         {500 * MB, 1},
         1000 * MB,
         2},
        {"none fits: all wait", {600 * MB, 600 * MB}, {500 * MB, 1}, 1000 * MB, std::nullopt},
        {"one as large as the first does not go ahead",
         {600 * MB, 600 * MB},
         {300 * MB, 2},
         800 * MB,
         std::nullopt},
        {"nothing converts: the first, whatever its size",
         {3000 * MB, 1 * MB},
         {0, 0},
         1000 * MB,
         0},
        {"larger than the budget: it waits to convert alone, nothing goes beside",
         {3000 * MB, 1 * MB},
         {1 * MB, 1},
         1000 * MB,
         std::nullopt},
        {"beside one larger than the budget nothing goes",
         {1 * MB},
         {3000 * MB, 1},
         1000 * MB,
         std::nullopt},
        {"sources without pixels always fit", {0, 0}, {1000 * MB, 3}, 1000 * MB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_to_hand_out(c.waiting, c.in_use, c.budget), c.next);
    }
}

TEST(HandOutRule, OffersInListOrderAndTheListsTailLargestFirst) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> work;
        std::size_t left; // sources of the list not yet handed out
        unsigned workers;
        std::vector<std::size_t> order;
    };
    // The tail begins when the sources left are at most twice the workers. With two workers, 5
    // left keep list order, while 4 left with work 1, 9, 5, 7 are offered as 1, 3, 2, 0. `left`
    // may be larger than the number of entries in `work`, since some sources may not be ready to
    // go.
    const Case cases[] = {
        {"nothing waits", {}, 0, 2, {}},
        {"before the tail: list order", {1, 9, 5, 7, 3}, 5, 2, {0, 1, 2, 3, 4}},
        {"long before it", {1, 9, 5}, 1000, 7, {0, 1, 2}},
        {"the tail is two for each worker: largest first", {1, 9, 5, 7}, 4, 2, {1, 3, 2, 0}},
        {"within the tail, what may go now", {2, 8}, 3, 2, {1, 0}},
        {"equal work in list order", {4, 6, 4, 6}, 14, 7, {1, 3, 0, 2}},
        {"without a header: last", {0, 3, 0, 1}, 4, 7, {1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offer_order(c.work, c.left, c.workers), c.order);
    }
    // The same function sets the limit used above: two for each of seven workers, which is why 14
    // left already counts as the tail.
    EXPECT_EQ(largest_first_tail(7), 14u);
}

TEST(HandOutRule, WorkGrowsWithThePixelsAndTheDetailOfThePicture) {
    // Of two pictures of one size, the one with the larger file holds more detail: more work.
    EXPECT_GT(foretold_work(12 * MB, 4 * MB), foretold_work(12 * MB, 2 * MB));
    // The file size stays equal here, so the difference comes from the pixels alone.
    EXPECT_GT(foretold_work(12 * MB, 2 * MB), foretold_work(6 * MB, 2 * MB));
    // Four for each byte of the file.
    EXPECT_EQ(foretold_work(12 * MB, 2 * MB), 20 * MB);
    // A source of which nothing is known counts as no work, and so is offered last within the
    // tail.
    EXPECT_EQ(foretold_work(0, 0), 0u);
}

// The number is used directly as an index, so it must be one of the table's own. The pointer leads
// into the table and is not to be freed.
const OutputFormat* format_numbered(int number) {
    return &output_formats[number];
}

TEST(PictureMemory, IsThePixelCacheAndWhatTheTurnTheResizeAndTheWriterAdd) {
    // The expected values below are worked out with 8 bytes a pixel, so they would mean nothing
    // with another pixel size and the test stops here.
    ASSERT_EQ(pixel_cache_bytes(), 8u) << "a Q16 library: four channels of two bytes";
    struct Case {
        const char* name;
        std::optional<SourceHeader> header;
        int format;
        std::string params; // size, keep_proportions, only_shrink, auto_orient
        std::uint64_t memory;
    };
    // Kept in 64 bits because the products need it: 100 million pixels at 24 bytes are 2.4
    // billion, more than a 32-bit int holds.
    const std::uint64_t photo = 10'000ull * 10'000; // 100 megapixels
    // In the last case orientation 6 turns 4000 x 2000 into 2000 x 4000, which fits into 1000 x
    // 1000 as 500 x 1000. That makes 64 MB for the picture, 64 MB for its turned copy and 4 MB for
    // the target: 132 MB. A shrink that leaves the size alone still counts a second picture of the
    // same size.
    const Case cases[] = {
        {"no header", std::nullopt, format::tiff, "", 0},
        {"TIFF writes row by row", SourceHeader{10'000, 10'000, 1}, format::tiff, "", photo * 8},
        {"PNG holds its filtered rows", SourceHeader{10'000, 10'000, 1}, format::png, "",
         photo * (8 + 9)},
        {"JPEG 2000 holds 32-bit samples", SourceHeader{10'000, 10'000, 1}, format::jp2, "",
         photo * (8 + 16)},
        {"a resize adds its target", SourceHeader{10'000, 10'000, 1}, format::tiff, "s1000x500",
         photo * 8 + 1000ull * 500 * 8},
        {"the target is of the proportions kept", SourceHeader{10'000, 10'000, 1}, format::png,
         "s1000x500k", photo * 8 + 500ull * 500 * (8 + 9)},
        {"a shrink only that leaves the size", SourceHeader{100, 100, 1}, format::tiff,
         "s1000x500kr", 100ull * 100 * 8 * 2},
        {"a turn upright adds a picture", SourceHeader{10'000, 10'000, 6}, format::tiff, "o",
         photo * 8 * 2},
        {"upright already: no turn", SourceHeader{10'000, 10'000, 1}, format::tiff, "o", photo * 8},
        {"not asked to turn", SourceHeader{10'000, 10'000, 6}, format::tiff, "", photo * 8},
        {"the resize sees the turned picture", SourceHeader{4'000, 2'000, 6}, format::tiff,
         "s1000x1000ko", 4'000ull * 2'000 * 8 * 2 + 500ull * 1000 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings settings;
        // Switched off first, so that only a case with the letter k keeps the proportions.
        settings.keep_proportions = 0;
        for (std::size_t at = 0; at < c.params.size(); ++at) {
            switch (c.params[at]) {
            case 's': {
                // The size runs up to the first character that is neither a digit nor x:
                // "s1000x500kr" gives "1000x500" and goes on at k. When nothing follows, `end` is
                // npos and substr simply stops at the end of the string.
                const auto end = c.params.find_first_not_of("0123456789x", at + 1);
                settings.size = c.params.substr(at + 1, end - at - 1);
                // Set to the last character used, because the loop's own step moves on to the next
                // letter.
                at = end == std::string::npos ? c.params.size() : end - 1;
                break;
            }
            case 'k':
                settings.keep_proportions = 1;
                break;
            case 'r':
                settings.only_shrink = 1;
                break;
            case 'o':
                settings.auto_orient = 1;
                break;
            default:
                // An unknown letter ends the test, so a mistyped case cannot pass with settings it
                // did not mean.
                FAIL() << c.params;
            }
        }
        EXPECT_EQ(predicted_memory(c.header, format_numbered(c.format), settings), c.memory);
    }
}

} // namespace
} // namespace pixavo
