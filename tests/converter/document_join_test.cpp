// Joining page files into one multi-page TIFF, DCX or PDF document: pages and their order, the
// tags, image data and pixels of every page, BigTIFF, the DCX layout, the PDF's objects and
// streams, the page limits and failures.
#include "documents/dcx_join.h"
#include "documents/pdf_join.h"
#include "documents/tiff_join.h"
#include "library/magick_handles.h"
#include "sample_images.h"
#include "temp_dir.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

// Set before the qpdf headers below, since they read it when they are included. The value 4 leaves
// qpdf's old PointerHolder type out, so buffers come as std::shared_ptr, which page_text relies
// on.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>
#include <wand/MagickWand.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::make_jpeg;
using testing::pixel_signature;
using testing::read_back;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the image library's convert command with `arguments` as on its command line.
bool convert(std::vector<std::string> arguments) {
    // The command expects a program name in front, as main's argv has it, and reads its real
    // arguments from the second entry on.
    arguments.insert(arguments.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The pointers lead into the strings held by `arguments`, a copy owned by this call.
        // Adding to or reordering `arguments` after this loop would leave them dangling.
        argv.push_back(argument.data());
    }
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    char* metadata = nullptr;
    // Success takes both this return value and, further down, a severity below ErrorException. A
    // plain warning therefore still counts as success, while an error recorded without a failing
    // return does not.
    const bool ok = ConvertImageCommand(info.get(), static_cast<int>(argv.size()), argv.data(),
                                        &metadata, exception.get()) != MagickFalse;
    // The command may hand back text allocated by the library, so it has to be released with the
    // library's own function whether the command succeeded or not.
    if (metadata != nullptr) {
        RelinquishMagickMemory(metadata);
    }
    return ok && exception->severity < ErrorException;
}

// The outcome of a join in a form that outlives the Result and the descriptor. The default is
// failure with an empty message, which is also what a join that was never attempted looks like.
struct Joined {
    bool ok = false;
    std::string message;

    // Replaces both members together, so after several steps the pair describes the last step
    // taken, and a success leaves no message from before.
    void take(const Result<>& result) {
        ok = result.has_value();
        message = result ? std::string() : result.error().message;
    }
};

// Joins `pages` into a new file `document` through a descriptor the test owns, which must still
// be open afterwards.
template <typename Join> Joined join_into(const fs::path& document, Join join) {
    // O_EXCL makes the open fail when the file is already there, so a join starts from an empty
    // file. Tests that loop over one document name therefore remove the document at the end of
    // each round.
    UniqueFd fd(::open(document.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    EXPECT_TRUE(fd);
    Joined joined;
    joined.take(join(fd.get()));
    // F_GETFD fails with -1 on a closed descriptor. The check has to stand before the return,
    // where UniqueFd goes out of scope.
    EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1) << "the caller's descriptor was closed";
    return joined;
}

Joined join_tiff(const std::vector<std::string>& pages, const fs::path& document,
                 const TiffJoinOptions& options = {}) {
    return join_into(document, [&](int fd) { return join_tiff_pages(pages, fd, options); });
}

Joined join_dcx(const std::vector<std::string>& pages, const fs::path& document) {
    return join_into(document, [&](int fd) { return join_dcx_pages(pages, fd); });
}

// Returns the command's exit code, or -1 when the shell did not exit normally. A tool that is not
// installed gives the shell's 127, so a comparison with 0 fails in that case too.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects the standard output and drops the exit status. A command that cannot be started gives
// an empty text. Lines longer than the buffer arrive in pieces and are put together again by the
// appending.
std::string command_output(const std::string& command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        text += buffer;
    }
    return text;
}

using TagLines = std::vector<std::string>;

// The tag lines of every image directory of a TIFF file as tiffdump shows them (name, number,
// type, count, values), without the tags that say where the image data lies and those named in
// `left_out` (tag numbers as tiffdump writes them, "(297)").
std::vector<TagLines> tag_lines(const fs::path& file,
                                const std::vector<std::string>& left_out = {}) {
    std::vector<TagLines> directories;
    std::istringstream lines(command_output("tiffdump '" + file.string() + "' 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        // A heading starts a new list, so an image directory without tag lines still takes its
        // place and the index in the result stays the image's number.
        if (line.rfind("Directory ", 0) == 0) {
            directories.emplace_back();
            continue;
        }
        // What precedes the first heading describes the whole file. Tag lines are told by the
        // angle brackets around their values. 273 and 324 are the strip and tile offsets, which
        // necessarily change when image data moves into another file.
        if (directories.empty() || line.find('<') == std::string::npos ||
            line.find("(273)") != std::string::npos || line.find("(324)") != std::string::npos) {
            continue;
        }
        bool keep = true;
        for (const std::string& number : left_out) {
            keep = keep && line.find(number) == std::string::npos;
        }
        if (keep) {
            directories.back().push_back(line);
        }
    }
    return directories;
}

// The new subfile type and the page number. Joining sets both, so they differ from those of a
// single page file and are left out wherever a joined page is compared with its source.
const std::vector<std::string> page_tags{"(254)", "(297)"};

// Closes the file on each way out of a function, early returns and failed assertions included.
// unique_ptr does not call it for a null handle, so a failed open needs no special care.
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

TiffHandle open_tiff(const fs::path& file) {
    // "c" turns off strip chopping. Without it the library may present one large uncompressed
    // strip as several small ones, and the strips read here would not be those the file holds.
    return TiffHandle(TIFFOpen(file.c_str(), "rc"));
}

// What the test looks at in each image directory of a TIFF file.
struct Page {
    uint32_t width = 0;
    uint16_t compression = 0;
    float x_resolution = 0;
    uint32_t subfile_type = 0;
    uint16_t number = 0;
    uint16_t count = 0;
    std::string data; // the compressed image data, strip after strip, as the file holds it
};

// Gives one entry per image directory, in file order. A file that cannot be opened gives an empty
// list, so callers check the size before they index.
std::vector<Page> pages_of(const fs::path& file) {
    std::vector<Page> pages;
    const TiffHandle tiff = open_tiff(file);
    if (!tiff) {
        return pages;
    }
    // Opening the file has already read the first directory, hence the loop tests at its end.
    // TIFFReadDirectory moves on to the next one and returns 0 after the last.
    do {
        Page page;
        // A tag that is absent without a default leaves its member untouched, so the zeros set in
        // Page stand for "not given".
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &page.compression);
        TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &page.x_resolution);
        TIFFGetField(tiff.get(), TIFFTAG_SUBFILETYPE, &page.subfile_type);
        TIFFGetField(tiff.get(), TIFFTAG_PAGENUMBER, &page.number, &page.count);
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff.get()); ++strip) {
            // Sized by the stored byte count, because the strip is read raw, without decoding.
            // Equal bytes then show that the compressed data was copied and not compressed anew.
            std::string bytes(TIFFGetStrileByteCount(tiff.get(), strip), '\0');
            const tmsize_t got = TIFFReadRawStrip(tiff.get(), strip, bytes.data(),
                                                  static_cast<tmsize_t>(bytes.size()));
            EXPECT_EQ(got, static_cast<tmsize_t>(bytes.size()));
            page.data += bytes;
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff.get()) == 1);
    return pages;
}

