// Every output format and variant is written and then looked at: read back by the library where
// it can read the format, or checked in the file's own header otherwise.
#include "conversion_fixture.h"
#include "formats/option_vector.h"
#include "output_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::PictureFacts;
using testing::read_back;
using testing::read_file;

// Builds the number from `size` bytes with the lowest byte first: 18 00 (hex) gives 0x18 + (0 <<
// 8) = 24. `size` must not exceed 4, the width of `unsigned` here, because a larger shift would be
// undefined. Reading past the end of a short file throws from `at()`, which fails the test.
unsigned little_endian(const std::string& bytes, std::size_t at, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The inner cast matters where `char` is signed: a byte such as 0xC5 would otherwise widen
        // to 0xFFFFFFC5 and set all the higher bits of the result.
        value |= static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    }
    return value;
}

struct BmpHeader {
    unsigned bits = 0;
    unsigned compression = 0; // 0 none, 1 RLE8
};

// The file header takes 14 bytes and the info header follows, so the 16-bit depth lies at 14 + 14
// = 28 and the 32-bit compression code right after it at 30. The signature check is an EXPECT
// because the ASSERT macros can only be used in functions returning void.
BmpHeader bmp_header(const fs::path& file) {
    const std::string bytes = read_file(file);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    return {little_endian(bytes, 28, 2), little_endian(bytes, 30, 4)};
}

// The output of a command run here (pdfinfo and the like).
std::string command_output(const std::string& command) {
    std::string text;
    // The deleter closes the pipe on every way out and is not called when `popen` returned null.
    // In that case the loop below ends at once and the result is an empty string. The command's
    // exit status is dropped, so callers judge by the text alone.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char buffer[512];
    // `fgets` stops after a newline or after 511 characters, so a longer line simply arrives in
    // several pieces that are joined again here.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        text += buffer;
    }
    return text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class OutputFormatsWritten : public ConversionFixture {
protected:
    // Converts the sample with the settings as they are; the output path it should get.
    fs::path convert(int format, const std::string& output_name) {
        const std::string source = sample("img1.jpg");
        auto ctx = context(format);
        // The log is emptied so that the comparison below sees this conversion's line alone, even
        // when a test converts many times in a loop. `resize_file` throws for a file that does not
        // exist, so job.log must be there by now.
        fs::resize_file(dir / "job.log", 0);
        testing::convert_listed(ctx, source);
        EXPECT_EQ(log_text(), source + " converted\r\n");
        return out() / output_name;
    }
};

TEST_F(OutputFormatsWritten, BmpVariants) {
    struct Case {
        int bmp_type;
        bool compress;
        unsigned bits;
        unsigned compression;
    };
    const Case cases[] = {
        {0, false, 1, 0},
        {0, true, 1, 0}, // black and white: 1 bit (RLE exists only for 4 and 8 bits)
        {1, false, 8, 0},
        {1, true, 8, 1}, // 256 colours: 8-bit palette, RLE8 when compressed
        {2, false, 24, 0},
        {2, true, 24, 0}, // 16 million colours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bmp_type " + std::to_string(c.bmp_type) + " compress " +
                     std::to_string(c.compress));
        // The settings object lives for the whole test, so each case sets both fields and nothing
        // carries over from the case before.
        settings.bmp_type = c.bmp_type;
        settings.bmp_compress = c.compress;
        const fs::path file = convert(format::bmp, "img1.bmp");
        const BmpHeader header = bmp_header(file);
        EXPECT_EQ(header.bits, c.bits);
        EXPECT_EQ(header.compression, c.compression);
        const PictureFacts facts = read_back(file);
        EXPECT_TRUE(facts.readable);
        EXPECT_EQ(facts.width, 64u);
        // A palette of n bits holds at most 2^n colours: 2 for 1 bit and 256 for 8 bits. The
        // 24-bit cases have no palette and so no such limit.
        if (c.bits <= 8) {
            EXPECT_LE(facts.colors, c.bits == 1 ? 2u : 256u);
        }
        // All cases write the same name; with the old file gone, the next round can only read its
        // own output.
        fs::remove(file);
    }
}

