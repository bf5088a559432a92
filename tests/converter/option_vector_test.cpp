#include "option_vector.h"

#include "output_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixavo {
namespace {

const std::string source = "/photos/img1.jpg";

// Settings with every format option off, so each test turns on only what it looks at.
JobSettings plain_settings() {
    JobSettings settings;
    settings.density = 150;
    settings.size.clear();
    settings.keep_proportions = false;
    settings.bmp_type = 1;
    settings.bmp_compress = false;
    settings.pdf_adjoin = 0;
    settings.pdf_dpi = 72;
    settings.png_quality = 75;
    settings.png_progressive = false;
    settings.ps_type = 0;
    settings.ps_compress_on = false;
    settings.ps_compress = 0;
    settings.ps_adjoin = false;
    settings.tiff_compress = 0;
    settings.tiff_dpi_h = 72;
    settings.tiff_dpi_v = 72;
    settings.tiff_black = false;
    settings.tiff_adjoin = false;
    return settings;
}

OptionVector format_options(int format, const JobSettings& settings) {
    OptionVector vector;
    build_format_options(format, settings, vector);
    return vector;
}

TEST(OptionVectorSettings, BlackAndWhiteBmpWithCompression) {
    JobSettings settings = plain_settings();
    settings.bmp_type = 0;
    settings.bmp_compress = true;
    EXPECT_EQ(settings_vector(format::bmp, settings, source, "/out/img1.bmp"),
              (OptionVector{"Pixavo", "-monochrome", "/photos/img1.jpg", "-compression", "RLE",
                            "-density", "150x150", "-colors", "2", "BMP:/out/img1.bmp"}));
}

TEST(OptionVectorSettings, ProgressivePngWithProportionalSize) {
    JobSettings settings = plain_settings();
    settings.png_quality = 75;
    settings.png_progressive = true;
    settings.size = "800x600";
    settings.keep_proportions = true;
    EXPECT_EQ(settings_vector(format::png, settings, source, "/out/img1.png"),
              (OptionVector{"Pixavo", "/photos/img1.jpg", "-quality", "75", "-interlace", "Plane",
                            "-sample", "800x600", "-density", "150x150", "/out/img1.png"}));
}

TEST(OptionVectorSettings, BlackGroup4TiffWithExactSize) {
    JobSettings settings = plain_settings();
    settings.tiff_black = true;
    settings.tiff_compress = 2;
    settings.tiff_dpi_h = 300;
    settings.tiff_dpi_v = 200;
    settings.size = "640x480";
    settings.keep_proportions = false;
    EXPECT_EQ(settings_vector(format::tiff, settings, source, "/out/img1.tif"),
              (OptionVector{"Pixavo", "/photos/img1.jpg", "-monochrome", "-compression", "GROUP4",
                            "-sample", "640x480!", "-density", "300x200", "/out/img1.tif"}));
}

TEST(OptionVectorSettings, CompressedAdjoinedPostScriptLevel2) {
    JobSettings settings = plain_settings();
    settings.ps_type = 1;
    settings.ps_compress_on = true;
    settings.ps_compress = 2;
    settings.ps_adjoin = true;
    EXPECT_EQ(settings_vector(format::ps, settings, source, "/out/img1.ps"),
              (OptionVector{"Pixavo", "/photos/img1.jpg", "-compression", "RLE", "-density",
                            "150x150", "-adjoin", "PS2:/out/img1.ps"}));
}

TEST(OptionVectorSettings, YuvPartitionWithDefaultDensity) {
    JobSettings settings = plain_settings();
    settings.density = 0;
    EXPECT_EQ(settings_vector(format::yuv, settings, source, "/out/img1.yuv"),
              (OptionVector{"Pixavo", "/photos/img1.jpg", "-interlace", "partition", "-density",
                            "72x72", "/out/img1.yuv"}));
}

TEST(OptionVectorSettings, BmpVariantsAllUseTheBmpWriter) {
    struct Case {
        int bmp_type;
        OptionVector expected;
    };
    const std::vector<Case> cases = {
        {0,
         {"Pixavo", "-monochrome", "/photos/img1.jpg", "-density", "150x150", "-colors", "2",
          "BMP:/out/img1.bmp"}},
        {1,
         {"Pixavo", "/photos/img1.jpg", "-density", "150x150", "-colors", "256",
          "BMP:/out/img1.bmp"}},
        {2, {"Pixavo", "/photos/img1.jpg", "-density", "150x150", "BMP:/out/img1.bmp"}},
        // Outside the table: the 256-colour variant.
        {3,
         {"Pixavo", "/photos/img1.jpg", "-density", "150x150", "-colors", "256",
          "BMP:/out/img1.bmp"}},
        {-1,
         {"Pixavo", "/photos/img1.jpg", "-density", "150x150", "-colors", "256",
          "BMP:/out/img1.bmp"}},
    };
    for (const Case& c : cases) {
        JobSettings settings = plain_settings();
        settings.bmp_type = c.bmp_type;
        EXPECT_EQ(settings_vector(format::bmp, settings, source, "/out/img1.bmp"), c.expected)
            << "bmp_type " << c.bmp_type;
        EXPECT_EQ(output_element(format::bmp, settings, "/out/img1.bmp"), "BMP:/out/img1.bmp")
            << "bmp_type " << c.bmp_type;
    }
}

TEST(OptionVectorSettings, BmpCompressionComesBeforeTheColourCount) {
    JobSettings settings = plain_settings();
    settings.bmp_type = 1;
    settings.bmp_compress = true;
    EXPECT_EQ(settings_vector(format::bmp, settings, source, "/out/img1.bmp"),
              (OptionVector{"Pixavo", "/photos/img1.jpg", "-compression", "RLE", "-density",
                            "150x150", "-colors", "256", "BMP:/out/img1.bmp"}));
}

TEST(OptionVectorSettings, PostScriptWriterFollowsTheVariant) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "PS:/out/a.ps"},  {1, "PS2:/out/a.ps"},  {2, "PS3:/out/a.ps"},  {3, "EPI:/out/a.ps"},
        {4, "EPS:/out/a.ps"}, {5, "EPT:/out/a.ps"},  {6, "EPSI:/out/a.ps"}, {7, "EPSF:/out/a.ps"},
        {8, "PS2:/out/a.ps"}, {-1, "PS2:/out/a.ps"},
    };
    for (const auto& [ps_type, expected] : cases) {
        JobSettings settings = plain_settings();
        settings.ps_type = ps_type;
        EXPECT_EQ(output_element(format::ps, settings, "/out/a.ps"), expected)
            << "ps_type " << ps_type;
    }
}