// The bytes of a tag given with its count (profiles, packets), empty when absent.
std::string counted_tag(const fs::path& file, uint32_t tag, int directory = 0) {
    const TiffHandle tiff = open_tiff(file);
    // Directories count from 0. The null test must come first, as TIFFSetDirectory needs an open
    // file.
    if (!tiff || TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(directory)) != 1) {
        return {};
    }
    uint32_t count = 0;
    const char* data = nullptr;
    if (TIFFGetField(tiff.get(), tag, &count, &data) != 1 || data == nullptr) {
        return {};
    }
    // `data` points into memory that belongs to the open TIFF, so the bytes are copied into a
    // string before the handle closes. The explicit count keeps zero bytes inside profiles.
    return std::string(data, count);
}

// For tags stored as zero-terminated text, which the library hands out without a count;
// counted_tag is the counterpart for binary ones. A missing file, directory or tag gives an empty
// string.
std::string text_tag(const fs::path& file, uint32_t tag, int directory = 0) {
    const TiffHandle tiff = open_tiff(file);
    const char* text = nullptr;
    if (!tiff || TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(directory)) != 1 ||
        TIFFGetField(tiff.get(), tag, &text) != 1 || text == nullptr) {
        return {};
    }
    return text;
}

// Looks through all directories of the file. It cannot find 273 or 324, because tag_lines drops
// those lines.
bool has_tag(const fs::path& file, uint32_t tag) {
    for (const TagLines& directory : tag_lines(file)) {
        for (const std::string& line : directory) {
            // The parentheses are part of the search, so that 254 is not found inside a longer tag
            // number or in a value that merely contains those digits.
            if (line.find("(" + std::to_string(tag) + ")") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// The image library reads "file[n]" as the n-th image of the file, counted from 0, so `page` is an
// index and not a page number.
std::string page_signature(const fs::path& file, std::size_t page) {
    return pixel_signature(file.string() + "[" + std::to_string(page) + "]");
}

class DocumentJoin : public ::testing::Test {
protected:
    // Distinct pictures: a different size and content each, so that order shows.
    std::vector<fs::path> pictures(std::size_t count) {
        // Sizes repeat after three pictures, but the number passed to make_jpeg goes on rising:
        // the fourth picture is 120 by 80 again with 4 in place of 1. The widths 120, 64 and 90
        // are what the tests tell pages apart by.
        static const std::array<std::pair<std::size_t, std::size_t>, 3> sizes{
            {{120, 80}, {64, 100}, {90, 90}}};
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path file = dir / ("picture" + std::to_string(i + 1) + ".jpg");
            const auto [width, height] = sizes[i % sizes.size()];
            EXPECT_TRUE(make_jpeg(file, width, height, static_cast<unsigned>(i + 1)));
            files.push_back(file);
        }
        return files;
    }

    // One page file per picture, written by the library with `options`.
    std::vector<std::string> page_files(const std::vector<fs::path>& pictures,
                                        const std::vector<std::string>& options,
                                        const std::string& extension) {
        std::vector<std::string> pages;
        for (const fs::path& picture : pictures) {
            // The name comes from the picture and the extension alone: picture1.jpg with ".tif"
            // gives picture1-page.tif. A second call with the same pictures and extension replaces
            // the earlier page files, so results that depend on them must be checked before that.
            const fs::path page = dir / (picture.stem().string() + "-page" + extension);
            // Keeps the order of the convert command line: the picture to read, the settings, and
            // the file to write last.
            std::vector<std::string> arguments{picture.string()};
            arguments.insert(arguments.end(), options.begin(), options.end());
            arguments.push_back(page.string());
            EXPECT_TRUE(convert(arguments)) << page;
            pages.push_back(page.string());
        }
        return pages;
    }

    TempDir dir;
};

// --- TIFF ---

struct CompressionCase {
    // One setting of the converter together with what the joined pages must then show. The label
    // appears in the trace of a failing case.
    const char* label;
    std::vector<std::string> options; // as the converter gives them for its TIFF settings
    uint16_t compression;
    float x_resolution;
};

TEST_F(DocumentJoin, TiffPagesKeepTagsImageDataAndPixelsOfTheirPageFiles) {
    // The fax compressions hold one bit per pixel, so their cases turn the picture black and white
    // first. Two cases have different horizontal and vertical densities, 200x100 and 204x196, so
    // that exchanged values would show.
    const CompressionCase cases[] = {
        {"none", {"-compress", "None", "-density", "72x72"}, COMPRESSION_NONE, 72},
        {"LZW at 150 dpi", {"-compress", "LZW", "-density", "150x150"}, COMPRESSION_LZW, 150},
        {"Zip", {"-compress", "Zip", "-density", "72x72"}, COMPRESSION_ADOBE_DEFLATE, 72},
        {"JPEG", {"-compress", "JPEG", "-density", "96x96"}, COMPRESSION_JPEG, 96},
        {"Group4 black and white",
         {"-monochrome", "-compress", "Group4", "-density", "200x100"},
         COMPRESSION_CCITTFAX4,
         200},
        {"Fax black and white",
         {"-monochrome", "-compress", "Fax", "-density", "204x196"},
         COMPRESSION_CCITTFAX3,
         204},
        {"RLE", {"-compress", "RLE", "-density", "72x72"}, COMPRESSION_PACKBITS, 72},
    };
    // The pictures are made once and serve all cases; the page files made from them are written
    // anew in each round.
    const std::vector<fs::path> sources = pictures(3);
    for (const CompressionCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> pages = page_files(sources, c.options, ".tif");
        const fs::path document = dir / "document.tif";
        const Joined joined = join_tiff(pages, document);
        ASSERT_TRUE(joined.ok) << joined.message;

        const std::vector<Page> written = pages_of(document);
        const std::vector<TagLines> tags = tag_lines(document, page_tags);
        // Both counts are fatal checks, because the loop below indexes the two lists by page file.
        ASSERT_EQ(written.size(), pages.size());
        ASSERT_EQ(tags.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const std::vector<Page> single = pages_of(pages[i]);
            ASSERT_EQ(single.size(), 1u);
            EXPECT_EQ(written[i].width, single[0].width);
            EXPECT_EQ(written[i].compression, c.compression);
            EXPECT_FLOAT_EQ(written[i].x_resolution, c.x_resolution);
            EXPECT_EQ(written[i].subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
            EXPECT_EQ(written[i].number, i);
            EXPECT_EQ(written[i].count, pages.size());
            // Compared inside EXPECT_TRUE, so that a failure prints the short message and not two
            // long binary strings.
            EXPECT_TRUE(written[i].data == single[0].data) << "image data not copied as it is";
            // Covers the tags that Page does not hold, with their types and counts. The page file
            // has one directory, hence at(0), which throws and so fails the test if tiffdump
            // listed nothing.
            EXPECT_EQ(tags[i], tag_lines(pages[i], page_tags).at(0));
            EXPECT_EQ(page_signature(document, i), pixel_signature(pages[i]));
        }

        // The library's own multi-page file of the same pictures has the same tags, the page
        // marks included.
        const fs::path adjoined = dir / "adjoined.tif";
        std::vector<std::string> arguments;
        for (const fs::path& source : sources) {
            arguments.push_back(source.string());
        }
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-adjoin", adjoined.string()});
        ASSERT_TRUE(convert(arguments));
        EXPECT_EQ(tag_lines(document), tag_lines(adjoined));

        // The next case joins into the same name, and join_into refuses a file that already
        // exists.
        fs::remove(document);
        fs::remove(adjoined);
    }
}

// A small ICC profile: a header and an empty tag table.
std::string icc_profile() {
    // 128 bytes of header and a tag count of four bytes, which stays zero: 132 in total.
    std::string profile(132, '\0');
    // ICC numbers are big-endian, so the profile size in bytes 0 to 3 has its lowest byte last. It
    // must agree with the length of the string.
    profile[3] = static_cast<char>(132);
    profile.replace(4, 4, "none");
    // Version 2.1: the major number in byte 8, the minor one in the upper half of byte 9.
    profile[8] = 2;
    profile[9] = 0x10;
    // Three fields of four characters in one go: device class "mntr", colour space "RGB " and
    // connection space "XYZ ". The blanks are part of the fields.
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    return profile;
}

// An EXIF block: a camera make and an EXIF directory with an exposure time.
std::string exif_block() {
    // The length is given because the literal contains zero bytes. It is a little-endian TIFF
    // header whose first directory starts at byte 8, right after it.
    std::string tiff("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, to match the "II" of the header. put32 builds on it and writes
    // the low half first.
    auto put16 = [&](unsigned v) {
        tiff += static_cast<char>(v & 0xff);
        tiff += static_cast<char>(v >> 8);
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    // The offsets below follow from the layout: header 8, entry count 2, two entries of 12 and a
    // next-directory field of 4 put the first free byte at 38. The make takes 8 bytes there, so
    // the second directory starts at 46. Its 2 + 12 + 4 bytes end at 64, where the rational lies.
    // Adding an entry shifts all of these numbers.
    put16(2);
    put16(271), put16(2), put32(8), put32(38);   // Make, 8 characters at 38
    put16(34665), put16(4), put32(1), put32(46); // EXIF directory at 46
    put32(0);
    // Seven letters and the closing zero, which TIFF counts as part of the text. That makes the 8
    // characters the entry announces; more than 4 bytes cannot stand in the entry itself, so it
    // holds an offset.
    tiff += std::string("TestCam", 8);
    put16(1);
    put16(33434), put16(5), put32(1), put32(64); // ExposureTime, a rational at 64
    put32(0);
    // Numerator and denominator: an exposure of 1/125 second.
    put32(1), put32(125);
    // The prefix is put on last because offsets count from the "II" and not from the start of the
    // block.
    return std::string("Exif\0\0", 6) + tiff;
}

bool set_profile(Image* image, const char* name, const std::string& bytes) {
    // The length set here is also the number of bytes SetStringInfoDatum copies, so it has to be
    // the size of `bytes`.
    StringInfo* profile = AcquireStringInfo(bytes.size());
    SetStringInfoDatum(profile, reinterpret_cast<const unsigned char*>(bytes.data()));
    const bool ok = SetImageProfile(image, name, profile) != MagickFalse;
    // Released whether or not the profile was set, as this function made it and keeps ownership.
    DestroyStringInfo(profile);
    return ok;
}

const std::string xmp_packet =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>"
    "<?xpacket end=\"w\"?>";

// A JPEG with an ICC profile, an EXIF block, an XMP packet, IPTC data and a comment.
bool make_jpeg_with_metadata(const fs::path& file) {
    return testing::make_changed_jpeg(file, 80, 60, 7, [](Image* image) {
        // Two data sets of record 2, each with marker, record, number, a two-byte big-endian
        // length and the value. Number 0 with 2 bytes takes 7 bytes and number 120 with "Hello"
        // takes 10, hence the length 17, which also keeps the zero bytes.
        const std::string iptc("\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x78\x00\x05Hello", 17);
        // Stops at the first part that cannot be set and then returns false, so a picture lacking
        // one of them does not pass as complete.
        return set_profile(image, "icc", icc_profile()) &&
               set_profile(image, "exif", exif_block()) && set_profile(image, "xmp", xmp_packet) &&
               set_profile(image, "iptc", iptc) &&
               SetImageProperty(image, "comment", "a page comment") != MagickFalse;
    });
}

TEST_F(DocumentJoin, TiffPageProfilesAndTextAreCarriedWhole) {
    const fs::path rich = dir / "rich.jpg";
    ASSERT_TRUE(make_jpeg_with_metadata(rich));
    std::vector<fs::path> sources = pictures(1);
    // The rich picture becomes page 0 and a plain one follows it. That order lets the test see
    // whether a profile or text of one page carries over to the next.
    sources.insert(sources.begin(), rich);
    const std::vector<std::string> pages =
        page_files(sources, {"-compress", "Zip", "-density", "150x150"}, ".tif");
    const fs::path document = dir / "document.tif";
    const Joined joined = join_tiff(pages, document);
    ASSERT_TRUE(joined.ok) << joined.message;

    // What the library writes for such a picture: the profiles, the packet, the IPTC data in
    // both its forms and the comment; no EXIF directory.
    const fs::path page = pages[0];
    // These checks are fatal because they set up the comparison below: if the page file lacked a
    // tag, two empty strings would compare equal and prove nothing.
    ASSERT_EQ(counted_tag(page, TIFFTAG_ICCPROFILE), icc_profile());
    ASSERT_EQ(counted_tag(page, TIFFTAG_XMLPACKET), xmp_packet);
    ASSERT_FALSE(counted_tag(page, TIFFTAG_PHOTOSHOP).empty());
    ASSERT_FALSE(counted_tag(page, TIFFTAG_RICHTIFFIPTC).empty());
    ASSERT_EQ(text_tag(page, TIFFTAG_IMAGEDESCRIPTION), "a page comment");
    EXPECT_FALSE(has_tag(page, TIFFTAG_EXIFIFD));

    for (const uint32_t tag :
         {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET, TIFFTAG_PHOTOSHOP, TIFFTAG_RICHTIFFIPTC}) {
        SCOPED_TRACE("tag " + std::to_string(tag));
        EXPECT_EQ(counted_tag(document, tag, 0), counted_tag(page, tag));
        // counted_tag gives an empty string for an absent tag, so this says that the plain page
        // has none of the four.
        EXPECT_EQ(counted_tag(document, tag, 1), "");
    }
    EXPECT_EQ(text_tag(document, TIFFTAG_IMAGEDESCRIPTION, 0), "a page comment");
    EXPECT_EQ(text_tag(document, TIFFTAG_IMAGEDESCRIPTION, 1), "");
    const std::vector<TagLines> tags = tag_lines(document, page_tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], tag_lines(pages[0], page_tags).at(0));
    EXPECT_EQ(tags[1], tag_lines(pages[1], page_tags).at(0));
}

TEST_F(DocumentJoin, EveryImageOfATiffPageFileBecomesAPage) {
    const std::vector<fs::path> sources = pictures(3);
    const fs::path two = dir / "two.tif";
    // The first two pictures in one file, with -adjoin asking for a single file with several
    // images.
    ASSERT_TRUE(convert(
        {sources[0].string(), sources[1].string(), "-compress", "LZW", "-adjoin", two.string()}));
    const std::vector<std::string> single = page_files({sources[2]}, {"-compress", "LZW"}, ".tif");
    const fs::path document = dir / "document.tif";
    // The file with one image is listed first, so the order of the result differs from that of the
    // pictures: a join that sorted or went by picture order would show.
    const Joined joined = join_tiff({single[0], two.string()}, document);
    ASSERT_TRUE(joined.ok) << joined.message;

    const std::vector<Page> written = pages_of(document);
    ASSERT_EQ(written.size(), 3u);
    // Third picture, then first and second: 90 from the single file, 120 and 64 from the two
    // images of the other.
    const std::vector<uint32_t> widths{90, 120, 64};
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].width, widths[i]);
        EXPECT_EQ(written[i].number, i);
        // The count is that of images, 3, and not that of listed files, 2.
        EXPECT_EQ(written[i].count, 3);
        EXPECT_EQ(written[i].subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
    }
    EXPECT_EQ(page_signature(document, 0), pixel_signature(single[0]));
    EXPECT_EQ(page_signature(document, 1), page_signature(two, 0));
    EXPECT_EQ(page_signature(document, 2), page_signature(two, 1));
}

TEST_F(DocumentJoin, TiffIsWrittenAsBigTiffWhenThePagesPassTheThreshold) {
    const std::vector<std::string> pages =
        page_files(pictures(3), {"-compress", "JPEG", "-density", "150x150"}, ".tif");
    // A threshold and the kind of file it must lead to: the version byte in the header and the
    // format name the image library reports on reading it back.
    struct Case {
        const char* label;
        std::uint64_t threshold;
        char version; // 42 classic, 43 BigTIFF
        const char* reader;
    };
    // The first case takes the threshold from default-constructed options, so it follows the
    // default wherever that is set. With 0 the page data exceeds the threshold, so BigTIFF can be
    // tested without gigabytes of pages.
    const Case cases[] = {
        {"default threshold", TiffJoinOptions{}.bigtiff_above, 42, "TIFF"},
        {"pages above the threshold", 0, 43, "TIFF64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path document = dir / "document.tif";
        TiffJoinOptions options;
        options.bigtiff_above = c.threshold;
        const Joined joined = join_tiff(pages, document, options);
        ASSERT_TRUE(joined.ok) << joined.message;
        // The version is a 16-bit little-endian number after the byte order mark, hence the zero
        // after 42 or 43. It is appended as a character because a literal would end the text
        // there.
        EXPECT_EQ(read_file(document).substr(0, 4), std::string("II") + c.version + '\0');
        EXPECT_EQ(run("tiffinfo '" + document.string() + "' >/dev/null 2>&1"), 0);
        const auto facts = read_back(document);
        EXPECT_EQ(facts.format, c.reader);
        EXPECT_EQ(facts.images, pages.size());
        const std::vector<Page> written = pages_of(document);
        ASSERT_EQ(written.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The choice of format concerns the container alone: image data, page numbers and
            // pixels have to be the same in both cases.
            EXPECT_TRUE(written[i].data == pages_of(pages[i]).at(0).data);
            EXPECT_EQ(written[i].number, i);
            EXPECT_EQ(page_signature(document, i), pixel_signature(pages[i]));
        }
        fs::remove(document);
    }
}

// Writes a small grey TIFF with the TIFF library alone, so that the image library's TIFF coder
// (which replaces the TIFF library's process-wide message handlers) is never loaded.
bool write_plain_tiff(const fs::path& file, uint16_t compression = COMPRESSION_NONE) {
    // Opened for writing in the classic format. The image is 16 by 8 pixels of one byte, so 128
    // bytes uncompressed.
    const TiffHandle tiff(TIFFOpen(file.c_str(), "w"));
    if (!tiff) {
        return false;
    }
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t{16});
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t{8});
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // As many rows as the image has, which puts the whole image in one strip.
    // set_first_strip_length depends on this: with several strips the directory entry would hold
    // an offset to the byte counts instead of the count itself.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t{8});
    std::array<unsigned char, 16> row{};
    for (uint32_t y = 0; y < 8; ++y) {
        // A different grey in each row, from 0 up to 7 * 30 = 210, which still fits in a byte.
        row.fill(static_cast<unsigned char>(y * 30));
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) != 1) {
            return false;
        }
    }
    // The directory is written when the handle closes on leaving this function, so the file is
    // complete once the caller has the result.
    return true;
}

