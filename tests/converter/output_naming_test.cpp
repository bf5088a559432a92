/*
 * Checks how the path of a converted file is built from its source path and, the other way round,
 * how an output format is picked from a destination name. Both directions rest on the position of
 * a format in output_formats, so the tables here depend on the order of that array. The tests work
 * on path strings alone and touch no files, so the folders named in the tables need not exist.
 * Each table is walked by a loop with non-fatal checks, so one wrong row is reported with its
 * paths or number and the remaining rows still run.
 */
#include "placing/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;

// The four combinations of the two path flags. FromRootFlagOnly sets the second flag without the
// first, and the table below expects the same result for it as for None: the second flag has no
// effect by itself.
enum class Reproduce { None, WholePath, OwnFolder, FromRootFlagOnly };

// Turns a way of reproducing into the two flags: WholePath sets only reproduce_path, OwnFolder
// sets both. All other settings keep their defaults.
JobSettings settings_for(Reproduce reproduce) {
    JobSettings settings;
    settings.reproduce_path =
        reproduce == Reproduce::WholePath || reproduce == Reproduce::OwnFolder;
    settings.reproduce_path_from_root =
        reproduce == Reproduce::OwnFolder || reproduce == Reproduce::FromRootFlagOnly;
    return settings;
}

struct OutputPathCase {
    Reproduce reproduce;
    const char* target;
    const char* source;
    const char* expected;
};

// For /photos/2004/img1.jpg and the target /out, no flag keeps just img1, the first flag adds
// /photos/2004, and both flags add only 2004. A source directly in the root folder has no folder
// to add, so all ways then end at /out/img1.bmp.
TEST(OutputNamingOutputPath, ReproduceFlags) {
    const OutputPathCase cases[] = {
        {Reproduce::None, "/out", "/photos/2004/img1.jpg", "/out/img1.bmp"},
        {Reproduce::WholePath, "/out", "/photos/2004/img1.jpg", "/out/photos/2004/img1.bmp"},
        {Reproduce::OwnFolder, "/out", "/photos/2004/img1.jpg", "/out/2004/img1.bmp"},
        {Reproduce::FromRootFlagOnly, "/out", "/photos/2004/img1.jpg", "/out/img1.bmp"},
        // A target ending with '/' gives the same paths.
        {Reproduce::None, "/out/", "/photos/2004/img1.jpg", "/out/img1.bmp"},
        {Reproduce::WholePath, "/out/", "/photos/2004/img1.jpg", "/out/photos/2004/img1.bmp"},
        {Reproduce::OwnFolder, "/out/", "/photos/2004/img1.jpg", "/out/2004/img1.bmp"},
        {Reproduce::OwnFolder, "/out//", "/photos/2004/img1.jpg", "/out/2004/img1.bmp"},
        // A source in the root folder.
        {Reproduce::OwnFolder, "/out", "/img1.jpg", "/out/img1.bmp"},
        {Reproduce::WholePath, "/out", "/img1.jpg", "/out/img1.bmp"},
        // Only the source's own folder, however deep it lies.
        {Reproduce::OwnFolder, "/out", "/x/y/z/img1.jpg", "/out/z/img1.bmp"},
        {Reproduce::WholePath, "/out", "/x/y/z/img1.jpg", "/out/x/y/z/img1.bmp"},
        // The base name ends at the last dot of the file name, never of a folder.
        {Reproduce::None, "/out", "/photos/a.b.jpg", "/out/a.b.bmp"},
        {Reproduce::None, "/out", "/photos.2004/img1", "/out/img1.bmp"},
        {Reproduce::OwnFolder, "/out", "/photos.2004/img1", "/out/photos.2004/img1.bmp"},
        // Nothing is upper-cased; a leading "//" and backslashes are ordinary text.
        {Reproduce::WholePath, "/out", "//server/photos/Img1.JPG", "/out/server/photos/Img1.bmp"},
        {Reproduce::OwnFolder, "/out", "/Été/back\\slash.jpg", "/out/Été/back\\slash.bmp"},
        {Reproduce::WholePath, "/Out", "/a\\\\b/c.jpg", "/Out/a\\\\b/c.bmp"},
    };
    for (const auto& c : cases) {
        // Format 0 is BMP, which is why all expected paths end in .bmp. The enum class has no
        // stream output, so a failure prints it as its number.
        EXPECT_EQ(output_path(output_formats[0], settings_for(c.reproduce), c.target, c.source),
                  c.expected)
            << "target " << c.target << ", source " << c.source << ", case "
            << static_cast<int>(c.reproduce);
    }
}

