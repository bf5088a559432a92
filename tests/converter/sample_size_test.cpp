/*
 * Checks how a size text such as "32x32" or "10%" becomes a picture's new size, and when it gives
 * none. The first test passes sampled_size a text together with a picture, since one text can suit
 * one picture and leave nothing of another. The second passes names_a_picture_size the text alone.
 */
#include "library/sample_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pixavo {

// Stays outside the unnamed namespace: GoogleTest finds it by argument-dependent lookup, which
// would not see it in there.
void PrintTo(const PictureSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

namespace {

struct Case {
    std::string geometry;
    PictureSize picture;
    std::optional<PictureSize> sampled; // no value: no picture of at least 1 by 1
};

TEST(SampleSize, AsTheLibrarySamplesOrNoPicture) {
    const std::string huge(300, '9');
    // 10% of 64x48 is 6.4 by 4.8, expected as 6x5; of 4x4 it is 0.4 each way, which rounds to
    // nothing. 2147483653 is 2^31 + 5, so wrapping would pass it off as a plausible 5.
    const Case cases[] = {
        // Sizes that give a picture.
        {"800x600", {64, 48}, PictureSize{800, 600}},
        {"800x600!", {64, 48}, PictureSize{800, 600}},
        {"32x32", {64, 48}, PictureSize{32, 24}},
        {"x24", {64, 48}, PictureSize{32, 24}},
        {"16x", {64, 48}, PictureSize{16, 12}},
        {"1x1", {640, 48}, PictureSize{1, 1}}, // within 1 by 1 whatever the proportions
        {"1x100!", {64, 48}, PictureSize{1, 100}},
        {"10%", {64, 48}, PictureSize{6, 5}},
        {"100x100>", {64, 48}, PictureSize{64, 48}},
        {"2147483647x1!", {64, 48}, PictureSize{2147483647, 1}},
        // A width or height of 0.
        {"0x0", {64, 48}, std::nullopt},
        {"0x100", {64, 48}, std::nullopt},
        {"0x100!", {64, 48}, std::nullopt},
        {"100x0!", {64, 48}, std::nullopt},
        {"0", {64, 48}, std::nullopt},
        {"x0", {64, 48}, std::nullopt},
        {"0.4x0.4!", {64, 48}, std::nullopt},
        {"0x0>", {64, 48}, std::nullopt},
        {"0%", {64, 48}, std::nullopt},
        // Numbers the library would wrap to 31 bits.
        {huge + "x100", {64, 48}, std::nullopt},
        {"100x" + huge, {64, 48}, std::nullopt},
        {"2147483648x5!", {64, 48}, std::nullopt},
        {"2147483653x5", {64, 48}, std::nullopt},
        {"1e19x1e19!", {64, 48}, std::nullopt},
        {"x1e300", {64, 48}, std::nullopt},
        // Sizes that leave this picture nothing.
        {"10%", {4, 4}, std::nullopt},
        {"1%", {64, 48}, std::nullopt},
        {"50x1%", {64, 48}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry + " of " + std::to_string(c.picture.width) + "x" +
                     std::to_string(c.picture.height));
        EXPECT_EQ(sampled_size(c.geometry, c.picture), c.sampled);
    }
}

TEST(SampleSize, NamesAPictureSizeWhateverThePicture) {
    // "10%" passes here although it leaves nothing of a 4x4 picture above; "+0+0" and "!" hold no
    // width or height that could be 0.
    for (const std::string geometry : {"800x600", "1x1", "x24", "16x", "10%", "+0+0", "!"}) {
        EXPECT_TRUE(names_a_picture_size(geometry)) << geometry;
    }
    for (const std::string geometry : {"0x0", "0x100", "100x0", "0", "2147483648x1", "1e300"}) {
        EXPECT_FALSE(names_a_picture_size(geometry)) << geometry;
    }
}

} // namespace
} // namespace pixavo