// Counts the reports that reach the TIFF library's process-wide error and warning handlers
// while it lives, in place of the handlers it found, which it puts back.
class GlobalReports {
public:
    // The TIFF library calls the plain handlers and the extended ones side by side. The plain ones
    // are set to null so that they print nothing, and the extended ones are replaced by the
    // counter. Each setter returns the handler it replaces, which is what the members keep.
    GlobalReports()
        : error_(TIFFSetErrorHandler(nullptr)), warning_(TIFFSetWarningHandler(nullptr)),
          error_ext_(TIFFSetErrorHandlerExt(count_report)),
          warning_ext_(TIFFSetWarningHandlerExt(count_report)) {
        // The counter is static and outlives the object, so an earlier use could have left a
        // number in it.
        reset();
    }
    // A copy would put the saved handlers back when it goes, while the first object still counts.
    GlobalReports(const GlobalReports&) = delete;
    GlobalReports& operator=(const GlobalReports&) = delete;
    ~GlobalReports() {
        // Puts back all four handlers, even on a failed assertion, since a later test in the same
        // process would otherwise run with the counter in place.
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
        TIFFSetErrorHandlerExt(error_ext_);
        TIFFSetWarningHandlerExt(warning_ext_);
    }

    int count() const { return reports(); }
    void reset() const { reports() = 0; }

private:
    // Static because the library calls a plain function and hands it no object. Two GlobalReports
    // alive at once would therefore share one count.
    static int& reports() {
        static int count = 0;
        return count;
    }
    static void count_report(thandle_t, const char*, const char*, va_list) { ++reports(); }