TEST(OutputNamingOutputPath, JpegAndJpgOfOneNameMeet) {
    for (const Reproduce reproduce :
         {Reproduce::None, Reproduce::WholePath, Reproduce::OwnFolder}) {
        const JobSettings settings = settings_for(reproduce);
        const std::string from_jpeg =
            output_path(output_formats[7], settings, "/out", "/photos/img1.jpeg");
        EXPECT_EQ(from_jpeg, output_path(output_formats[7], settings, "/out", "/photos/img1.jpg"));
        EXPECT_EQ(from_jpeg, output_path(output_formats[7], settings, "/out", "/photos/img1.jpe"));
        EXPECT_EQ(fs::path(from_jpeg).filename(), "img1.png");
    }
}

TEST(OutputNamingOutputPath, EveryFormatGivesItsExtension) {
    // The position in this list is the format number, so an entry must stand where its format
    // stands in output_formats; .png, for example, is number 7.
    const char* const extensions[] = {".bmp", ".dcx", ".eps",  ".gif",  ".jpg",
                                      ".jp2", ".pdf", ".png",  ".ps",   ".tga",
                                      ".tif", ".yuv", ".webp", ".avif", ".heic"};
    // A format added to output_formats stops the build here until its extension is listed, and
    // equal sizes keep the loop's index inside both arrays.
    static_assert(std::size(extensions) == output_formats.size());
    for (int format = 0; format < static_cast<int>(std::size(extensions)); ++format) {
        EXPECT_EQ(output_extension(format), extensions[format]) << format;
        EXPECT_EQ(output_path(output_formats[format], settings_for(Reproduce::OwnFolder), "/out",
                              "/photos/2004/img1.jpg"),
                  std::string("/out/2004/img1") + extensions[format])
            << format;
    }
    // Numbers just outside the range, -1 and 15, give an empty extension.
    EXPECT_EQ(output_extension(-1), "");
    EXPECT_EQ(output_extension(static_cast<int>(output_formats.size())), "");
}

// Here expected is an index into output_formats, or nullopt when no listed extension matches.
struct ExtensionCase {
    const char* destination;
    std::optional<int> expected;
};

// A listed extension matches when the destination's extension begins with it. So .ps2 gives 8
// through .ps, while .p is too short for it, and .jpeg misses .jpg at the third letter. A bare
// ".tif" counts as an extension here, unlike in std::filesystem, where such a file name has none.
TEST(OutputNamingFormatFromExtension, Cases) {
    const ExtensionCase cases[] = {
        {"/out/a.bmp", 0},
        {"/out/a.dcx", 1},
        {"/out/a.eps", 2},
        {"/out/a.gif", 3},
        {"/out/a.jpg", 4},
        {"/out/a.jp2", 5},
        {"/out/a.pdf", 6},
        {"/out/a.png", 7},
        {"/out/a.ps", 8},
        {"/out/a.tga", 9},
        {"/out/a.tif", 10},
        {"/out/a.yuv", 11},
        {"/out/a.webp", 12},
        {"/out/a.avif", 13},
        {"/out/a.heic", 14},
        {"/out/a.WebP", 12},
        {"/out/a.HEIC", 14},
        // Letters compared without regard to case.
        {"/out/a.TIF", 10},
        {"/out/a.Png", 7},
        {"/out/A.BMP", 0},
        {"/out/a.pS", 8},
        // Only the listed length is compared, so longer extensions match.
        {"/out/a.tiff", 10},
        {"/out/a.psd", 8},
        {"/out/a.ps2", 8},
        {"/out/a.epsf", 2},
        {"/out/a.jpg2", 4},
        {"/out/a.bmpx", 0},
        // Nothing matches.
        {"/out/a.jpeg", std::nullopt},
        {"/out/a.jpe", std::nullopt},
        {"/out/a.p", std::nullopt},
        {"/out/a.", std::nullopt},
        {"/out/a.txt", std::nullopt},
        // JPEG XL: the library has no writer of its own for it (it would write a JPEG).
        {"/out/a.jxl", std::nullopt},
        {"/out/a.heif", std::nullopt},
        {"/out/a", std::nullopt},
        {"", std::nullopt},
        // The extension is taken from the last dot of the file name.
        {"/out/a.gif.txt", std::nullopt},
        {"/out/a.txt.gif", 3},
        {"/out.bmp/a", std::nullopt},
        {"/out.bmp/a.pdf", 6},
        {"photo.JPG", 4},
        {"/out/.tif", 10},
    };
    for (const auto& c : cases) {
        // Comparing optionals keeps format 0, BMP, apart from no match.
        EXPECT_EQ(format_from_extension(c.destination), c.expected) << c.destination;
    }
}

} // namespace
} // namespace pixavo