TEST_F(OutputFormatsWritten, BitmapFormatsReadBack) {
    struct Case {
        int format;
        const char* name;
        const char* reader;
    };
    const Case cases[] = {
        {format::dcx, "img1.dcx", "DCX"},   {format::gif, "img1.gif", "GIF"},
        {format::jpeg, "img1.jpg", "JPEG"}, {format::jp2, "img1.jp2", "JP2"},
        {format::png, "img1.png", "PNG"},   {format::tga, "img1.tga", "TGA"},
        {format::tiff, "img1.tif", "TIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureFacts facts = read_back(convert(c.format, c.name));
        // ASSERT leaves the whole test, not just this case, since the facts of an unreadable file
        // would only add misleading failures below.
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.format, c.reader);
        EXPECT_EQ(facts.width, 64u);
        EXPECT_EQ(facts.height, 48u);
        EXPECT_EQ(facts.images, 1u);
    }
}

TEST_F(OutputFormatsWritten, PngQualityAndInterlace) {
    for (const bool progressive : {false, true}) {
        settings.png_quality = 75;
        settings.png_progressive = progressive;
        const std::string bytes = read_file(convert(format::png, "img1.png"));
        // The signature starts with the byte 0x89, so the letters are compared from index 1.
        ASSERT_EQ(bytes.substr(1, 3), "PNG");
        // The interlace byte is the last of the 13 in IHDR: 8 bytes of signature, 4 of chunk
        // length and 4 of chunk type put the chunk data at 16, and 16 + 12 = 28.
        EXPECT_EQ(static_cast<int>(bytes.at(28)), progressive ? 1 : 0) << "IHDR interlace method";
    }
}

TEST_F(OutputFormatsWritten, TiffCompressionsBlackAndResolution) {
    struct Case {
        int compress;
        bool black;
        CompressionType expected;
    };
    const Case cases[] = {
        {0, false, NoCompression},   {1, false, FaxCompression}, {2, false, Group4Compression},
        {3, false, JPEGCompression}, {4, false, LZWCompression}, {5, false, RLECompression},
        {6, false, ZipCompression},  {4, true, LZWCompression},
    };
    // The two resolutions differ on purpose in value, so that swapped axes would fail the checks
    // below. They are set once and hold for every case.
    settings.tiff_dpi_h = 300;
    settings.tiff_dpi_v = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE("compress " + std::to_string(c.compress) + " black " +
                     std::to_string(c.black));
        settings.tiff_compress = c.compress;
        settings.tiff_black = c.black;
        const fs::path file = convert(format::tiff, "img1.tif");
        const PictureFacts facts = read_back(file);
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.compression, c.expected);
        EXPECT_DOUBLE_EQ(facts.x_resolution, 300);
        EXPECT_DOUBLE_EQ(facts.y_resolution, 200);
        // The fax codings store one bit per pixel; black and white with another coding stores
        // grey samples that hold nothing but black and white.
        const bool fax = c.compress == 1 || c.compress == 2;
        // The quotes keep a path with spaces in one piece for the shell, and the redirection keeps
        // warnings of tiffinfo out of the test's own output.
        const std::string info = command_output("tiffinfo '" + file.string() + "' 2>/dev/null");
        EXPECT_TRUE(contains(info, fax ? "Bits/Sample: 1" : "Bits/Sample: 8")) << info;
        // `%k` prints the number of distinct colours. For the case {4, true} the samples are still
        // 8 bits wide, yet the count must be 2, which is how black and white shows there.
        const std::string levels = command_output("identify -format %k '" + file.string() + "'");
        if (fax || c.black) {
            EXPECT_EQ(levels, "2");
        } else {
            // More than 256 colours shows that the picture was not reduced to a palette. `stoi`
            // throws if the command printed no number, which also fails the test.
            EXPECT_GT(std::stoi(levels), 256);
        }
    }
}

