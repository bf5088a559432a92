// Whether a job's workers use huge pages, from its pictures' pixels.
#include "workers/huge_pages_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace pixavo {
namespace {

TEST(HugePagesRule, PayForSmallPicturesOnly) {
    struct Case {
        const char* name;
        std::uint64_t pixels;
        bool pay;
    };
    // The limit itself counts as large: one pixel below it still pays, exactly at it no longer
    // does.
    const Case cases[] = {
        {"no pixels", 0, true},
        {"0.3 megapixels", 300'000, true},
        {"just below a large picture", huge_pages_below_pixels - 1, true},
        {"a large picture", huge_pages_below_pixels, false},
        {"12 megapixels", 12'000'000, false},
        {"100 megapixels", 100'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(huge_pages_pay(c.pixels), c.pay);
    }
}

TEST(HugePagesRule, AJobGoesByWhereMostOfItsPixelsAre) {
    // These two sizes must stay on opposite sides of `huge_pages_below_pixels`, or the mixed cases
    // below no longer weigh small against large.
    constexpr std::uint64_t small = 300'000;
    constexpr std::uint64_t photo = 100'000'000;
    struct Case {
        const char* name;
        std::vector<std::uint64_t> pixels;
        bool huge_pages;
    };
    // Pixels decide, not the number of pictures: one photo between two small ones holds 100 of
    // 100.6 megapixels, so the answer is false. With no pixels at all the answer is true.
    const Case cases[] = {
        {"small pictures", {small, small}, true},
        {"photos", {photo, photo}, false},
        {"one photo among small pictures holds most pixels", {small, photo, small}, false},
        {"small pictures that hold exactly half the pixels", {150'000, 150'000, 300'000}, true},
        {"small pictures that hold most pixels", std::vector<std::uint64_t>(400, small), true},
        {"no pictures", {}, true},
        {"no pixels known", {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(huge_pages_for(c.pixels), c.huge_pages);
    }
    std::vector<std::uint64_t> mixed(334, small); // 100.2 megapixels of small pictures
    mixed.push_back(photo);
    EXPECT_TRUE(huge_pages_for(mixed)) << "half the pixels or more";
    // The cut takes the photo at the end and one small picture with it, so the photo is added
    // again. One small picture fewer turns 100.2 against 100 megapixels into 99.9 against 100.
    mixed.resize(333); // 99.9 megapixels
    mixed.push_back(photo);
    EXPECT_FALSE(huge_pages_for(mixed));
}

} // namespace
} // namespace pixavo
