// Photos tagged with an EXIF orientation are turned upright when PARAMS/auto_orient asks for it: in
// every output format, before the resize, in combined documents and in command-line runs, with
// their orientation reset to top-left. Without the key nothing changes.
#include "conversion_fixture.h"
#include "conversions/combined_document.h"
#include "output_formats.h"
#include "photo_metadata.h"
#include "profile.h"
#include "written_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::make_photo;
using testing::PhotoFacts;
using testing::read_file;
using testing::read_photo;
using testing::written_bytes;

// The photo is stored 64 by 48: red grows to the right, green downwards.
constexpr std::size_t stored_width = 64;
constexpr std::size_t stored_height = 48;

struct Upright {
    unsigned orientation;
    std::size_t width; // of the upright picture
    std::size_t height;
    bool red_top_left; // the stored corner that comes to the top left
    bool green_top_left;
};

// 1 as stored; 3 turned half round (the bottom right corner comes up); 6 turned a quarter
// clockwise (the bottom left corner comes up); 8 a quarter anticlockwise (the top right one).
constexpr Upright orientations[] = {
    {1, stored_width, stored_height, false, false},
    {3, stored_width, stored_height, true, true},
    {6, stored_height, stored_width, false, true},
    {8, stored_height, stored_width, true, false},
};

bool reads_as_upright(const PhotoFacts& facts) {
    return facts.orientation == UndefinedOrientation || facts.orientation == TopLeftOrientation;
}

std::string command_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        text += buffer;
    }
    return text;
}

// The orientation a file's EXIF block holds, as the library reads it, whatever its number.
std::string exif_orientation_text(const fs::path& file) {
    const magick::ImageList images = testing::read_pictures(file);
    const char* value =
        images.empty() ? nullptr : GetImageProperty(images.first(), "exif:Orientation");
    return value != nullptr ? value : "";
}

class UprightPictures : public ConversionFixture {
protected:
    std::string photo(const std::string& name, unsigned orientation) {
        const fs::path path = src() / name;
        EXPECT_TRUE(make_photo(path, stored_width, stored_height, orientation));
        return path.string();
    }
};

TEST_F(UprightPictures, TheSamplePhotosCarryTheirOrientation) {
    for (const Upright& o : orientations) {
        SCOPED_TRACE(o.orientation);
        PhotoFacts facts = read_photo(photo("p.jpg", o.orientation));
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.orientation, static_cast<OrientationType>(o.orientation));
        EXPECT_EQ(facts.properties["exif:Orientation"], std::to_string(o.orientation));
        EXPECT_EQ(facts.width, stored_width);
        EXPECT_FALSE(facts.red_top_left);
        EXPECT_FALSE(facts.green_top_left);
    }
}

TEST_F(UprightPictures, EveryFormatComesOutUprightAndTaggedTopLeft) {
    struct Format {
        int number;
        const char* extension;
    };
    const Format formats[] = {{format::bmp, ".bmp"},
                              {format::gif, ".gif"},
                              {format::png, ".png"},
                              {format::jpeg, ".jpg"},
                              {format::tiff, ".tif"}};
    settings.auto_orient = 1;
    settings.bmp_type = 2; // 16 million colours, so that the corners keep their colours
    for (const Format& f : formats) {
        for (const Upright& o : orientations) {
            SCOPED_TRACE(std::string(f.extension) + " orientation " +
                         std::to_string(o.orientation));
            const std::string source = photo("p.jpg", o.orientation);
            const fs::path output = convert_alone(f.number, source, std::string("p") + f.extension);
            const PhotoFacts facts = read_photo(output);
            ASSERT_TRUE(facts.readable);
            EXPECT_EQ(facts.width, o.width);
            EXPECT_EQ(facts.height, o.height);
            EXPECT_EQ(facts.red_top_left, o.red_top_left);
            EXPECT_EQ(facts.green_top_left, o.green_top_left);
            EXPECT_TRUE(reads_as_upright(facts)) << facts.orientation;
            // A JPEG keeps the camera's EXIF block, with the orientation reset in it.
            const auto tag = facts.properties.find("exif:Orientation");
            EXPECT_EQ(tag != facts.properties.end(), f.number == format::jpeg);
            if (tag != facts.properties.end()) {
                EXPECT_EQ(tag->second, "1");
            }
            fs::remove(output);
        }
    }
}

// EXIF can hold any number where the orientation goes: one that names none (outside 1-8) counts as
// 1, so the photo comes out as it is stored, turned or not, and tagged upright.
TEST_F(UprightPictures, AnOrientationThatNamesNoneCountsAsUpright) {
    for (const unsigned crafted : {9u, 255u, 10825u, 65535u}) {
        for (const int auto_orient : {0, 1}) {
            SCOPED_TRACE("orientation " + std::to_string(crafted) + ", auto_orient " +
                         std::to_string(auto_orient));
            settings.auto_orient = auto_orient;
            const std::string source = photo("p.jpg", crafted);
            ASSERT_EQ(exif_orientation_text(source), std::to_string(crafted))
                << "the sample carries it";
            for (const auto& [number, name] :
                 {std::pair{format::png, "p.png"}, std::pair{format::tiff, "p.tif"}}) {
                const fs::path output = convert_alone(number, source, name);
                const PhotoFacts facts = read_photo(output);
                ASSERT_TRUE(facts.readable) << name;
                EXPECT_EQ(facts.width, stored_width) << name;
                EXPECT_FALSE(facts.red_top_left) << name;
                EXPECT_FALSE(facts.green_top_left) << name;
                EXPECT_TRUE(reads_as_upright(facts)) << name << ": " << facts.orientation;
                fs::remove(output);
            }
        }
    }
}

