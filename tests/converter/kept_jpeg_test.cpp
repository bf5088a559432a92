// PDF pages that keep their source's JPEG data: the page's picture is the source file's JPEG
// stream, its colour space and size those of the JPEG frame, its page size that of today's pages;
// sources whose data cannot be kept so, and conversions with a resize, are converted as before.
#include "conversion_fixture.h"
#include "conversions/combined_document.h"
#include "conversions/kept_jpeg.h"
#include "library/jpeg_frame.h"
#include "photo_metadata.h"
#include "written_bytes.h"

// Must stand before the first qpdf header, since qpdf reads the macro there. The value 4 leaves
// qpdf's old PointerHolder type out altogether, so its buffers come as std::shared_ptr, as
// page_pictures() takes them.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::convert_listed;
using testing::read_file;
using testing::without_dates;
using testing::write_file;

// The picture of one page of a PDF file, as qpdf reads it.
struct PagePicture {
    std::string data; // the stream's data as the file holds it
    // Unparsed text, so the form counts as well as the name: a kept page has the plain name
    // "/DCTDecode", while a converted one has the array "[ /RunLengthDecode ]".
    std::string filter;
    std::string colour_space;
    std::string decode; // the /Decode array, unparsed; empty when there is none
    long long width = 0;
    long long height = 0;
    long long bits = 0;
    std::string media_box;  // unparsed
    long long rotation = 0; // the page's /Rotate
};

// A key missing from a dictionary reads as a null object in qpdf and becomes an empty string here.
// An indirect reference is followed, so the text is the value and not the reference's object
// number.
std::string name_or_array(QPDFObjectHandle object) {
    return object.isNull() ? std::string() : object.unparseResolved();
}