TEST(OptionVectorSettings, OtherFormatsWriteToThePathAlone) {
    JobSettings settings = plain_settings();
    settings.bmp_type = 0;
    for (const int format : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, -1}) {
        EXPECT_EQ(output_element(format, settings, "/out/a.x"), "/out/a.x") << "format " << format;
    }
}

TEST(OptionVectorSettings, FormatOutsideTheTableGetsOnlySizeAndDensity) {
    JobSettings settings = plain_settings();
    settings.bmp_type = 0;
    settings.size = "320x240";
    for (const int format : {12, -1, 1000}) {
        EXPECT_EQ(settings_vector(format, settings, source, "/out/img1.x"),
                  (OptionVector{"Pixavo", "/photos/img1.jpg", "-sample", "320x240!", "-density",
                                "150x150", "/out/img1.x"}))
            << "format " << format;
    }
}

TEST(OptionVectorFormatOptions, FormatsWithoutOwnOptionsGetOnlySizeAndDensity) {
    // Every option of the other formats is on; none of it may leak into these formats.
    JobSettings settings = plain_settings();
    settings.bmp_compress = true;
    settings.png_progressive = true;
    settings.ps_compress_on = true;
    settings.ps_adjoin = true;
    settings.pdf_adjoin = 1;
    settings.tiff_black = true;
    settings.tiff_adjoin = true;
    settings.size = "320x240";
    for (const int format : {1, 2, 3, 4, 5, 9}) {
        EXPECT_EQ(format_options(format, settings),
                  (OptionVector{"-sample", "320x240!", "-density", "150x150"}))
            << "format " << format;
    }
}

