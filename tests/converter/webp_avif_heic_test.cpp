// WebP, AVIF and HEIC outputs, from a job and from a single-file run, are the files the library's
// own convert program writes from the same photo with the same options.
#include "child_process.h"
#include "conversion_fixture.h"
#include "library/heif_writer.h"
#include "output_formats.h"
#include "photo_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ConversionFixture;
using testing::pixel_signature;
using testing::read_back;
using testing::read_file;

// Runs ImageMagick's convert program: the source, `options`, the output. True when it wrote.
bool convert_with_the_library(const fs::path& source, const std::vector<std::string>& options,
                              const fs::path& output) {
    std::vector<std::string> args{source.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(output.string());
    ChildProcess convert("/usr/bin/convert", args, {});
    return convert.wait() == 0 && fs::exists(output);
}

struct Case {
    const char* what;
    int format;
    std::function<void(JobSettings&)> set;
    std::vector<std::string> options; // convert's options for the same output
    bool photo_with_orientation = false;
    bool private_data = false; // the photo carries an ICC profile, XMP and a comment
};

const std::vector<Case> cases = {
    // WebP: the quality, none for the source's own; lossless, with or without a quality.
    {"WebP, the source's quality", format::webp, [](JobSettings&) {}, {}},
    {"WebP quality 80",
     format::webp,
     [](JobSettings& s) { s.webp_quality = 80; },
     {"-quality", "80"}},
    {"WebP quality 1", format::webp, [](JobSettings& s) { s.webp_quality = 1; }, {"-quality", "1"}},
    {"WebP quality outside 1 to 100 is none",
     format::webp,
     [](JobSettings& s) { s.webp_quality = 101; },
     {}},
    {"WebP lossless",
     format::webp,
     [](JobSettings& s) { s.webp_lossless = 1; },
     {"-define", "webp:lossless=true"}},
    {"WebP lossless, quality 30",
     format::webp,
     [](JobSettings& s) {
         s.webp_lossless = 1;
         s.webp_quality = 30;
     },
     {"-quality", "30", "-define", "webp:lossless=true"}},
    {"WebP resized",
     format::webp,
     [](JobSettings& s) {
         s.webp_quality = 70;
         s.size = "160x100";
         s.keep_proportions = 1;
     },
     {"-quality", "70", "-sample", "160x100"}},
    // AVIF and HEIC: the quality, none for the encoder's own.
    {"AVIF, the encoder's quality", format::avif, [](JobSettings&) {}, {}},
    {"AVIF quality 40",
     format::avif,
     [](JobSettings& s) { s.avif_quality = 40; },
     {"-quality", "40"}},
    {"AVIF resized exactly",
     format::avif,
     [](JobSettings& s) {
         s.avif_quality = 60;
         s.size = "100x100";
     },
     {"-quality", "60", "-sample", "100x100!"}},
    {"HEIC, the encoder's quality", format::heic, [](JobSettings&) {}, {}},
    {"HEIC quality 35",
     format::heic,
     [](JobSettings& s) { s.heic_quality = 35; },
     {"-quality", "35"}},
    {"HEIC only shrunk: a larger size leaves the picture as it is",
     format::heic,
     [](JobSettings& s) {
         s.heic_quality = 50;
         s.size = "800x600";
         s.keep_proportions = 1;
         s.only_shrink = 1;
     },
     {"-quality", "50", "-sample", "800x600>"}},
    // A photo taken with the camera turned, turned upright, then without its camera data.
    {"WebP upright",
     format::webp,
     [](JobSettings& s) { s.auto_orient = 1; },
     {"-auto-orient"},
     true},
    {"AVIF upright and stripped",
     format::avif,
     [](JobSettings& s) {
         s.auto_orient = 1;
         s.strip = 1;
     },
     {"-auto-orient", "-strip"},
     true},
    {"HEIC stripped, which turns it upright",
     format::heic,
     [](JobSettings& s) {
         s.strip = 1;
         s.heic_quality = 45;
     },
     {"-quality", "45", "-auto-orient", "-strip"},
     true},
    // An encoder speed goes past the library to libheif's encoder: at the encoder's own speed
    // (AVIF 6, HEIC 3), the file is the library's, quality, odd sides and profiles included.
    {"AVIF at the encoder's own speed", format::avif, [](JobSettings& s) { s.avif_speed = 6; }, {}},
    {"AVIF at the encoder's own speed, quality 40, odd sides",
     format::avif,
     [](JobSettings& s) {
         s.avif_speed = 6;
         s.avif_quality = 40;
         s.size = "101x75";
     },
     {"-quality", "40", "-sample", "101x75!"}},
    {"AVIF at the encoder's own speed, upright, with the photo's profiles",
     format::avif,
     [](JobSettings& s) {
         s.avif_speed = 6;
         s.auto_orient = 1;
     },
     {"-auto-orient"},
     true,
     true},
    {"HEIC at the encoder's own speed", format::heic, [](JobSettings& s) { s.heic_speed = 3; }, {}},
    {"HEIC at the encoder's own speed, quality 35, odd sides, with the photo's profiles",
     format::heic,
     [](JobSettings& s) {
         s.heic_speed = 3;
         s.heic_quality = 35;
         s.size = "99x77";
     },
     {"-quality", "35", "-sample", "99x77!"},
     false,
     true},
    {"HEIC at the encoder's own speed, stripped",
     format::heic,
     [](JobSettings& s) {
         s.heic_speed = 3;
         s.strip = 1;
     },
     {"-auto-orient", "-strip"},
     true,
     true},
    {"A speed outside 0 to 9 is none", format::avif, [](JobSettings& s) { s.avif_speed = 10; }, {}},
};

class WebpAvifHeic : public ConversionFixture {
protected:
    // The case's photo in the source folder.
    std::string photo(const Case& c) {
        const fs::path file = src() / "photo.jpg";
        EXPECT_TRUE(c.photo_with_orientation || c.private_data
                        ? testing::make_photo(file, 320, 240, c.photo_with_orientation ? 6 : 1,
                                              c.private_data)
                        : testing::make_jpeg(file, 320, 240));
        return file.string();
    }
};

TEST_F(WebpAvifHeic, JobOutputsAreTheLibrarysOwn) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = photo(c);
        settings = JobSettings{};
        settings.target = out().string();
        settings.source = src().string();
        c.set(settings);
        const fs::path output =
            out() / ("photo" + std::string(testing::format_row(c.format).extension));
        ASSERT_EQ(convert_alone(c.format, source, output.filename().string()), output);

        const fs::path expected = dir / ("expected" + output.extension().string());
        ASSERT_TRUE(convert_with_the_library(source, c.options, expected));
        EXPECT_EQ(read_file(output), read_file(expected)) << "byte for byte";
        fs::remove(output);
        fs::remove(expected);
    }
}