// Gives one entry per page that has a picture, in page order. A page without one fails the
// expectation and is skipped, so the result is then shorter than the document; callers check its
// size before they index it.
std::vector<PagePicture> page_pictures(const fs::path& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::vector<PagePicture> pictures;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        const auto images = page.getImages();
        EXPECT_EQ(images.size(), 1u);
        if (images.empty()) {
            continue;
        }
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dictionary = image.getDict();
        PagePicture picture;
        // The raw data is the stream before any filter is applied. Decoded data would be pixels
        // and could not be compared with the bytes of the source file.
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        picture.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        picture.filter = name_or_array(dictionary.getKey("/Filter"));
        picture.colour_space = name_or_array(dictionary.getKey("/ColorSpace"));
        picture.decode = name_or_array(dictionary.getKey("/Decode"));
        picture.width = dictionary.getKey("/Width").getIntValue();
        picture.height = dictionary.getKey("/Height").getIntValue();
        picture.bits = dictionary.getKey("/BitsPerComponent").getIntValue();
        picture.media_box = page.getObjectHandle().getKey("/MediaBox").unparseResolved();
        QPDFObjectHandle rotate = page.getObjectHandle().getKey("/Rotate");
        // /Rotate is optional in a PDF page; a page without it counts as not turned.
        picture.rotation = rotate.isInteger() ? rotate.getIntValue() : 0;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// A sample JPEG in the colour space `space` (the library writes grey with one component and
// CMYK with four, inverted, with an Adobe segment), progressive when `progressive`.
bool make_jpeg_in(const fs::path& file, std::size_t width, std::size_t height, ColorspaceType space,
                  bool progressive = false) {
    // The file is written twice: first as an ordinary RGB sample, then read back and written over
    // in the colour space and scan order asked for.
    if (!testing::make_jpeg(file, width, height, 3)) {
        return false;
    }
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    // The "JPEG:" prefix names the coder, so ImageMagick does not choose it by the file's name,
    // here and for the writing below.
    magick::set_text(info->filename, "JPEG:" + file.string());
    magick::ImageList image(ReadImage(info.get(), exception.get()));
    if (image.empty() || (space != sRGBColorspace &&
                          TransformImageColorspace(image.first(), space) == MagickFalse)) {
        return false;
    }
    // ImageMagick's JPEG writer makes a progressive file for an interlace setting other than none,
    // and a baseline one for NoInterlace.
    info->interlace = progressive ? PlaneInterlace : NoInterlace;
    magick::set_text(image.first()->filename, "JPEG:" + file.string());
    return WriteImage(info.get(), image.first()) != MagickFalse;
}

// The copy `name` of the baseline JPEG `from` whose frame header marker is `marker` and whose
// sample precision is `precision`: a frame the decoder reads differently, or not at all.
std::string changed_frame(const fs::path& from, const fs::path& to, unsigned char marker,
                          unsigned char precision) {
    std::string bytes = read_file(from);
    // The baseline frame header starts with FF C0, then two bytes of length, then the sample
    // precision. So the marker's second byte lies at offset 1 and the precision at offset 4. The
    // coded data after the header stays as it was.
    const std::size_t at = bytes.find("\xFF\xC0");
    EXPECT_NE(at, std::string::npos) << "a baseline frame header";
    bytes[at + 1] = static_cast<char>(marker);
    bytes[at + 4] = static_cast<char>(precision);
    write_file(to, bytes);
    return to.string();
}

// The tests start with the setting on and turn it off themselves where they need a page made the
// ordinary way to compare with. Most follow one path: make a source, convert it with
// convert_into(), read the PDF back with page_pictures() and compare its picture with the source's
// bytes or with the ordinary page.
class KeptJpeg : public ConversionFixture {
protected:
    void SetUp() override {
        ConversionFixture::SetUp();
        settings.pdf_keep_jpeg = 1;
    }

    // Converts `source` into a PDF of its own in `folder` with the settings as they are.
    fs::path convert_into(const std::string& source, const fs::path& folder) {
        fs::create_directories(folder);
        // The new target stays in the settings after the call, so a later conversion that does not
        // go through this method must set its own.
        settings.target = folder.string();
        auto ctx = context(format::pdf);
        convert_listed(ctx, source);
        // The name is put together from the source's stem, "photo.jpg" giving "photo.pdf", without
        // a look at whether the file was written. A test whose conversion may fail has to ask for
        // itself.
        return folder / (fs::path(source).stem().string() + ".pdf");
    }
};

// One kind of JPEG and the PDF entries its page must have. CMYK samples are stored inverted, so
// the /Decode array holds a pair "1 0" for each of the four components: a stored 255 reads as 0
// and a stored 0 as full ink.
struct ColourCase {
    const char* name;
    ColorspaceType space;
    bool progressive;
    const char* colour_space;
    const char* decode;
};

TEST_F(KeptJpeg, ThePageHoldsTheSourceFileAsItIsWithItsColourSpace) {
    const ColourCase cases[] = {
        {"rgb", sRGBColorspace, false, "/DeviceRGB", ""},
        {"progressive rgb", sRGBColorspace, true, "/DeviceRGB", ""},
        {"grey", GRAYColorspace, false, "/DeviceGray", ""},
        {"cmyk", CMYKColorspace, false, "/DeviceCMYK", "[ 1 0 1 0 1 0 1 0 ]"},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = src() / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(make_jpeg_in(source, 75, 41, c.space, c.progressive));
        const auto frame = read_jpeg_frame(read_file(source));
        ASSERT_TRUE(frame);
        // Checks the sample itself: if the writer had ignored the interlace setting, the
        // progressive case would merely repeat the baseline one.
        EXPECT_EQ(frame->progressive, c.progressive);
        const fs::path pdf = convert_into(source.string(), out());
        const std::vector<PagePicture> pages = page_pictures(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].data, read_file(source)) << "the source's bytes, not decoded";
        EXPECT_EQ(pages[0].filter, "/DCTDecode");
        EXPECT_EQ(pages[0].colour_space, c.colour_space);
        EXPECT_EQ(pages[0].decode, c.decode);
        EXPECT_EQ(pages[0].width, 75);
        EXPECT_EQ(pages[0].height, 41);
        EXPECT_EQ(pages[0].bits, 8);
    }
    // The log is compared whole after all four conversions, so a warning or a line too many in one
    // of them fails here, as does another order.
    EXPECT_EQ(log_text(), src().string() + "/rgb.jpg converted\r\n" + src().string() +
                              "/progressive rgb.jpg converted\r\n" + src().string() +
                              "/grey.jpg converted\r\n" + src().string() +
                              "/cmyk.jpg converted\r\n");
    EXPECT_EQ(names_in(out()),
              (std::set<std::string>{"rgb.pdf", "progressive rgb.pdf", "grey.pdf", "cmyk.pdf"}));
}