// PARAMS/density 0 is 72 for the general row; a PDF resolution below 1 is 72 too.
TEST(OptionVectorFormatOptions, ZeroDensityBecomes72ForTheGeneralRowAndPdf) {
    struct Case {
        int format;
        std::string density;
    };
    JobSettings settings = plain_settings();
    settings.density = 0;
    settings.pdf_dpi = 0;
    settings.tiff_dpi_h = 0;
    settings.tiff_dpi_v = 0;
    const std::vector<Case> cases = {
        {format::gif, "72x72"}, {format::jpeg, "72x72"}, {format::bmp, "72x72"},
        {format::ps, "0x0"},    {format::pdf, "72x72"},  {format::tiff, "0x0"},
    };
    for (const Case& c : cases) {
        const OptionVector vector = format_options(c.format, settings);
        ASSERT_GE(vector.size(), 2u) << "format " << c.format;
        EXPECT_EQ(vector[vector.size() - 2], "-density") << "format " << c.format;
        EXPECT_EQ(vector.back(), c.density) << "format " << c.format;
    }
}

TEST(OptionVectorFormatOptions, DensityValuesAreSignedDecimals) {
    JobSettings settings = plain_settings();
    settings.density = -5;
    EXPECT_EQ(format_options(format::gif, settings), (OptionVector{"-density", "-5x-5"}));
    settings.pdf_dpi = 96;
    EXPECT_EQ(format_options(format::pdf, settings),
              (OptionVector{"-compression", "RLE", "-density", "96x96"}));
}

TEST(OptionVectorFormatOptions, TiffCompressionNames) {
    const std::vector<std::string> names = {"NONE", "FAX3", "GROUP4", "JPEG", "LZW", "RLE", "ZIP"};
    for (int compress = 0; compress < static_cast<int>(names.size()); ++compress) {
        JobSettings settings = plain_settings();
        settings.tiff_compress = compress;
        EXPECT_EQ(format_options(format::tiff, settings),
                  (OptionVector{"-compression", names[static_cast<std::size_t>(compress)],
                                "-density", "72x72"}))
            << "compress " << compress;
    }
}

TEST(OptionVectorFormatOptions, TiffBlackComesBeforeCompression) {
    JobSettings settings = plain_settings();
    settings.tiff_black = true;
    settings.tiff_compress = 1;
    settings.tiff_adjoin = true;
    EXPECT_EQ(
        format_options(format::tiff, settings),
        (OptionVector{"-monochrome", "-compression", "FAX3", "-density", "72x72", "-adjoin"}));
}

TEST(OptionVectorFormatOptions, TiffCompressionOutsideTheTableAddsNoPair) {
    for (const int compress : {7, -1}) {
        JobSettings settings = plain_settings();
        settings.tiff_compress = compress;
        settings.tiff_black = true;
        EXPECT_EQ(format_options(format::tiff, settings),
                  (OptionVector{"-monochrome", "-density", "72x72"}))
            << "compress " << compress;
        settings.tiff_black = false;
        EXPECT_EQ(format_options(format::tiff, settings), (OptionVector{"-density", "72x72"}))
            << "compress " << compress;
    }
}

TEST(OptionVectorFormatOptions, PostScriptCompression) {
    struct Case {
        bool on;
        int ps_compress;
        OptionVector expected;
    };
    const std::vector<Case> cases = {
        {true, 0, {"-compression", "JPEG", "-density", "150x150"}},
        {true, 1, {"-compression", "LZW", "-density", "150x150"}},
        {true, 2, {"-compression", "RLE", "-density", "150x150"}},
        {true, 3, {"-compression", "ZIP", "-density", "150x150"}},
        {true, 4, {"-density", "150x150"}},
        {true, -1, {"-density", "150x150"}},
        {false, 0, {"-density", "150x150"}},
        {false, 2, {"-density", "150x150"}},
    };
    for (const Case& c : cases) {
        JobSettings settings = plain_settings();
        settings.ps_compress_on = c.on;
        settings.ps_compress = c.ps_compress;
        EXPECT_EQ(format_options(format::ps, settings), c.expected)
            << "on " << c.on << " ps_compress " << c.ps_compress;
    }
}