// Each format's file is what its extension says: its header names the format, and the library
// reads it back (AVIF and HEIC through one reader, which names both HEIC).
TEST_F(WebpAvifHeic, OutputsAreFilesOfTheirFormat) {
    const struct {
        int format;
        const char* extension;
        std::size_t at; // where the header names the format
        const char* named;
        const char* reader;
    } formats[] = {{format::webp, ".webp", 8, "WEBP", "WEBP"},
                   {format::avif, ".avif", 8, "avif", "HEIC"},
                   {format::heic, ".heic", 8, "heic", "HEIC"}};
    const std::string source = sample("img1.jpg", 64, 48);
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        EXPECT_EQ(testing::format_row(f.format).extension, f.extension);
        const fs::path output = convert_alone(f.format, source, std::string("img1") + f.extension);
        EXPECT_EQ(read_file(output).substr(f.at, 4), f.named);
        const testing::PictureFacts facts = read_back(output);
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.format, f.reader);
        EXPECT_EQ(facts.width, 64u);
        EXPECT_EQ(facts.height, 48u);
    }
}

// At any other speed the encoder writes another file, a valid one of the same size; each speed
// reaches the encoder (9 is not the encoder's own), and the slowest and fastest HEIC presets are
// taken.
TEST_F(WebpAvifHeic, OtherSpeedsWriteOtherValidFiles) {
    const std::string source = sample("img1.jpg", 96, 64);
    const struct {
        int format;
        const char* name;
        std::function<void(JobSettings&, int)> set;
        std::vector<int> speeds;
    } formats[] = {
        {format::avif,
         "img1.avif",
         [](JobSettings& s, int speed) { s.avif_speed = speed; },
         {9, 8, 0}},
        {format::heic,
         "img1.heic",
         [](JobSettings& s, int speed) { s.heic_speed = speed; },
         {9, 0}},
    };
    for (const auto& f : formats) {
        settings = JobSettings{};
        settings.target = out().string();
        settings.source = src().string();
        const std::string own = read_file(convert_alone(f.format, source, f.name));
        for (const int speed : f.speeds) {
            SCOPED_TRACE(std::string(f.name) + " at speed " + std::to_string(speed));
            f.set(settings, speed);
            const fs::path output = convert_alone(f.format, source, f.name);
            EXPECT_NE(read_file(output), own);
            const testing::PictureFacts facts = read_back(output);
            ASSERT_TRUE(facts.readable);
            EXPECT_EQ(facts.format, "HEIC");
            EXPECT_EQ(facts.width, 96u);
            EXPECT_EQ(facts.height, 64u);
        }
    }
}