TEST_F(OutputFormatsWritten, PdfPageFollowsItsResolution) {
    // A resolution below 1 is taken as 72.
    const std::pair<int, const char*> cases[] = {
        {72, "64 x 48 pts"}, {144, "32 x 24 pts"}, {0, "64 x 48 pts"}, {-5, "64 x 48 pts"}};
    // A point is 1/72 inch, so the page measures pixels * 72 / dpi: at 144 dpi, 64 * 72 / 144 = 32
    // and 48 * 72 / 144 = 24. At 72 dpi pixels and points are equal, which is also what 0 and -5
    // must give.
    for (const auto& [dpi, size] : cases) {
        SCOPED_TRACE(dpi);
        settings.pdf_dpi = dpi;
        const fs::path file = convert(format::pdf, "img1.pdf");
        const std::string info = command_output("pdfinfo '" + file.string() + "'");
        // The column spacing of pdfinfo is part of the match. The newline after the 1 keeps counts
        // such as 10 from passing.
        EXPECT_TRUE(contains(info, "Pages:           1\n")) << info;
        EXPECT_TRUE(contains(info, "Page size:       " + std::string(size))) << info;
    }
}

TEST_F(OutputFormatsWritten, EpsFormat) {
    const std::string text = read_file(convert(format::eps, "img1.eps"));
    // `rfind` with position 0 can only match at the very start, so this is a starts-with test that
    // does not search the rest of the file.
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u) << text.substr(0, 40);
    // The box is in points, rounded to whole numbers: 64 * 72 / 150 = 30.72 gives 31, and 48 * 72
    // / 150 = 23.04 gives 23.
    EXPECT_TRUE(contains(text, "%%BoundingBox: -0 -0 31 23")) << text.substr(0, 400); // at 150 dpi
}

TEST_F(OutputFormatsWritten, PostScriptVariants) {
    struct Case {
        int ps_type;
        const char* starts_with;
        const char* contains;
    };
    const Case cases[] = {
        {0, "%!PS-Adobe-3.0", "%%Pages: 1"},
        {1, "%!PS-Adobe-3.0", "%%LanguageLevel: 2"},
        {2, "%!PS-Adobe-3.0", "%%LanguageLevel: 3"},
        {3, "%!PS-Adobe-3.0 EPSF-3.0", "%%BeginPreview"}, // EPI: with an interchange preview
        {4, "%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox"},
        {5, "\xC5\xD0\xD3\xC6", "%!PS-Adobe-3.0 EPSF-3.0"}, // EPT: binary header, EPS and TIFF
        {6, "%!PS-Adobe-3.0 EPSF-3.0", "%%BeginPreview"},
        {7, "%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox"},
    };
    // Compression stays off for all cases, so only the type varies. Types 3 and 6 share one
    // expectation, and so do 4 and 7.
    settings.ps_compress_on = false;
    for (const auto& c : cases) {
        SCOPED_TRACE("ps_type " + std::to_string(c.ps_type));
        settings.ps_type = c.ps_type;
        const std::string text = read_file(convert(format::ps, "img1.ps"));
        EXPECT_EQ(text.rfind(c.starts_with, 0), 0u) << text.substr(0, 60);
        EXPECT_TRUE(contains(text, c.contains)) << text.substr(0, 600);
    }
}

TEST_F(OutputFormatsWritten, PostScriptCompressions) {
    struct Case {
        int ps_type;
        int ps_compress;
        std::string needle;
    };
    // Level 2 names its decode filter in the prolog and has no zip filter, so the writer falls back
    // to run-length coding; level 3 gives the method's code just before the data.
    const Case cases[] = {
        {1, 0, "/DCTDecode"},
        {1, 1, "/LZWDecode"},
        {1, 2, "/RunLengthDecode"},
        {1, 3, "/RunLengthDecode"},
        {2, 0, "false\n0\n2\n\xFF\xD8"},
        {2, 1, "false\n0\n3\n"},
        {2, 2, "false\n0\n4\n"},
        {2, 3, "false\n0\n5\nx"},
    };
    settings.ps_compress_on = true;
    for (const auto& c : cases) {
        SCOPED_TRACE("ps_type " + std::to_string(c.ps_type) + " ps_compress " +
                     std::to_string(c.ps_compress));
        settings.ps_type = c.ps_type;
        settings.ps_compress = c.ps_compress;
        const std::string text = read_file(convert(format::ps, "img1.ps"));
        EXPECT_TRUE(contains(text, c.needle));
    }
}