    TIFFErrorHandler error_;
    TIFFErrorHandler warning_;
    TIFFErrorHandlerExt error_ext_;
    TIFFErrorHandlerExt warning_ext_;
};

// Sets the byte count of the first strip of a classic little-endian TIFF file.
void set_first_strip_length(const fs::path& file, std::uint32_t length) {
    // The whole file is changed in memory and written back. Its length stays the same, so no other
    // offset in it moves.
    std::string bytes = read_file(file);
    // Reads a little-endian number of `size` bytes. The cast to unsigned char keeps bytes above
    // 0x7f from being sign-extended, and at() throws on a place outside the file.
    auto at = [&](std::size_t offset, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(offset + i)))
                     << (8 * i);
        }
        return value;
    };
    // In a classic header the offset of the first directory stands at byte 4, after the byte order
    // and the version.
    const std::uint32_t directory = at(4, 4);
    for (std::uint32_t entry = 0; entry < at(directory, 2); ++entry) {
        // A directory is a two-byte entry count followed by entries of 12 bytes: tag 2, type 2,
        // value count 4, value 4. Entry 0 starts at directory + 2 and entry 1 at directory + 14.
        const std::size_t place = directory + 2 + 12 * entry;
        if (at(place, 2) == TIFFTAG_STRIPBYTECOUNTS) {
            // The library may store the count as a short or a long. In a short, 100000 keeps its
            // low 16 bits, 34464, which is still far more than this small file holds, so the strip
            // runs past the end either way.
            const int size = at(place + 2, 2) == TIFF_SHORT ? 2 : 4;
            for (int i = 0; i < size; ++i) {
                bytes[place + 8 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
            }
        }
    }
    write_file(file, bytes);
}