// The HEVC encoder's presets from the slowest to the fastest, by speed.
TEST(HeifSpeed, HevcPresetsRunFromPlaceboToUltrafast) {
    const char* presets[] = {"placebo", "veryslow", "slower",   "slow",      "medium",
                             "fast",    "faster",   "veryfast", "superfast", "ultrafast"};
    for (int speed = 0; speed <= 9; ++speed) {
        EXPECT_STREQ(hevc_preset(speed), presets[speed]) << speed;
    }
    EXPECT_STREQ(hevc_preset(hevc_default_speed), "slow");
}

// A lossless WebP holds the very pixels of the decoded photo.
TEST_F(WebpAvifHeic, LosslessWebpKeepsEveryPixel) {
    const std::string source = sample("img1.jpg", 120, 80);
    settings.webp_lossless = 1;
    const fs::path output = convert_alone(format::webp, source, "img1.webp");
    EXPECT_EQ(pixel_signature(output), pixel_signature(source));
}

// A single-file run takes the format from the target's extension and the options from the
// settings, as a job does.
TEST_F(WebpAvifHeic, SingleFileRunsWriteWhatConvertWrites) {
    const std::string source = sample("img1.jpg", 200, 150);
    settings.webp_quality = 65;
    settings.avif_quality = 30;
    settings.heic_quality = 70;
    settings.webp_lossless = 0;
    const struct {
        const char* name;
        std::vector<std::string> options;
    } runs[] = {
        {"named.webp", {"-quality", "65"}},
        {"named.avif", {"-quality", "30"}},
        {"named.heic", {"-quality", "70"}},
        {"NAMED.HEIC", {"-quality", "70"}},
    };
    auto ctx = context(format::jpeg);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path named = out() / run.name;
        ASSERT_TRUE(convert_by_extension(ctx, source, named.string()));
        const fs::path expected = dir / ("expected" + named.extension().string());
        ASSERT_TRUE(convert_with_the_library(source, run.options, expected));
        EXPECT_EQ(read_file(named), read_file(expected));
        fs::remove(named);
        fs::remove(expected);
    }
}

// A single-file run takes the speed from the settings too: at the encoder's own speed, the file
// is the library's.
TEST_F(WebpAvifHeic, SingleFileRunsAtTheEncodersOwnSpeedWriteWhatConvertWrites) {
    const std::string source = sample("img1.jpg", 200, 150);
    settings.avif_quality = 30;
    settings.avif_speed = av1_default_speed;
    settings.heic_speed = hevc_default_speed;
    const struct {
        const char* name;
        std::vector<std::string> options;
    } runs[] = {{"named.avif", {"-quality", "30"}}, {"named.heic", {}}};
    auto ctx = context(format::jpeg);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path named = out() / run.name;
        ASSERT_TRUE(convert_by_extension(ctx, source, named.string()));
        const fs::path expected = dir / ("expected" + named.extension().string());
        ASSERT_TRUE(convert_with_the_library(source, run.options, expected));
        EXPECT_EQ(read_file(named), read_file(expected));
    }
}

// The library has no JPEG XL writer: it would write a JPEG under that name. A single-file run to
// a .jxl target writes nothing.
TEST_F(WebpAvifHeic, JpegXlTargetsAreRefused) {
    const std::string source = sample("img1.jpg");
    auto ctx = context(format::jpeg);
    for (const char* name : {"x.jxl", "x.JXL"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(convert_by_extension(ctx, source, (out() / name).string()));
        EXPECT_TRUE(fs::is_empty(out()));
    }
}

} // namespace
} // namespace pixavo