TEST_F(KeptJpeg, ThePageSizeFollowsTheResolutionAsTodaysPagesDo) {
    const std::string source = sample("photo.jpg", 641, 479);
    // 72 gives one point per pixel, 300 is an ordinary print resolution, 7 makes sizes that do not
    // come out even, and 0 stands for no resolution given.
    for (const int dpi : {72, 300, 7, 0}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        settings.pdf_dpi = dpi;
        const std::string folder = "dpi" + std::to_string(dpi);
        settings.pdf_keep_jpeg = 0;
        const std::vector<PagePicture> today = page_pictures(convert_into(source, out() / folder));
        settings.pdf_keep_jpeg = 1;
        const std::vector<PagePicture> kept =
            page_pictures(convert_into(source, out() / (folder + "kept")));
        ASSERT_EQ(today.size(), 1u);
        ASSERT_EQ(kept.size(), 1u);
        // Shows that the page compared with really was made the other way; without this, two kept
        // pages would agree on their size and prove nothing.
        EXPECT_EQ(today[0].filter, "[ /RunLengthDecode ]");
        EXPECT_EQ(kept[0].filter, "/DCTDecode");
        EXPECT_EQ(kept[0].media_box, today[0].media_box);
    }
    // 641 x 479 pixels at 7 dots per inch, and at 72 (for 0).
    EXPECT_EQ(page_pictures(out() / "dpi7kept" / "photo.pdf")[0].media_box,
              "[ 0 0 6593.14 4926.86 ]");
    EXPECT_EQ(page_pictures(out() / "dpi0kept" / "photo.pdf")[0].media_box, "[ 0 0 641 479 ]");
}

TEST_F(KeptJpeg, ACombinedDocumentHoldsEachSourceInOrder) {
    settings.pdf_adjoin = 1;
    settings.pdf_name = "album";
    settings.pdf_dpi = 150;
    ASSERT_TRUE(make_jpeg_in(src() / "b.jpg", 30, 70, GRAYColorspace));
    // The names run c, b, a, so pages sorted by name would fail. The grey picture lies between two
    // coloured ones, so a colour space carried over from the page before would show.
    const std::vector<std::string> files{sample("c.jpg", 120, 80), (src() / "b.jpg").string(),
                                         sample("a.jpg", 64, 160)};
    auto ctx = context(format::pdf);
    ASSERT_TRUE(write_combined_document(ctx, files));
    const std::vector<PagePicture> pages = page_pictures(out() / "album.pdf");
    ASSERT_EQ(pages.size(), files.size());
    for (std::size_t page = 0; page < files.size(); ++page) {
        SCOPED_TRACE(files[page]);
        EXPECT_EQ(pages[page].data, read_file(files[page]));
        EXPECT_EQ(pages[page].filter, "/DCTDecode");
    }
    EXPECT_EQ(pages[1].colour_space, "/DeviceGray");
    // 120 * 72 / 150 = 57.6 and 80 * 72 / 150 = 38.4.
    EXPECT_EQ(pages[0].media_box, "[ 0 0 57.6 38.4 ]"); // 120 x 80 pixels at 150 dpi
    // The album is the one file in the folder: no PDF for a single source and no intermediate file
    // is left beside it.
    EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"});
}