TEST_F(DocumentJoin, TiffFailuresGiveAOneLineReasonAndPrintNothing) {
    const fs::path good = dir / "good.tif";
    ASSERT_TRUE(write_plain_tiff(good));
    const fs::path garbage = dir / "garbage.tif";
    write_file(garbage, "this is not a picture at all");
    const fs::path cut = dir / "cut.tif";
    // The image data alone takes 128 bytes, so a cut at 100 leaves the header with an offset that
    // points beyond the end of the file.
    write_file(cut, read_file(good).substr(0, 100)); // the directory lies after the image data
    // The library itself mends the byte count of an uncompressed strip that runs past the end.
    const fs::path past_end = dir / "past-end.tif";
    ASSERT_TRUE(write_plain_tiff(past_end, COMPRESSION_LZW));
    set_first_strip_length(past_end, 100000);

    // The process-wide handlers print to the standard error, or are the image library's once
    // its TIFF coder has run, which then fails on a record it has since released: the join must
    // never reach them. A handler that counts takes their place while the join runs.
    const GlobalReports reports;
    { const TiffHandle unused(TIFFOpen(garbage.c_str(), "r")); }
    // Opening garbage directly must reach the counter. Without this proof the zero counts below
    // would also come out if the counter had never been installed.
    ASSERT_GT(reports.count(), 0) << "the counting handler is not in place";
    // Clears what the trial open reported, so that from here on a count above 0 comes from a join.
    reports.reset();

    struct Case {
        const char* label;
        fs::path bad;
        const char* reason; // a part of the message
    };
    const Case cases[] = {
        {"missing page file", dir / "missing.tif", "No such file"},
        {"not a TIFF file", garbage, "Not a TIFF"},
        {"directory cut off", cut, "directory"},
        {"image data past the end", past_end, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path document = dir / "document.tif";
        ::testing::internal::CaptureStderr();
        // The readable file comes first, so the join meets the bad one as its second page file,
        // and the message has to name that one.
        const Joined joined = join_tiff({good.string(), c.bad.string()}, document);
        // Catches what is written to the standard error directly, past the handlers that the count
        // in the next line watches.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reports.count(), 0);
        EXPECT_FALSE(joined.ok);
        EXPECT_NE(joined.message.find(c.reason), std::string::npos) << joined.message;
        EXPECT_NE(joined.message.find(c.bad.string()), std::string::npos) << joined.message;
        EXPECT_EQ(joined.message.find('\n'), std::string::npos) << joined.message;
        fs::remove(document);
    }

    // A document file that already holds something is not written into.
    const fs::path used = dir / "used.tif";
    write_file(used, "old");
    UniqueFd fd(::open(used.c_str(), O_RDWR | O_CLOEXEC));
    // Called directly because join_into makes new files and could not offer one with content. The
    // descriptor is opened without O_TRUNC for the same reason.
    const Result<> joined = join_tiff_pages({good.string()}, fd.get());
    ASSERT_FALSE(joined);
    EXPECT_NE(joined.error().message, "");
    EXPECT_EQ(read_file(used), "old");
}

TEST_F(DocumentJoin, TiffOfMoreThanItsPageLimitIsRefused) {
    const fs::path two = dir / "two.tif";
    {
        // The handle lives in a block of its own, so the file is closed and complete before the
        // join reads it.
        const TiffHandle out(TIFFOpen(two.c_str(), "w"));
        ASSERT_TRUE(out);
        for (int image = 0; image < 2; ++image) {
            TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, uint32_t{16});
            TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, uint32_t{8});
            TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, uint32_t{8});
            std::array<unsigned char, 128> strip{};
            // Strip numbers start at 0 again in each directory. 128 is the size of the whole
            // image, 16 by 8 pixels of one byte.
            ASSERT_EQ(TIFFWriteEncodedStrip(out.get(), 0, strip.data(), 128), 128);
            // Ends the current image and begins an empty one, which is why the loop sets the tags
            // again for the second image.
            ASSERT_EQ(TIFFWriteDirectory(out.get()), 1);
        }
    }
    // Each listed page file holds two pages: one more page than a document can number.
    const std::vector<std::string> pages((tiff_page_limit + 1) / 2, two.string());
    const fs::path document = dir / "document.tif";
    const Joined joined = join_tiff(pages, document);
    EXPECT_FALSE(joined.ok);
    EXPECT_NE(joined.message.find(std::to_string(tiff_page_limit)), std::string::npos)
        << joined.message;
    // The refusal must come before anything is written: the file that join_into created is still
    // empty.
    EXPECT_EQ(fs::file_size(document), 0u);
}

