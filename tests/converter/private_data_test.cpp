// PARAMS/strip: outputs carry none of what a camera or an editor wrote about the photo (EXIF with
// its GPS position and copyright, XMP, IPTC, the comment), but keep its ICC colour profile byte for
// byte. Without the key the outputs are what they were.
#include "conversion_fixture.h"
#include "output_formats.h"
#include "photo_metadata.h"
#include "profile.h"
#include "written_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::icc_block;
using testing::make_photo;
using testing::PhotoFacts;
using testing::read_file;
using testing::read_photo;
using testing::written_bytes;

bool has_property_from_exif(const PhotoFacts& facts) {
    for (const auto& [name, value] : facts.properties) {
        if (name.starts_with("exif:")) {
            return true;
        }
    }
    return false;
}

// Whether any text the picture carries (profiles, properties) holds `text`.
bool carries(const PhotoFacts& facts, const std::string& text) {
    for (const auto& map : {&facts.profiles, &facts.properties}) {
        for (const auto& [name, value] : *map) {
            if (value.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

class PrivateData : public ConversionFixture {
protected:
    std::string photo(const std::string& name, bool private_data = true) {
        const fs::path path = src() / name;
        EXPECT_TRUE(make_photo(path, 64, 48, 1, private_data));
        return path.string();
    }
};

TEST_F(PrivateData, TheSamplePhotoCarriesCameraDataAndAColourProfile) {
    PhotoFacts facts = read_photo(photo("p.jpg"));
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.profiles.count("exif"), 1u);
    EXPECT_EQ(facts.profiles.count("xmp"), 1u);
    EXPECT_EQ(facts.profiles["icc"], icc_block());
    EXPECT_EQ(facts.properties["comment"], testing::photo_comment);
    EXPECT_EQ(facts.properties["exif:Copyright"], testing::photo_copyright);
    EXPECT_EQ(facts.properties["exif:GPSLatitudeRef"], "N");
    EXPECT_EQ(facts.properties["exif:GPSLatitude"], "48/1, 51/1, 24/1");
}

struct Case {
    int format;
    const char* output;
    bool copied_before; // the camera data reached this format's output without the key
    // The library reads the sample's small colour profile back from this format; from a PNG it
    // does not (its reader finds the profile too short), so there the written chunk is looked at.
    bool profile_read_back;
};
constexpr Case cases[] = {
    {format::jpeg, "p.jpg", true, true},
    {format::png, "p.png", true, false},
    {format::tiff, "p.tif", false, true},
};

bool holds_colour_profile_chunk(const fs::path& png) {
    return read_file(png).find("iCCPicc") != std::string::npos;
}

TEST_F(PrivateData, OutputsLoseTheCameraDataAndKeepTheColourProfile) {
    const std::string source = photo("p.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        settings.strip = 0;
        PhotoFacts before = read_photo(convert_alone(c.format, source, c.output));
        ASSERT_TRUE(before.readable);
        const std::string pixels_before = testing::pixel_signature(out() / c.output);
        if (!c.profile_read_back) {
            EXPECT_TRUE(holds_colour_profile_chunk(out() / c.output));
        }
        if (c.copied_before) {
            EXPECT_TRUE(carries(before, testing::photo_copyright));
            EXPECT_TRUE(carries(before, "48/1, 51/1, 24/1") || before.profiles.count("exif") == 1)
                << "the GPS position";
        }

        settings.strip = 1;
        PhotoFacts after = read_photo(convert_alone(c.format, source, c.output));
        ASSERT_TRUE(after.readable);
        for (const char* profile : {"exif", "xmp", "iptc", "8bim", "app1"}) {
            EXPECT_EQ(after.profiles.count(profile), 0u) << profile;
        }
        if (c.profile_read_back) {
            EXPECT_EQ(after.profiles["icc"], icc_block());
        } else {
            EXPECT_TRUE(holds_colour_profile_chunk(out() / c.output));
        }
        EXPECT_EQ(after.properties.count("comment"), 0u);
        EXPECT_FALSE(has_property_from_exif(after));
        EXPECT_FALSE(carries(after, testing::photo_copyright));
        EXPECT_FALSE(carries(after, "Ann Example"));
        EXPECT_FALSE(carries(after, testing::photo_comment));
        EXPECT_EQ(testing::pixel_signature(out() / c.output), pixels_before) << "the same pixels";
        fs::remove(out() / c.output);
    }
}

// Without the key (or with 0) the output is what it was; with the key, a photo that carries
// nothing to remove gives the same bytes too.
TEST_F(PrivateData, WithoutTheKeyNothingChanges) {
    const std::string full = photo("full.jpg");
    const std::string plain = sample("plain.jpg");
    EXPECT_EQ(read_job_settings(IniDocument{}).strip, 0);
    for (const int number : {format::jpeg, format::png, format::tiff, format::gif, format::bmp}) {
        const std::string extension(find_output_format(number)->extension);
        SCOPED_TRACE(extension);
        settings.strip = read_job_settings(IniDocument{}).strip;
        const std::string full_before =
            written_bytes(convert_alone(number, full, "full" + extension));
        const std::string plain_before =
            written_bytes(convert_alone(number, plain, "plain" + extension));
        if (number == format::jpeg) {
            EXPECT_EQ(read_photo(out() / ("full" + extension)).profiles.count("exif"), 1u);
        }
        settings.strip = 0;
        EXPECT_TRUE(written_bytes(convert_alone(number, full, "full" + extension)) == full_before);
        settings.strip = 1;
        EXPECT_TRUE(written_bytes(convert_alone(number, plain, "plain" + extension)) ==
                    plain_before);
    }
}

} // namespace
} // namespace pixavo
