// PDF pages that keep their source's JPEG data: the page's picture is the source file's JPEG
// stream, its colour space and size those of the JPEG frame, its page size that of today's pages;
// sources whose data cannot be kept so, and conversions with a resize, are converted as before.
#include "conversion_fixture.h"
#include "conversions/combined_document.h"
#include "conversions/kept_jpeg.h"
#include "library/jpeg_frame.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::convert_listed;
using testing::read_file;
using testing::write_file;

// The picture of one page of a PDF file, as qpdf reads it.
struct PagePicture {
    std::string data; // the stream's data as the file holds it
    std::string filter;
    std::string colour_space;
    std::string decode; // the /Decode array, unparsed; empty when there is none
    long long width = 0;
    long long height = 0;
    long long bits = 0;
    std::string media_box; // unparsed
};

std::string name_or_array(QPDFObjectHandle object) {
    return object.isNull() ? std::string() : object.unparseResolved();
}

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
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        picture.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        picture.filter = name_or_array(dictionary.getKey("/Filter"));
        picture.colour_space = name_or_array(dictionary.getKey("/ColorSpace"));
        picture.decode = name_or_array(dictionary.getKey("/Decode"));
        picture.width = dictionary.getKey("/Width").getIntValue();
        picture.height = dictionary.getKey("/Height").getIntValue();
        picture.bits = dictionary.getKey("/BitsPerComponent").getIntValue();
        picture.media_box = page.getObjectHandle().getKey("/MediaBox").unparseResolved();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// A sample JPEG in the colour space `space` (the library writes grey with one component and
// CMYK with four, inverted, with an Adobe segment), progressive when `progressive`.
bool make_jpeg_in(const fs::path& file, std::size_t width, std::size_t height, ColorspaceType space,
                  bool progressive = false) {
    if (!testing::make_jpeg(file, width, height, 3)) {
        return false;
    }
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, "JPEG:" + file.string());
    magick::ImageList image(ReadImage(info.get(), exception.get()));
    if (image.empty() || (space != sRGBColorspace &&
                          TransformImageColorspace(image.first(), space) == MagickFalse)) {
        return false;
    }
    info->interlace = progressive ? PlaneInterlace : NoInterlace;
    magick::set_text(image.first()->filename, "JPEG:" + file.string());
    return WriteImage(info.get(), image.first()) != MagickFalse;
}

// The copy `name` of the baseline JPEG `from` whose frame header marker is `marker` and whose
// sample precision is `precision`: a frame the decoder reads differently, or not at all.
std::string changed_frame(const fs::path& from, const fs::path& to, unsigned char marker,
                          unsigned char precision) {
    std::string bytes = read_file(from);
    const std::size_t at = bytes.find("\xFF\xC0");
    EXPECT_NE(at, std::string::npos) << "a baseline frame header";
    bytes[at + 1] = static_cast<char>(marker);
    bytes[at + 4] = static_cast<char>(precision);
    write_file(to, bytes);
    return to.string();
}

class KeptJpeg : public ConversionFixture {
protected:
    void SetUp() override {
        ConversionFixture::SetUp();
        settings.pdf_keep_jpeg = 1;
    }

    // Converts `source` into a PDF of its own in `folder` with the settings as they are.
    fs::path convert_into(const std::string& source, const fs::path& folder) {
        fs::create_directories(folder);
        settings.target = folder.string();
        auto ctx = context(format::pdf);
        convert_listed(ctx, source);
        return folder / (fs::path(source).stem().string() + ".pdf");
    }
};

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
    EXPECT_EQ(log_text(), src().string() + "/rgb.jpg converted\r\n" + src().string() +
                              "/progressive rgb.jpg converted\r\n" + src().string() +
                              "/grey.jpg converted\r\n" + src().string() +
                              "/cmyk.jpg converted\r\n");
    EXPECT_EQ(names_in(out()),
              (std::set<std::string>{"rgb.pdf", "progressive rgb.pdf", "grey.pdf", "cmyk.pdf"}));
}

TEST_F(KeptJpeg, ThePageSizeFollowsTheResolutionAsTodaysPagesDo) {
    const std::string source = sample("photo.jpg", 641, 479);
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
    EXPECT_EQ(pages[0].media_box, "[ 0 0 57.6 38.4 ]"); // 120 x 80 pixels at 150 dpi
    EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"});
}

TEST_F(KeptJpeg, ASourceWhoseDataCannotBeKeptIsConvertedAsBefore) {
    const std::string baseline = sample("baseline.jpg", 48, 32);
    struct Case {
        const char* name;
        unsigned char marker;
        unsigned char precision;
    };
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
        EXPECT_FALSE(kept_jpeg_page(read_file(source), 72));
        const std::size_t before = log_text().size();
        settings.pdf_keep_jpeg = 0;
        const fs::path today = convert_into(source, out() / (std::string(c.name) + " today"));
        const std::string today_lines = log_text().substr(before);
        settings.pdf_keep_jpeg = 1;
        const fs::path kept = convert_into(source, out() / (std::string(c.name) + " kept"));
        EXPECT_EQ(log_text().substr(before + today_lines.size()), today_lines);
        EXPECT_EQ(fs::exists(kept), fs::exists(today));
        if (fs::exists(today)) {
            EXPECT_EQ(read_file(kept), read_file(today));
        }
    }
    // A file cut short after its frame header, and one that is no JPEG at all.
    const std::string whole = read_file(baseline);
    EXPECT_FALSE(kept_jpeg_page(whole.substr(0, whole.size() / 2), 72));
    EXPECT_FALSE(kept_jpeg_page("not a picture", 72));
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
        settings.pdf_keep_jpeg = 0;
        const fs::path today = convert_into(source, out() / (std::string(c.name) + " today"));
        settings.pdf_keep_jpeg = c.keep;
        const fs::path other = convert_into(source, out() / c.name);
        EXPECT_EQ(read_file(other), read_file(today));
        const std::vector<PagePicture> pages = page_pictures(other);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].filter, "[ /RunLengthDecode ]");
    }
    // A combined document with a resize set keeps today's pages too.
    settings.size = "40x30";
    settings.pdf_keep_jpeg = 1;
    settings.pdf_adjoin = 1;
    settings.pdf_name = "album";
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
    const auto result = convert_by_extension(ctx, source, (out() / "named.pdf").string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ConversionOutcome::Written);
    const std::vector<PagePicture> pages = page_pictures(out() / "named.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].data, read_file(source));
    EXPECT_EQ(log_text(), source + " converted\r\n");
}

} // namespace
} // namespace pixavo