// --- DCX ---

std::uint32_t table_entry(const std::string& bytes, std::size_t index) {
    // Entry `index` stands at byte 4 + 4 * index, after the magic number: entry 0 in bytes 4 to 7,
    // entry 1 in bytes 8 to 11. The bytes are little-endian.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(4 + 4 * index + i)))
                 << (8 * i);
    }
    return value;
}

TEST_F(DocumentJoin, DcxIsTheLibrarysOwnMultiPageFileOfThePictures) {
    const std::vector<fs::path> sources = pictures(3);
    // No options, so the page files are what the library writes by default. The comparison with
    // its own joint file at the end depends on both being made with the same settings.
    const std::vector<std::string> pages = page_files(sources, {}, ".dcx");
    const fs::path document = dir / "document.dcx";
    const Joined joined = join_dcx(pages, document);
    ASSERT_TRUE(joined.ok) << joined.message;
    const std::string bytes = read_file(document);

    // Magic number, then 1024 offsets: one per page, zero after the last; the pages follow the
    // table, each as its page file holds it after its own table.
    ASSERT_GE(bytes.size(), 4100u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xb1\x68\xde\x3a", 4));
    // 4 bytes of magic number and 1024 entries of 4 bytes: 4 + 4096 = 4100, the first byte after
    // the table.
    std::size_t expected_offset = 4100;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string page = read_file(pages[i]);
        // Checks the form of the page file first: one page right after the table and then the end
        // of the list. What follows byte 4100 is then that page alone.
        ASSERT_EQ(table_entry(page, 0), 4100u);
        ASSERT_EQ(table_entry(page, 1), 0u);
        EXPECT_EQ(table_entry(bytes, i), expected_offset);
        EXPECT_EQ(bytes.substr(expected_offset, page.size() - 4100), page.substr(4100));
        // A page file of 5100 bytes would add 1000 bytes, so the page after it would start 1000
        // further on. After the last page the sum is the size of the document.
        expected_offset += page.size() - 4100;
        EXPECT_EQ(page_signature(document, i), pixel_signature(pages[i]));
    }
    EXPECT_EQ(bytes.size(), expected_offset);
    for (std::size_t i = pages.size(); i < 1024; ++i) {
        ASSERT_EQ(table_entry(bytes, i), 0u) << "entry " << i;
    }
    EXPECT_EQ(read_back(document).images, pages.size());

    // The library writes exactly this file for the pictures together.
    const fs::path together = dir / "together.dcx";
    ASSERT_TRUE(convert(
        {sources[0].string(), sources[1].string(), sources[2].string(), together.string()}));
    EXPECT_TRUE(read_file(together) == bytes) << "differs from the library's own DCX file";
}

TEST_F(DocumentJoin, DcxHoldsAtMostItsPageLimit) {
    const fs::path small = dir / "small.jpg";
    ASSERT_TRUE(make_jpeg(small, 8, 8));
    const std::vector<std::string> page = page_files({small}, {}, ".dcx");
    // What one page adds to a document, without the table that its page file carries.
    const std::uint64_t page_bytes = fs::file_size(page[0]) - 4100;

    const fs::path full = dir / "full.dcx";
    // The same page file listed again and again: repeated names are joined as separate pages, and
    // the expected offsets are plain multiples of one page's size.
    const Joined joined = join_dcx(std::vector<std::string>(dcx_page_limit, page[0]), full);
    ASSERT_TRUE(joined.ok) << joined.message;
    const std::string bytes = read_file(full);
    EXPECT_EQ(bytes.size(), 4100 + dcx_page_limit * page_bytes);
    EXPECT_EQ(table_entry(bytes, dcx_page_limit - 1), 4100 + (dcx_page_limit - 1) * page_bytes);
    // The entry after the last page must still lie in the table and be zero, since a zero marks
    // the end of the list. This is what sets the limit below the number of entries.
    EXPECT_EQ(table_entry(bytes, dcx_page_limit), 0u);

    const fs::path over = dir / "over.dcx";
    // One page more than the limit, with the refusal expected to name the limit and to leave the
    // new file empty.
    const Joined refused = join_dcx(std::vector<std::string>(dcx_page_limit + 1, page[0]), over);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find(std::to_string(dcx_page_limit)), std::string::npos)
        << refused.message;
    EXPECT_EQ(fs::file_size(over), 0u);
}