// The orientation is part of the camera data: without it, a turned photo would show turned, so
// removing it turns the photo upright as well.
TEST_F(UprightPictures, RemovingTheCameraDataTurnsThePhotoUprightToo) {
    settings.strip = 1;
    for (const int number : {format::jpeg, format::png}) {
        SCOPED_TRACE(number);
        const std::string extension(find_output_format(number)->extension);
        const std::string source = photo("p.jpg", 6);
        const PhotoFacts facts = read_photo(convert_alone(number, source, "p" + extension));
        EXPECT_EQ(facts.width, stored_height);
        EXPECT_EQ(facts.height, stored_width);
        EXPECT_FALSE(facts.red_top_left);
        EXPECT_TRUE(facts.green_top_left);
        EXPECT_TRUE(reads_as_upright(facts)) << facts.orientation;
        EXPECT_EQ(facts.properties.count("exif:Orientation"), 0u);
        fs::remove(out() / ("p" + extension));
    }
}

TEST_F(UprightPictures, TheSizeIsThatOfTheUprightPicture) {
    settings.auto_orient = 1;
    settings.size = "40x20";
    settings.keep_proportions = 0;
    const std::string source = photo("p.jpg", 6);
    const PhotoFacts facts = read_photo(convert_alone(format::png, source, "p.png"));
    EXPECT_EQ(facts.width, 40u);
    EXPECT_EQ(facts.height, 20u);
    EXPECT_FALSE(facts.red_top_left);
    EXPECT_TRUE(facts.green_top_left);
}

TEST_F(UprightPictures, ACommandLineRunTurnsItsPhotoUpright) {
    settings.auto_orient = 1;
    const std::string source = photo("p.jpg", 8);
    auto ctx = context(format::jpeg);
    const std::string destination = (out() / "named.bmp").string();
    ASSERT_TRUE(convert_by_extension(ctx, source, destination));
    const PhotoFacts facts = read_photo(destination);
    EXPECT_EQ(facts.width, stored_height);
    EXPECT_EQ(facts.height, stored_width);
    EXPECT_TRUE(facts.red_top_left);
    EXPECT_FALSE(facts.green_top_left);
}

TEST_F(UprightPictures, CombinedDocumentsHaveUprightPages) {
    settings.auto_orient = 1;
    settings.pdf_name = "album";
    settings.pdf_dpi = 72;
    const std::vector<std::string> files = {photo("a.jpg", 1), photo("b.jpg", 6),
                                            photo("c.jpg", 3)};
    for (const int number : {format::tiff, format::dcx}) {
        SCOPED_TRACE(number);
        settings.adjoin = 1;
        settings.image_type = number;
        auto ctx = context(number);
        ASSERT_TRUE(write_combined_document(ctx, files)) << log_text();
        const fs::path document = out() / (number == format::tiff ? "album.tif" : "album.dcx");
        EXPECT_EQ(command_output("identify -format '%wx%h,' '" + document.string() + "' 2>&1"),
                  "64x48,48x64,64x48,");
        fs::remove(document);
    }
    settings.adjoin = 0;
    settings.image_type = format::pdf;
    settings.pdf_adjoin = 1;
    auto ctx = context(format::pdf);
    ASSERT_TRUE(write_combined_document(ctx, files)) << log_text();
    const std::string info =
        command_output("pdfinfo -f 1 -l 3 '" + (out() / "album.pdf").string() + "' 2>&1");
    EXPECT_NE(info.find("Page    1 size:  64 x 48 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  48 x 64 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    3 size:  64 x 48 pts"), std::string::npos) << info;
}

// Without the key (or with 0) the photo is converted as before: as stored, its tag kept, the same
// bytes; with the key, a photo that stands upright already gives the same bytes too.
TEST_F(UprightPictures, WithoutTheKeyNothingChanges) {
    const std::string turned = photo("turned.jpg", 6);
    const std::string upright = photo("upright.jpg", 1);
    const JobSettings before = settings;
    for (const int number : {format::bmp, format::gif, format::png, format::jpeg, format::tiff}) {
        const std::string extension(find_output_format(number)->extension);
        SCOPED_TRACE(extension);
        settings = before;
        const JobSettings absent = read_job_settings(IniDocument{});
        EXPECT_EQ(absent.auto_orient, 0);
        settings.auto_orient = absent.auto_orient;
        const std::string as_before =
            written_bytes(convert_alone(number, turned, "turned" + extension));
        const std::string upright_before =
            written_bytes(convert_alone(number, upright, "upright" + extension));
        const PhotoFacts facts = read_photo(out() / ("turned" + extension));
        EXPECT_EQ(facts.width, stored_width);
        EXPECT_FALSE(facts.red_top_left);
        EXPECT_FALSE(facts.green_top_left);
        if (number == format::jpeg || number == format::tiff) {
            EXPECT_EQ(facts.orientation, RightTopOrientation);
        }

        settings.auto_orient = 0;
        EXPECT_EQ(written_bytes(convert_alone(number, turned, "turned" + extension)), as_before);
        settings.auto_orient = 1;
        EXPECT_EQ(written_bytes(convert_alone(number, upright, "upright" + extension)),
                  upright_before);
    }
}

} // namespace
} // namespace pixavo
