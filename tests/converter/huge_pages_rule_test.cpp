// Whether a job's workers use huge pages, from its pictures' pixels and formats.
#include "workers/huge_pages_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace pixavo {
namespace {

const OutputFormat* as(int number) {
    return &output_formats[number];
}

TEST(HugePagesRule, PayForSmallPicturesAndForJpeg2000) {
    struct Case {
        const char* name;
        std::uint64_t pixels;
        int format;
        bool pay;
    };
    const Case cases[] = {
        {"0.3 megapixels to GIF", 300'000, format::gif, true},
        {"0.3 megapixels to PNG", 300'000, format::png, true},
        {"just below a large picture", huge_pages_large_picture - 1, format::tiff, true},
        {"a large picture to TIFF", huge_pages_large_picture, format::tiff, false},
        {"100 megapixels to TIFF", 100'000'000, format::tiff, false},
        {"100 megapixels to PNG", 100'000'000, format::png, false},
        {"12 megapixels to GIF", 12'000'000, format::gif, false},
        {"12 megapixels to JPEG 2000", 12'000'000, format::jp2, true},
        {"100 megapixels to JPEG 2000", 100'000'000, format::jp2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(huge_pages_pay(c.pixels, as(c.format)), c.pay);
    }
    EXPECT_FALSE(huge_pages_pay(100'000'000, nullptr)) << "a format that is none";
}

TEST(HugePagesRule, AJobGoesByWhereMostOfItsPixelsAre) {
    const PictureWork small_gif{300'000, as(format::gif)};
    const PictureWork photo_png{100'000'000, as(format::png)};
    const PictureWork photo_jp2{24'000'000, as(format::jp2)};
    struct Case {
        const char* name;
        std::vector<PictureWork> pictures;
        bool huge_pages;
    };
    const Case cases[] = {
        {"small pictures", {small_gif, small_gif}, true},
        {"photos to PNG", {photo_png, photo_png}, false},
        {"photos to JPEG 2000", {photo_jp2}, true},
        {"one photo among small pictures holds most pixels",
         {small_gif, photo_png, small_gif},
         false},
        {"small pictures that hold most pixels", std::vector<PictureWork>(400, small_gif), true},
        {"no pictures", {}, true},
        {"no pixels known", {{0, as(format::png)}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(huge_pages_for(c.pictures), c.huge_pages);
    }
    std::vector<PictureWork> mixed(334, small_gif); // 100.2 megapixels of small pictures
    mixed.push_back(photo_png);
    EXPECT_TRUE(huge_pages_for(mixed)) << "half the pixels or more";
}

} // namespace
} // namespace pixavo