TEST_F(DocumentJoin, DcxFailuresGiveAOneLineReason) {
    const std::vector<std::string> good = page_files(pictures(1), {}, ".dcx");
    const std::string good_bytes = read_file(good[0]);
    // A sound picture in another format, so the failure has to come from the missing DCX magic
    // number and not from a file that cannot be read.
    const fs::path tiff = dir / "page.tif";
    ASSERT_TRUE(write_plain_tiff(tiff));
    const fs::path beyond = dir / "beyond.dcx";
    std::string damaged = good_bytes;
    // Byte 6 is the third byte of entry 0 and weighs 65536: the offset 4100 becomes 4100 + 16 *
    // 65536 = 1052676, beyond this small file.
    damaged[6] = '\x10'; // the first page's offset now lies past the end
    write_file(beyond, damaged);
    const fs::path endless = dir / "endless.dcx";
    std::string no_end = good_bytes.substr(0, 4);
    for (unsigned i = 1; i <= 1024; ++i) { // 1024 pages, one byte each, and no zero entry
        // Offsets run from 4101 to 5124, so the two low bytes are enough and the upper two are
        // written as zeros. No entry as a whole is zero, which is what leaves the table without an
        // end.
        const unsigned offset = 4100 + i;
        no_end += std::string{static_cast<char>(offset & 0xff), static_cast<char>(offset >> 8),
                              '\0', '\0'};
    }
    write_file(endless, no_end + good_bytes.substr(4100));

    struct Case {
        const char* label;
        fs::path bad;
        const char* reason;
    };
    const Case cases[] = {
        {"missing page file", dir / "missing.dcx", "No such file"},
        {"not a DCX file", tiff, "not a DCX file"},
        {"page past the end", beyond, "damaged"},
        {"table without end", endless, "no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path document = dir / "document.dcx";
        const Joined joined = join_dcx({good[0], c.bad.string()}, document);
        EXPECT_FALSE(joined.ok);
        EXPECT_NE(joined.message.find(c.reason), std::string::npos) << joined.message;
        EXPECT_NE(joined.message.find(c.bad.string()), std::string::npos) << joined.message;
        EXPECT_EQ(joined.message.find('\n'), std::string::npos) << joined.message;
        fs::remove(document);
    }

    const fs::path used = dir / "used.dcx";
    write_file(used, "old");
    UniqueFd fd(::open(used.c_str(), O_RDWR | O_CLOEXEC));
    const Result<> joined = join_dcx_pages(good, fd.get());
    ASSERT_FALSE(joined);
    EXPECT_NE(joined.error().message, "");
    EXPECT_EQ(read_file(used), "old");
}

// --- PDF ---

// Joins `pages` into `document` with the title "Album", page file by page file.
Joined join_pdf(const std::vector<std::string>& pages, const fs::path& document) {
    Joined joined;
    // Declared before the join, so it is destroyed after it and the join does not outlive the
    // stream it was given. Closing on return also flushes the document before a test reads it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(document.c_str(), "wb"),
                                                        std::fclose);
    EXPECT_TRUE(out);
    const Result<std::unique_ptr<PdfJoin>> join = PdfJoin::open(out.get());
    if (!join) {
        joined.message = join.error().message;
        return joined;
    }
    // Opening succeeded. Setting this lets the loop start, and lets an empty list go straight on
    // to finish.
    joined.ok = true;
    // Stops at the first page file that is refused, so `joined` keeps that reason and finish is
    // not called on a broken document.
    for (std::size_t i = 0; joined.ok && i < pages.size(); ++i) {
        joined.take((*join)->add(pages[i]));
    }
    if (joined.ok) {
        joined.take((*join)->finish("Album"));
    }
    return joined;
}

// A page as text in which every reference is replaced by the text of what it refers to and every
// stream by its dictionary (without its length) and its data as stored, so that a page and its
// copy in another file give the same text whatever their objects' numbers.
std::string page_text(QPDFObjectHandle object) {
    if (object.isStream()) {
        // The data as stored, with its filters still applied. Two streams that decode to the same
        // content but were compressed differently give different texts.
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        // A copy, because removing a key from the stream's own dictionary would change the open
        // document. Copying the top level is enough, as a top-level key is what goes.
        QPDFObjectHandle dictionary = object.getDict().shallowCopy();
        dictionary.removeKey("/Length");
        return page_text(dictionary) + " stream " +
               std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    if (object.isArray()) {
        std::string text = "[";
        for (QPDFObjectHandle& item : object.getArrayAsVector()) {
            text += " " + page_text(item);
        }
        return text + " ]";
    }
    if (object.isDictionary()) {
        std::string text = "<<";
        for (const std::string& key : object.getKeys()) {
            // /Parent leads back to the page tree, whose list of pages contains this page, so
            // following it would never end. It also differs between a page file and a document.
            if (key != "/Parent") {
                text += " " + key + " " + page_text(object.getKey(key));
            }
        }
        return text + " >>";
    }
    // Numbers, names, strings and null end the recursion. The resolved form writes the value
    // itself where an object is a reference.
    return object.unparseResolved();
}

// What a PDF file holds, as the qpdf library reads it.
struct PdfFacts {
    std::vector<std::string> pages; // page_text of each page
    std::string version;
    std::string catalog_version; // the catalog's /Version, if any
    std::string title;
    std::string producer;
};

PdfFacts pdf_facts(const fs::path& file) {
    PdfFacts facts;
    QPDF pdf;
    // Keeps the library from printing warnings during the test. A file it cannot read at all still
    // makes processFile throw, which fails the test.
    pdf.setSuppressWarnings(true);
    pdf.processFile(file.c_str());
    for (const QPDFObjectHandle& page : pdf.getAllPages()) {
        facts.pages.push_back(page_text(page));
    }
    facts.version = pdf.getPDFVersion();
    // A missing key comes back as a null object, so the type test covers absence too. The name
    // keeps its slash, as in "/1.6".
    if (pdf.getRoot().getKey("/Version").isName()) {
        facts.catalog_version = pdf.getRoot().getKey("/Version").getName();
    }
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        if (info.getKey("/Title").isString()) {
            facts.title = info.getKey("/Title").getUTF8Value();
        }
        if (info.getKey("/Producer").isString()) {
            facts.producer = info.getKey("/Producer").getUTF8Value();
        }
    }
    return facts;
}