TEST(OptionVectorFormatOptions, AdjoinFollowsEachFormatsOwnSetting) {
    JobSettings settings = plain_settings();
    settings.pdf_adjoin = 2; // any value but 0 counts
    EXPECT_EQ(format_options(format::pdf, settings),
              (OptionVector{"-compression", "RLE", "-density", "72x72", "-adjoin"}));
    settings.pdf_adjoin = 0;
    settings.ps_adjoin = true;
    settings.tiff_adjoin = true;
    EXPECT_EQ(format_options(format::pdf, settings),
              (OptionVector{"-compression", "RLE", "-density", "72x72"}));
    EXPECT_EQ(format_options(format::dcx, settings), (OptionVector{"-density", "150x150"}));
}

TEST(OptionVectorFormatOptions, PngWithoutProgressiveHasNoInterlace) {
    JobSettings settings = plain_settings();
    settings.png_quality = 1;
    EXPECT_EQ(format_options(format::png, settings),
              (OptionVector{"-quality", "1", "-density", "150x150"}));
}

TEST(OptionVectorFormatOptions, SizeKeepsProportionsOnlyWhenAsked) {
    JobSettings settings = plain_settings();
    settings.size = "800x600";
    settings.keep_proportions = false;
    EXPECT_EQ(format_options(format::jpeg, settings),
              (OptionVector{"-sample", "800x600!", "-density", "150x150"}));
    settings.keep_proportions = true;
    EXPECT_EQ(format_options(format::jpeg, settings),
              (OptionVector{"-sample", "800x600", "-density", "150x150"}));
    // The size group sits between the format's own options and the density.
    settings.ps_compress_on = true;
    settings.ps_compress = 3;
    EXPECT_EQ(format_options(format::ps, settings),
              (OptionVector{"-compression", "ZIP", "-sample", "800x600", "-density", "150x150"}));
}

TEST(OptionVectorFormatOptions, AppendsAfterWhatIsAlreadyThere) {
    JobSettings settings = plain_settings();
    OptionVector vector{"Pixavo", "/photos/img1.jpg"};
    build_format_options(format::yuv, settings, vector);
    EXPECT_EQ(vector, (OptionVector{"Pixavo", "/photos/img1.jpg", "-interlace", "partition",
                                    "-density", "150x150"}));
}

TEST(OptionVectorCommandLine, NoPrefixAndNoBlackAndWhiteHandling) {
    JobSettings settings = plain_settings();
    settings.bmp_type = 0;
    settings.bmp_compress = true;
    EXPECT_EQ(command_line_vector(format::bmp, settings, "/photos/a.jpg", "/out/a.bmp"),
              (OptionVector{"Pixavo", "/photos/a.jpg", "-compression", "RLE", "-density", "150x150",
                            "/out/a.bmp"}));
}

TEST(OptionVectorCommandLine, PostScriptOptionsWithoutVariantPrefix) {
    JobSettings settings = plain_settings();
    settings.ps_type = 4;
    settings.ps_compress_on = true;
    settings.ps_compress = 1;
    settings.ps_adjoin = true;
    settings.density = 0;
    EXPECT_EQ(command_line_vector(format::ps, settings, "/photos/a.jpg", "/out/a.ps"),
              (OptionVector{"Pixavo", "/photos/a.jpg", "-compression", "LZW", "-density", "0x0",
                            "-adjoin", "/out/a.ps"}));
}

TEST(OptionVectorCombined, ThreeFilesGiveTenElements) {
    const OptionVector vector =
        combined_vector({"/photos/a.jpg", "/photos/b.jpeg", "/photos/c.jpe"}, 300, "/out/all.pdf");
    EXPECT_EQ(vector, (OptionVector{"Pixavo", "JPEG:/photos/a.jpg", "JPEG:/photos/b.jpeg",
                                    "JPEG:/photos/c.jpe", "-compression", "RLE", "-density",
                                    "300x300", "-adjoin", "/out/all.pdf"}));
}

// A PDF resolution below 1 gives no usable page: it is taken as 72.
TEST(OptionVectorCombined, ADpiBelowOneIs72) {
    for (const int dpi : {0, -300}) {
        EXPECT_EQ(combined_vector({"/photos/a.jpg"}, dpi, "/out/doc.pdf"),
                  (OptionVector{"Pixavo", "JPEG:/photos/a.jpg", "-compression", "RLE", "-density",
                                "72x72", "-adjoin", "/out/doc.pdf"}));
    }
}

} // namespace
} // namespace pixavo