TEST_F(OutputFormatsWritten, YuvPlanesAreThreeFiles) {
    // The returned path is ignored because no file of that name is written; the planes replace the
    // extension with their own letter.
    convert(format::yuv, "img1.yuv");
    EXPECT_EQ(names_in(out()), (std::set<std::string>{"img1.U", "img1.V", "img1.Y"}));
    // Each sample takes one byte. Y has the full 64 x 48 = 3072 samples, while U and V are halved
    // in both directions to 32 x 24 = 768.
    EXPECT_EQ(fs::file_size(out() / "img1.Y"), 64u * 48u);
    EXPECT_EQ(fs::file_size(out() / "img1.U"), 32u * 24u);
    EXPECT_EQ(fs::file_size(out() / "img1.V"), 32u * 24u);
}

TEST_F(OutputFormatsWritten, ResizeKeepsProportionsUnlessAskedNotTo) {
    struct Case {
        const char* size;
        bool keep;
        std::size_t width;
        std::size_t height;
    };
    // The sample is 64 x 48. Fitted into 32x32 with its proportions kept, the width is the limit
    // and the height becomes 32 * 48 / 64 = 24; without them both sides are taken as given. The
    // 640x480 case shows that a picture is enlarged too.
    const Case cases[] = {
        {"32x32", true, 32, 24},
        {"32x32", false, 32, 32},
        {"640x480", true, 640, 480},
        {"", true, 64, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.keep ? " keep" : " exact"));
        settings.size = c.size;
        settings.keep_proportions = c.keep;
        const PictureFacts facts = read_back(convert(format::png, "img1.png"));
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
    }
}

// "Only shrink larger pictures": a picture larger than the size is resized as without the box,
// to the same bytes; one that already fits keeps its size instead of growing; without the
// proportions, no side grows.
TEST_F(OutputFormatsWritten, OnlyShrinkNeverEnlarges) {
    struct Case {
        std::size_t width; // of the picture
        std::size_t height;
        const char* size;
        bool keep;
        bool only_shrink;
        std::size_t out_width;
        std::size_t out_height;
    };
    const Case cases[] = {
        // Larger than the size: shrunk, with the box or without.
        {400, 300, "200x100", false, false, 200, 100},
        {400, 300, "200x100", false, true, 200, 100},
        {400, 300, "200x100", true, false, 133, 100},
        {400, 300, "200x100", true, true, 133, 100},
        // Smaller than the size: enlarged without the box, kept with it.
        {400, 300, "800x600", false, false, 800, 600},
        {400, 300, "800x600", false, true, 400, 300},
        {400, 300, "800x600", true, false, 800, 600},
        {400, 300, "800x600", true, true, 400, 300},
        // Larger on one side only: proportions kept, the picture shrinks to fit; exact, only the
        // longer side is cut down and the shorter one does not grow.
        {400, 300, "1000x200", true, false, 267, 200},
        {400, 300, "1000x200", true, true, 267, 200},
        {400, 300, "1000x200", false, false, 1000, 200},
        {400, 300, "1000x200", false, true, 400, 200},
        // Exactly the size.
        {400, 300, "400x300", false, true, 400, 300},
        // No size: no resize.
        {400, 300, "", true, true, 400, 300},
    };
    struct Written {
        std::size_t width;
        std::size_t height;
        std::string bytes;
    };
    std::map<std::string, Written> without_the_box; // by size and proportions
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  " to " + c.size + (c.keep ? " keep" : " exact") +
                                  (c.only_shrink ? " only shrink" : "");
        SCOPED_TRACE(label);
        const std::string source = sample("photo.jpg", c.width, c.height);
        settings.size = c.size;
        settings.keep_proportions = c.keep;
        settings.only_shrink = c.only_shrink;
        auto ctx = context(format::jpeg);
        testing::convert_listed(ctx, source);
        const fs::path file = out() / "photo.jpg";
        const PictureFacts facts = read_back(file);
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.width, c.out_width);
        EXPECT_EQ(facts.height, c.out_height);
        const std::string resize = std::string(c.size) + (c.keep ? " keep" : " exact");
        if (!c.only_shrink) {
            without_the_box[resize] = {c.out_width, c.out_height, read_file(file)};
        } else if (const auto twin = without_the_box.find(resize);
                   twin != without_the_box.end() && twin->second.width == c.out_width &&
                   twin->second.height == c.out_height) {
            EXPECT_EQ(read_file(file), twin->second.bytes) << "resized as without the box";
        }
        fs::remove(file);
    }
}