// True when qpdf finds no error and has no warning about the file.
bool pdf_checks_clean(const fs::path& file) {
    // qpdf exits with a code other than 0 for warnings as well as for errors, and the shell does
    // so when the tool is missing; each of these gives false.
    return run("qpdf --check '" + file.string() + "' >/dev/null 2>&1") == 0;
}

TEST_F(DocumentJoin, PdfPagesAreTheirPageFilesPagesWithTheirStreamsAsStored) {
    const struct {
        const char* label;
        std::vector<std::string> options;
    } cases[] = {
        {"run-length", {"-compress", "RLE"}},
        {"zip", {"-compress", "Zip"}},
        {"jpeg", {"-compress", "JPEG"}},
        {"none", {"-compress", "None"}},
    };
    const std::vector<fs::path> sources = pictures(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> pages = page_files(sources, c.options, ".pdf");
        const fs::path document = dir / (std::string(c.label) + ".pdf");
        const Joined joined = join_pdf(pages, document);
        ASSERT_TRUE(joined.ok) << joined.message;
        EXPECT_TRUE(pdf_checks_clean(document));

        const PdfFacts facts = pdf_facts(document);
        ASSERT_EQ(facts.pages.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const PdfFacts page = pdf_facts(pages[i]);
            ASSERT_EQ(page.pages.size(), 1u);
            // The texts contain whole image streams, so they are compared inside EXPECT_TRUE to
            // keep them out of the failure message.
            EXPECT_TRUE(facts.pages[i] == page.pages[0]) << "page " << i + 1 << " differs";
        }
        const PdfFacts first = pdf_facts(pages[0]);
        EXPECT_EQ(facts.version, first.version);
        // These page files come from one writer and share a version, so the header is enough and
        // the catalog needs no /Version of its own.
        EXPECT_EQ(facts.catalog_version, "");
        EXPECT_EQ(facts.title, "Album");
        EXPECT_EQ(facts.producer, first.producer) << "the first page file's information is kept";
        EXPECT_FALSE(first.producer.empty());
    }
}

// A page file that takes its page size from its page tree and needs a later version.
void write_inheriting_page_file(const fs::path& file) {
    QPDF made;
    made.emptyPDF();
    // The page has no /MediaBox on purpose, while /Rotate stands on the page itself. The document
    // must end up with both on the copied page.
    QPDFObjectHandle page = made.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /Resources << >> /Rotate 90 >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&made, "0 0 m 200 100 l S\n"));
    // false adds the page at the end of the tree and not in front.
    QPDFPageDocumentHelper(made).addPage(QPDFPageObjectHelper(page), false);
    // Placed on the root of the page tree, from which pages inherit it. A copy of the page
    // dictionary alone would lose the page size.
    made.getRoot().getKey("/Pages").replaceKey("/MediaBox",
                                               QPDFObjectHandle::parse("[ 0 0 200 100 ]"));
    QPDFWriter writer(made, file.c_str());
    writer.setMinimumPDFVersion("1.6");
    writer.write();
}

TEST_F(DocumentJoin, PdfPagesTakeWhatTheirPageTreeGaveThemAndTheLatestVersionIsDeclared) {
    const std::vector<std::string> pages = page_files(pictures(1), {}, ".pdf");
    const fs::path inheriting = dir / "inheriting.pdf";
    write_inheriting_page_file(inheriting);
    const fs::path document = dir / "document.pdf";

    const Joined joined = join_pdf({pages[0], inheriting.string()}, document);
    ASSERT_TRUE(joined.ok) << joined.message;
    EXPECT_TRUE(pdf_checks_clean(document));
    QPDF pdf;
    pdf.processFile(document.c_str());
    ASSERT_EQ(pdf.getAllPages().size(), 2u);
    QPDFObjectHandle second = pdf.getAllPages()[1];
    // getKey looks in the page's own dictionary and not up the tree, so this shows that the
    // inherited size was written onto the page.
    EXPECT_EQ(second.getKey("/MediaBox").unparseResolved(), "[ 0 0 200 100 ]");
    EXPECT_EQ(second.getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(pdf.getPDFVersion(), pdf_facts(pages[0]).version) << "the first page file's";
    // The header keeps the version of the first page file, and the catalog's /Version raises it to
    // the later one that the second page file needs.
    EXPECT_EQ(pdf_facts(document).catalog_version, "/1.6");
}

TEST_F(DocumentJoin, PdfPageFileThatCannotBeReadBreaksTheDocument) {
    const std::vector<std::string> good = page_files(pictures(1), {}, ".pdf");
    const fs::path text = dir / "text.pdf";
    write_file(text, "no PDF here");
    const fs::path cut = dir / "cut.pdf";
    const std::string whole = read_file(good[0]);
    // Half of the file loses the cross-reference table and trailer that a PDF has at its end, so a
    // reader has to rebuild them from the objects that are left, or give up.
    write_file(cut, whole.substr(0, whole.size() / 2));
    const fs::path missing = dir / "missing.pdf";
    for (const fs::path& bad : {text, missing}) {
        SCOPED_TRACE(bad.filename().string());
        // Here the steps are taken one by one and not through join_pdf, which stops at the first
        // failure and so could not try another page afterwards.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
            std::fopen((dir / "document.pdf").c_str(), "wb"), std::fclose);
        const Result<std::unique_ptr<PdfJoin>> join = PdfJoin::open(out.get());
        ASSERT_TRUE(join) << join.error().message;
        const Result<> first = (*join)->add(good[0]);
        ASSERT_TRUE(first) << first.error().message;
        const Result<> refused = (*join)->add(bad.string());
        ASSERT_FALSE(refused);
        EXPECT_FALSE(refused.error().message.empty());
        // The same file was accepted a moment ago, so this refusal comes from the state the failed
        // add left behind.
        const Result<> after = (*join)->add(good[0]);
        ASSERT_FALSE(after) << "nothing is added after a failure";
        EXPECT_FALSE(after.error().message.empty());
    }
    // A page file whose end is cut off is read as far as it goes, as PDF readers do, or refused:
    // either way the document stays sound.
    const Joined joined = join_pdf({good[0], cut.string()}, dir / "with-cut.pdf");
    // A refusal is an accepted outcome and asks for nothing more; the document is checked when the
    // join reports success.
    if (joined.ok) {
        EXPECT_TRUE(pdf_checks_clean(dir / "with-cut.pdf"));
    }
}

} // namespace
} // namespace pixavo