TEST_F(KeptJpeg, ASourceWhoseDataCannotBeKeptIsConvertedAsBefore) {
    const std::string baseline = sample("baseline.jpg", 48, 32);
    struct Case {
        const char* name;
        unsigned char marker;
        unsigned char precision;
    };
    // The twelve-bit case changes the marker as well, because a baseline frame allows 8 bits per
    // sample and no more.
    const Case cases[] = {
        {"arithmetic", 0xC9, 8},
        {"arithmetic progressive", 0xCA, 8},
        {"twelve bits", 0xC1, 12},
        {"lossless", 0xC3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            changed_frame(baseline, dir / (std::string(c.name) + ".jpg"), c.marker, c.precision);
        // Asks the function directly too, since the comparison of the two conversions below does
        // not tell which path made the pages.
        EXPECT_FALSE(kept_jpeg_page(read_file(source), 72));
        // The log keeps growing, so each run's lines are cut out by position: the first run's
        // start at `before`, the second's where those end. Both runs read the same source, so the
        // lines can be compared as they are.
        const std::size_t before = log_text().size();
        settings.pdf_keep_jpeg = 0;
        const fs::path today = convert_into(source, out() / (std::string(c.name) + " today"));
        const std::string today_lines = log_text().substr(before);
        settings.pdf_keep_jpeg = 1;
        const fs::path kept = convert_into(source, out() / (std::string(c.name) + " kept"));
        EXPECT_EQ(log_text().substr(before + today_lines.size()), today_lines);
        // Whether the decoder can read such a file is left open. The rule is that the setting
        // changes nothing: both runs write a PDF, or neither does.
        EXPECT_EQ(fs::exists(kept), fs::exists(today));
        if (fs::exists(today)) {
            EXPECT_EQ(without_dates(read_file(kept)), without_dates(read_file(today)));
        }
    }
    // A file cut short after its frame header, and one that is no JPEG at all.
    const std::string whole = read_file(baseline);
    EXPECT_FALSE(kept_jpeg_page(whole.substr(0, whole.size() / 2), 72));
    EXPECT_FALSE(kept_jpeg_page("not a picture", 72));
    // The whole file is accepted with the same arguments, so the refusals above come from the
    // data.
    EXPECT_TRUE(kept_jpeg_page(whole, 72));
}

TEST_F(KeptJpeg, WithAResizeOrWithoutTheSettingThePagesAreTodays) {
    const std::string source = sample("photo.jpg", 80, 60);
    struct Case {
        const char* name;
        const char* size;
        int keep;
    };
    const Case cases[] = {{"resize", "40x30", 1}, {"setting off", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.size = c.size;
        // The size is already set at this point, so the page compared with is resized in the same
        // way and the setting is the one difference between the two runs.
        settings.pdf_keep_jpeg = 0;
        const fs::path today = convert_into(source, out() / (std::string(c.name) + " today"));
        settings.pdf_keep_jpeg = c.keep;
        const fs::path other = convert_into(source, out() / c.name);
        EXPECT_EQ(without_dates(read_file(other)), without_dates(read_file(today)));
        const std::vector<PagePicture> pages = page_pictures(other);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].filter, "[ /RunLengthDecode ]");
    }
    // A combined document with a resize set keeps today's pages too.
    settings.size = "40x30";
    settings.pdf_keep_jpeg = 1;
    settings.pdf_adjoin = 1;
    settings.pdf_name = "album";
    // convert_into() left the target at the last case's folder; the album is looked for in the
    // output folder itself.
    settings.target = out().string();
    auto ctx = context(format::pdf);
    ASSERT_TRUE(write_combined_document(ctx, {source}));
    const std::vector<PagePicture> pages = page_pictures(out() / "album.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "[ /RunLengthDecode ]");
}

TEST_F(KeptJpeg, ACommandLineConversionIntoAPdfKeepsTheData) {
    const std::string source = sample("photo.jpg", 50, 40);
    auto ctx = context(format::pdf);
    // Here the caller names the output file, so the PDF is "named.pdf" and does not take the
    // source's stem.
    const auto result = convert_by_extension(ctx, source, (out() / "named.pdf").string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ConversionOutcome::Written);
    const std::vector<PagePicture> pages = page_pictures(out() / "named.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].data, read_file(source));
    EXPECT_EQ(log_text(), source + " converted\r\n");
}

// The segments of a JPEG file before its first scan, by marker, in order.
std::vector<unsigned> segment_markers(const std::string& jpeg) {
    std::vector<unsigned> markers;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    std::size_t at = 2;
    // Four bytes must be left, two of marker and two of length, so a file cut short ends the walk
    // without a read past its end.
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
        markers.push_back(marker);
        // The scan's marker is still listed, but the walk stops there: coded data follows it,
        // which is no longer a chain of segments with lengths.
        if (marker == 0xDA) {
            break;
        }
        // The length is big-endian and counts its own two bytes but not the marker's. Length bytes
        // 00 10 mean 16, so the next marker lies 18 bytes on.
        at += 2 + static_cast<unsigned char>(jpeg[at + 2]) * 256u +
              static_cast<unsigned char>(jpeg[at + 3]);
    }
    return markers;
}

// A turned photo's page keeps its data and is turned by the reader, as its orientation says; a
// mirrored one, which no turn shows upright, is converted. Removing the camera data turns it too.
TEST_F(KeptJpeg, ATurnedPhotoGetsATurnedPageWhenPicturesAreTurnedUpright) {
    struct Case {
        const char* name;
        int auto_orient;
        int strip;
        unsigned orientation;
        bool kept;
        long long rotation;
    };
    // The orientation becomes a clockwise turn of the page: 3 gives 180, 6 gives 90 and 8 gives
    // 270. Removing the camera data also removes the orientation, so it has to turn the page even
    // with auto_orient off. With neither setting, orientation 6 leaves the page as it is.
    const Case cases[] = {
        {"upright", 1, 0, 1, true, 0},       {"half round", 1, 0, 3, true, 180},
        {"a quarter", 1, 0, 6, true, 90},    {"three quarters", 1, 0, 8, true, 270},
        {"mirrored", 1, 0, 5, false, 0},     {"without camera data", 0, 1, 6, true, 90},
        {"not asked for", 0, 0, 6, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = src() / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(testing::make_photo(source, 64, 48, c.orientation));
        settings.auto_orient = c.auto_orient;
        settings.strip = c.strip;
        const std::vector<PagePicture> pages =
            page_pictures(convert_into(source.string(), out() / c.name));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].filter, c.kept ? "/DCTDecode" : "[ /RunLengthDecode ]");
        EXPECT_EQ(pages[0].rotation, c.rotation);
        // With strip on, the data loses its camera segments and can no longer equal the source's
        // bytes.
        if (c.kept && c.strip == 0) {
            EXPECT_EQ(pages[0].data, read_file(source));
        }
        if (!c.kept) {
            // Orientation 5 swaps the sides, so the 64 x 48 picture gives a page of 48 x 64. The
            // pixels themselves were turned, hence the rotation of 0 in the table.
            EXPECT_EQ(pages[0].media_box, "[ 0 0 48 64 ]") << "converted, upright";
        }
    }
}