// The key absent, empty or 0 changes nothing: the output is byte for byte the one of an unlimited
// resize, which enlarges.
TEST_F(OutputFormatsWritten, AbsentEmptyOrZeroOnlyShrinkWritesTheSameBytes) {
    const std::string source = sample("img1.jpg", 320, 240);
    const std::string folders = "[FOLDERS]\nsource=" + src().string() +
                                "\ntarget=" + out().string() +
                                "\n[PARAMS]\nimage_type=4\nsize=640x100\n";
    const char* variants[] = {"", "only_shrink=\n", "only_shrink=0\n"};
    // The settings as they were before the key.
    JobSettings before = read_job_settings(IniDocument::parse(folders));
    ASSERT_EQ(before.only_shrink, 0);
    settings = before;
    auto ctx = context(format::jpeg);
    testing::convert_listed(ctx, source);
    const std::string expected = read_file(out() / "img1.jpg");
    EXPECT_EQ(read_back(out() / "img1.jpg").width, 640u) << "an exact size, enlarged";
    EXPECT_EQ(read_back(out() / "img1.jpg").height, 100u);
    fs::remove(out() / "img1.jpg");

    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        settings = read_job_settings(IniDocument::parse(folders + variant));
        auto variant_ctx = context(format::jpeg);
        testing::convert_listed(variant_ctx, source);
        EXPECT_EQ(read_file(out() / "img1.jpg"), expected);
        fs::remove(out() / "img1.jpg");
    }
}

// A photo saved at a quality of its own, which the library keeps when it is given none.
std::string photo_at_quality(const fs::path& file, std::size_t quality) {
    EXPECT_TRUE(testing::make_changed_jpeg(file, 320, 240, 1, [quality](Image* image) {
        image->quality = quality;
        return true;
    }));
    EXPECT_EQ(read_back(file).quality, quality);
    return file.string();
}

// JPEG outputs carry the quality asked for, from the job's settings and on the command line.
TEST_F(OutputFormatsWritten, JpegQualityIsTheOneAskedFor) {
    const std::string source = photo_at_quality(src() / "img1.jpg", 67);
    std::uintmax_t previous_size = 0;
    for (const int quality : {1, 40, 75, 85, 100}) {
        SCOPED_TRACE(quality);
        settings.jpeg_quality = quality;
        auto ctx = context(format::jpeg);
        testing::convert_listed(ctx, source);
        const fs::path file = out() / "img1.jpg";
        const PictureFacts facts = read_back(file);
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.format, "JPEG");
        EXPECT_EQ(facts.quality, static_cast<std::size_t>(quality));
        EXPECT_GT(fs::file_size(file), previous_size) << "a higher quality, a larger file";
        previous_size = fs::file_size(file);
        fs::remove(file);

        const fs::path named = out() / "named.jpg";
        EXPECT_TRUE(convert_by_extension(ctx, source, named.string()));
        EXPECT_EQ(read_back(named).quality, static_cast<std::size_t>(quality)) << "command line";
        fs::remove(named);
    }
}

// The new keys absent, empty or 0 (and a JPEG quality outside 1 to 100) change nothing: the
// output is byte for byte the one of the library's own quality and an unlimited resize, and keeps
// the source's quality.
TEST_F(OutputFormatsWritten, AbsentEmptyOrZeroNewKeysWriteTheSameBytes) {
    const std::string source = photo_at_quality(src() / "img1.jpg", 67);
    const std::string folders = "[FOLDERS]\nsource=" + src().string() +
                                "\ntarget=" + out().string() +
                                "\n[PARAMS]\nimage_type=4\nsize=640x100\n";
    const char* variants[] = {
        "",
        "only_shrink=\n[JPEG]\nquality=\n",
        "only_shrink=0\n[JPEG]\nquality=0\n",
        "[JPEG]\nquality=101\n",
        "[JPEG]\nquality=-5\n",
    };
    // The library's default path: the settings as they were before these keys.
    JobSettings library_default = read_job_settings(IniDocument::parse(folders));
    ASSERT_EQ(library_default.jpeg_quality, 0);
    ASSERT_EQ(library_default.only_shrink, 0);
    const OptionVector default_vector =
        settings_vector(output_formats[format::jpeg], library_default, source, "/out/img1.jpg");
    EXPECT_EQ(std::count(default_vector.begin(), default_vector.end(), "-quality"), 0);
    settings = library_default;
    auto ctx = context(format::jpeg);
    testing::convert_listed(ctx, source);
    const std::string expected = read_file(out() / "img1.jpg");
    EXPECT_EQ(read_back(out() / "img1.jpg").quality, 67u) << "the source's own quality";
    EXPECT_EQ(read_back(out() / "img1.jpg").width, 640u) << "an exact size, enlarged";
    EXPECT_EQ(read_back(out() / "img1.jpg").height, 100u);
    fs::remove(out() / "img1.jpg");

    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        settings = read_job_settings(IniDocument::parse(folders + variant));
        EXPECT_EQ(settings_vector(output_formats[format::jpeg], settings, source, "/out/img1.jpg"),
                  default_vector);
        auto variant_ctx = context(format::jpeg);
        testing::convert_listed(variant_ctx, source);
        EXPECT_EQ(read_file(out() / "img1.jpg"), expected);
        fs::remove(out() / "img1.jpg");
    }
}

TEST_F(OutputFormatsWritten, CommandLineConversionChoosesByExtension) {
    struct Case {
        const char* name;
        const char* reader; // empty: checked by the file's first bytes
        const char* starts_with;
    };
    const Case cases[] = {
        {"a.bmp", "BMP", "BM"},
        {"a.dcx", "DCX", ""},
        {"a.eps", "", "%!PS-Adobe-3.0 EPSF-3.0"},
        {"a.gif", "GIF", "GIF8"},
        {"a.jpg", "JPEG", "\xFF\xD8"},
        {"a.jp2", "JP2", ""},
        {"a.pdf", "", "%PDF-"},
        {"a.png", "PNG", "\x89PNG"},
        {"a.ps", "", "%!PS-Adobe-3.0"},
        {"a.tga", "TGA", ""},
        {"A.TIF", "TIFF", "II*"},
        {"a.tiff", "TIFF", "II*"},
    };
    const std::string source = sample("img1.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is made for DCX in every case, so any other format found in the output can
        // only come from the destination's extension.
        auto ctx = context(format::dcx);
        const fs::path destination = out() / c.name;
        EXPECT_TRUE(convert_by_extension(ctx, source, destination.string()));
        EXPECT_EQ(log_text(), source + " converted\r\n");
        // Emptied after the check, so that the next round again finds exactly one line in the log.
        fs::resize_file(dir / "job.log", 0);
        const std::string bytes = read_file(destination);
        EXPECT_EQ(bytes.rfind(c.starts_with, 0), 0u);
        if (std::string(c.reader).empty()) {
            continue;
        }
        const PictureFacts facts = read_back(destination);
        EXPECT_EQ(facts.format, c.reader);
        EXPECT_EQ(facts.width, 64u);
    }

    // YUV stands outside the table because its output is three files and the destination itself
    // cannot be opened.
    auto ctx = context(format::dcx);
    EXPECT_TRUE(convert_by_extension(ctx, source, (out() / "p.yuv").string()));
    EXPECT_TRUE(fs::exists(out() / "p.Y") && fs::exists(out() / "p.U") &&
                fs::exists(out() / "p.V"));
    // An unmatched extension is reported by the return value: ".jpeg" is refused although ".jpg"
    // is accepted, and a name without an extension gives no format to choose.
    EXPECT_FALSE(convert_by_extension(ctx, source, (out() / "a.jpeg").string()));
    EXPECT_FALSE(convert_by_extension(ctx, source, (out() / "noext").string()));
}

} // namespace
} // namespace pixavo