// Without the camera data, a page keeps the JPEG data without the segments that hold it (EXIF,
// XMP, comment), with its colour profile and its coded data unchanged.
TEST_F(KeptJpeg, WithoutCameraDataThePageKeepsTheDataWithoutTheCamerasSegments) {
    const fs::path source = src() / "photo.jpg";
    ASSERT_TRUE(testing::make_photo(source, 64, 48, 1, true));
    const std::string bytes = read_file(source);
    const std::vector<unsigned> markers = segment_markers(bytes);
    // These three counts are preconditions: if the sample lacked a segment, the checks below that
    // it was removed or kept would prove nothing.
    ASSERT_EQ(std::count(markers.begin(), markers.end(), 0xE1u), 2) << "EXIF and XMP";
    ASSERT_EQ(std::count(markers.begin(), markers.end(), 0xFEu), 1) << "a comment";
    ASSERT_EQ(std::count(markers.begin(), markers.end(), 0xE2u), 1) << "a colour profile";
    settings.strip = 1;
    const std::vector<PagePicture> pages = page_pictures(convert_into(source.string(), out()));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "/DCTDecode");
    const std::string& kept = pages[0].data;
    // The source's own list without the two removed markers, in the same order, so a segment lost,
    // added or moved by mistake fails as well.
    std::vector<unsigned> expected;
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(expected),
                 [](unsigned marker) { return marker != 0xE1 && marker != 0xFE; });
    EXPECT_EQ(segment_markers(kept), expected);
    // The text searches go over all the bytes, so camera data left behind under another marker
    // would be found too.
    EXPECT_EQ(kept.find("Ann Example"), std::string::npos);
    EXPECT_EQ(kept.find("Exif"), std::string::npos);
    // Within coded data an FF byte is followed by 00 or a restart marker, so the last FF DA is the
    // header of the last scan. From there to the end of the file the bytes must be the same.
    const std::size_t scan = bytes.rfind("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    EXPECT_TRUE(kept.ends_with(bytes.substr(scan))) << "the scans as they were";
    EXPECT_NE(kept.find(testing::icc_block()), std::string::npos) << "the colour profile stays";
    const fs::path alone = dir / "kept.jpg";
    write_file(alone, kept);
    // Written out as a file of its own, the kept data must still decode, and to the same pixels as
    // the source.
    EXPECT_EQ(testing::pixel_signature(alone), testing::pixel_signature(source));
}

TEST_F(KeptJpeg, TheOrientationIsReadFromTheExifBlockAndNothingElse) {
    const fs::path folder = dir / "segments";
    fs::create_directories(folder);
    // The mirrored value 2 is included because the reader reports the value as it stands; whether
    // a page can be turned for it is decided elsewhere.
    for (const unsigned orientation : {1u, 3u, 6u, 8u, 2u}) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(testing::make_photo(folder / "p.jpg", 16, 8, orientation));
        EXPECT_EQ(jpeg_exif_orientation(read_file(folder / "p.jpg")), orientation);
    }
    ASSERT_TRUE(testing::make_jpeg(folder / "plain.jpg", 16, 8, 1));
    // No orientation gives 0, which differs from 1, the value of a photo marked as upright.
    EXPECT_EQ(jpeg_exif_orientation(read_file(folder / "plain.jpg")), 0u);
    EXPECT_EQ(jpeg_exif_orientation("not a picture"), 0u);
    EXPECT_FALSE(jpeg_without_private_segments("not a picture"));
    const std::string whole = read_file(folder / "plain.jpg");
    // The first twenty bytes start like a JPEG but end before a scan header, so no result is given
    // rather than a piece of a file.
    EXPECT_FALSE(jpeg_without_private_segments(whole.substr(0, 20))) << "no scan";
}

} // namespace
} // namespace pixavo
