// Conversions of single files: what is logged, written, moved and deleted, for good and bad
// inputs, from the settings and from the command line.
#include "child_process.h"
#include "conversion_fixture.h"
#include "deep_folders.h"
#include "output_formats.h"
#include "path_rules.h"
#include "placing/temporary_files.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::convert_listed;
using testing::make_picture;
using testing::read_back;
using testing::read_file;
using testing::write_file;

// Each test fills `settings`, makes a source picture, builds a context for one output format and
// runs `convert_listed` or `convert_by_extension`. It then looks at what the run left: the log
// text, the names in the output folder, and the source or its moved copy. Tests that loop over
// cases share one fixture, so every round empties `job.log` and builds a new context before it
// converts.
class Conversion : public ConversionFixture {};

TEST_F(Conversion, ListedFileIsLoggedAsConverted) {
    const std::string source = sample("img1.jpg");
    auto ctx = context(format::png);
    convert_listed(ctx, source);
    EXPECT_EQ(log_text(), source + " converted\r\n");
    EXPECT_TRUE(read_back(out() / "img1.png").readable);
    EXPECT_EQ(names_in(out()), std::set<std::string>{"img1.png"}) << "no temporary file is left";
}

TEST_F(Conversion, ListedFileCreatesTheReproducedFolders) {
    fs::create_directories(src() / "2004");
    const std::string source = sample("2004/img1.jpg");
    // With both switches on, the source's place below the source folder is repeated below the
    // target. `src/2004/img1.jpg` becomes `out/2004/img1.gif`, and since the test makes no `2004`
    // in the output folder, the conversion has to.
    settings.reproduce_path = true;
    settings.reproduce_path_from_root = true;
    auto ctx = context(format::gif);
    convert_listed(ctx, source);
    EXPECT_EQ(read_back(out() / "2004" / "img1.gif").format, "GIF");
}

// Puts bytes that belong to no segment between the first two segments of a JPEG file. The decoder
// warns ("extraneous bytes before marker") and skips them.
void insert_extraneous_bytes(const fs::path& file) {
    std::string bytes = read_file(file);
    // Bytes 4 and 5 are read below, so the file must be longer than that. A failed ASSERT leaves
    // this helper but not the test that called it, which is why a caller may want its own check
    // that the file changed.
    ASSERT_GT(bytes.size(), 6u);
    ASSERT_EQ(bytes.substr(0, 3), "\xff\xd8\xff") << "starts with a segment";
    // The start marker takes bytes 0 and 1, the first segment's marker bytes 2 and 3, and its
    // big-endian length bytes 4 and 5. The length counts its own two bytes but not the marker, so
    // the next segment starts at 4 + length: bytes 00 10 give 16 and an insertion at 20. The casts
    // keep a byte of 0x80 or more from turning negative where char is signed.
    const std::size_t length =
        static_cast<unsigned char>(bytes[4]) * 256u + static_cast<unsigned char>(bytes[5]);
    // The explicit count of 4 matters because the first byte is a NUL; without it the string would
    // be built empty.
    bytes.insert(4 + length, std::string("\x00\x01\x02\x03", 4));
    write_file(file, bytes);
}

// Inputs that are not readable JPEG pictures.
struct BadInput {
    const char* label;
    std::function<void(const fs::path&)> make; // null: the file does not exist
};

TEST_F(Conversion, BadInputsAreLoggedAndTouchNothing) {
    const BadInput cases[] = {
        {"png named jpg", [](const fs::path& p) { make_picture(p, 20, 20, "PNG"); }},
        {"svg named jpg",
         [](const fs::path& p) {
             write_file(p, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10'/></svg>");
         }},
        {"bmp named jpg", [](const fs::path& p) { make_picture(p, 20, 20, "BMP"); }},
        {"empty file", [](const fs::path& p) { write_file(p, ""); }},
        {"truncated jpeg",
         [](const fs::path& p) {
             make_picture(p, 200, 150);
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
        {"truncated jpeg with extraneous bytes",
         [](const fs::path& p) {
             make_picture(p, 200, 150);
             // The bytes go in before the file is halved, so the decoder meets the harmless oddity
             // first and the missing data after it. A reader that forgives the warning must still
             // refuse the picture.
             insert_extraneous_bytes(p);
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
        {"a few hundred bytes declaring 30000x30000",
         [](const fs::path& p) {
             make_picture(p, 16, 16);
             // Just the declared size changes; the picture data stays that of a 16 by 16 image, so
             // the file is tiny while its header asks for 900 million pixels.
             testing::declare_jpeg_size(p, 30000, 30000);
         }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"missing file", nullptr},
    };
    // Move and delete are both on, so an input wrongly taken as converted would show up as a
    // source that is gone or a `moved` folder that exists.
    settings.move = true;
    settings.move_path = (dir / "moved").string();
    settings.delete_source = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path source = src() / "img1.jpg";
        // The previous case may have left a file or a folder under this name, and the missing-file
        // case needs the name to be free.
        fs::remove_all(source);
        if (c.make) {
            c.make(source);
        }
        // A folder has no content to read and a null `make` has made nothing, so both get an empty
        // string. The comparison at the end is guarded in the same way.
        const std::string before = c.make && fs::is_regular_file(source) ? read_file(source) : "";
        fs::resize_file(dir / "job.log", 0);

        auto ctx = context(format::png);
        convert_listed(ctx, source.string());

        const std::string log = log_text();
        const std::string first = "The file " + source.string() + " cannot be read by Pixavo\r\n";
        ASSERT_EQ(log.substr(0, first.size()), first) << log;
        const std::string second = log.substr(first.size());
        EXPECT_EQ(second.front(), '\t');
        EXPECT_GT(second.size(), 3u);
        // The first line end found must be the last two characters, which rules out a second
        // message line. Together with the tab in front and the length above 3, this means one line
        // with some text in it.
        EXPECT_EQ(second.find("\r\n"), second.size() - 2) << "exactly one message line: " << log;
        // Such a path names an open descriptor of the process and would not tell a reader of the
        // log which picture failed.
        EXPECT_EQ(second.find("/proc/self/fd"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_empty(out())) << "no output";
        EXPECT_FALSE(fs::exists(dir / "moved")) << "no move";
        if (c.make) {
            EXPECT_TRUE(fs::exists(source)) << "no delete";
            if (fs::is_regular_file(source)) {
                EXPECT_EQ(read_file(source), before);
            }
        }
    }
}

TEST_F(Conversion, MissingFileMessageNamesThePath) {
    auto ctx = context(format::png);
    const std::string source = (src() / "gone.jpg").string();
    convert_listed(ctx, source);
    // The whole log is compared, so the library's message must carry the same path that the caller
    // gave, and nothing may follow it.
    EXPECT_EQ(log_text(), "The file " + source +
                              " cannot be read by Pixavo\r\n\tunable to open image `" + source +
                              "': No such file or directory\r\n");
}

TEST_F(Conversion, SizeThatIsNotAGeometryFailsSilently) {
    const std::string source = sample("img1.jpg");
    settings.size = "big";
    settings.delete_source = true;
    auto ctx = context(format::png);
    convert_listed(ctx, source);
    // Unlike a size that parses but leaves no picture, which logs "Bad size argument", text that
    // is no geometry leaves the log empty. The source staying despite `delete_source` is what
    // shows that the conversion did not succeed.
    EXPECT_EQ(log_text(), "");
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(Conversion, JpegWithExtraneousBytesConvertsToItsPixels) {
    const std::string clean = sample("clean.jpg", 120, 90);
    const std::string junk = sample("junk.jpg", 120, 90);
    insert_extraneous_bytes(junk);
    // Confirms that the bytes really went in. Had the helper given up early, both files would hold
    // the same picture and the rest of the test would prove nothing.
    ASSERT_NE(read_file(clean), read_file(junk));
    settings.delete_source = true;
    auto ctx = context(format::png);
    convert_listed(ctx, clean);
    convert_listed(ctx, junk);
    EXPECT_EQ(log_text(), clean + " converted\r\n" + junk + " converted\r\n");
    const std::string pixels = testing::pixel_signature(out() / "clean.png");
    // Checked before the comparison, since two empty signatures would also be equal.
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(testing::pixel_signature(out() / "junk.png"), pixels);
    // A decoder warning still counts as success, so the delete that follows a conversion happens
    // here as well.
    EXPECT_FALSE(fs::exists(junk));
}

// A size that leaves no picture of at least 1 by 1: whatever the library would make of it (a 1 by
// 1 picture, a failed write), the conversion is refused before anything is written, moved or
// deleted.
TEST_F(Conversion, SizesThatGiveNoPictureAreRefusedAndKeepTheSource) {
    struct Case {
        std::string size;
        bool keep_proportions;
    };
    // About 1e300: far beyond any integer type, yet still a finite double, so it does not become
    // infinity when it is parsed as a number.
    const std::string huge(300, '9');
    // Each entry ends with a width or height that is zero or too large to use. 2147483653 is 2^31
    // + 5, which is how a cut to fewer bits can leave a harmless-looking 5. At 1%, 64x48 gives
    // 0.64 by 0.48, which rounds to 1 by 0.
    const Case cases[] = {
        {"0x0", true},          {"0x0", false},
        {huge + "x100", true},  {huge + "x100", false},
        {"100x" + huge, false}, {"0x100", false}, // "0x100!": no width at all
        {"0x100", true}, // the library keeps no proportions of a zero width
        {"100x0", true},        {"2147483653x5", false}, // the library would cut the width to 5
        {"1e19x1e19", false},   {"0.4x0.4", false},
        {"1%", true}, // 64x48 at 1% leaves a height of 0
    };
    settings.delete_source = true;
    settings.move = true;
    settings.move_path = (dir / "moved").string();
    const std::string source = sample("img1.jpg", 64, 48);
    const std::string content = read_file(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + (c.keep_proportions ? " keeping proportions" : " exactly"));
        settings.size = c.size;
        settings.keep_proportions = c.keep_proportions;
        fs::resize_file(dir / "job.log", 0);

        auto ctx = context(format::png);
        convert_listed(ctx, source);
        // The result is true although the picture was refused, as it is elsewhere for a failed
        // write. It does not tell whether an output exists; the log does.
        EXPECT_TRUE(convert_by_extension(ctx, source, (out() / "by-name.gif").string()));
        // One line from each of the two calls, so the listed and the command-line route are held
        // to the same refusal. The line names no file.
        EXPECT_EQ(log_text(), "Bad size argument\r\nBad size argument\r\n");
        EXPECT_TRUE(fs::is_empty(out())) << "no output";
        EXPECT_EQ(read_file(source), content) << "the source stays";
        EXPECT_FALSE(fs::exists(dir / "moved")) << "no move";
    }
}

TEST_F(Conversion, SizesThatGiveAPictureResizeIt) {
    struct Case {
        const char* size;
        bool keep_proportions;
        std::size_t width;
        std::size_t height;
    };
    // The source is 64x48, a 4:3 picture. Keeping proportions, 32x32 is a box that it fits as
    // 32x24, and `x24` gives the same from the height alone. 2% is 1.28 by 0.96 and rounds to 1x1,
    // just above the refused 1%. The `>` allows shrinking but no enlarging, so 100x100 leaves the
    // picture as it is.
    const Case cases[] = {
        {"16x8", false, 16, 8},     {"32x32", true, 32, 24}, {"x24", true, 32, 24},
        {"1x1", true, 1, 1},        {"2%", true, 1, 1},      {"1x100", false, 1, 100},
        {"100x100>", true, 64, 48},
    };
    const std::string source = sample("img1.jpg", 64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.keep_proportions ? " keeping proportions" : ""));
        settings.size = c.size;
        settings.keep_proportions = c.keep_proportions;
        fs::resize_file(dir / "job.log", 0);
        auto ctx = context(format::png);
        convert_listed(ctx, source);
        EXPECT_EQ(log_text(), source + " converted\r\n");
        // Every round writes the same name, so the size read here is this round's only because a
        // later output replaces an earlier one.
        const auto facts = read_back(out() / "img1.png");
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
    }
}

// Names that hold control characters, and the log line each shows them in.
TEST_F(Conversion, ControlCharactersInNamesAreShownEscaped) {
    struct Case {
        const char* label;
        std::string name;
        std::string shown; // the name as log lines show it
        std::function<void(const fs::path& source)> prepare;
        // Called after the conversion. It gets the real path and the escaped one, and returns the
        // beginning that the log must have.
        std::function<std::string(const std::string& source, const std::string& shown)> first_line;
    };
    settings.move_path = (dir / "moved").string();
    // Newline, tab and carriage return appear as a backslash and a letter, other control bytes as
    // `\x` and two hex digits, so 0x1b shows as `\x1b`. Written raw, the first name would break
    // its line and begin another that reads like an entry of its own.
    const Case cases[] = {
        {"converted", "a\nThe file x converted.jpg", "a\\nThe file x converted.jpg",
         [](const fs::path&) {},
         [](const std::string&, const std::string& shown) { return shown + " converted\r\n"; }},
        {"moved", "b\tc\x1b[31m.jpg", "b\\tc\\x1b[31m.jpg",
         [this](const fs::path&) { settings.move = true; },
         [this](const std::string&, const std::string& shown) {
             // The escapes put in backslashes but no slash, so the text after the last slash of
             // the shown path is still the shown file name.
             return "The file " + shown + " has been moved to " + settings.move_path + "/" +
                    shown.substr(shown.rfind('/') + 1) + "\r\n";
         }},
        {"unreadable", "d\re.jpg", "d\\re.jpg",
         [](const fs::path& source) { write_file(source, "not a picture"); },
         [](const std::string&, const std::string& shown) {
             return "The file " + shown + " cannot be read by Pixavo\r\n";
         }},
        {"unwritten", "f\x7f\x01.jpg", "f\\x7f\\x01.jpg",
         [this](const fs::path&) { fs::create_directory(out() / "f\x7f\x01.png"); },
         [this](const std::string&, const std::string& shown) {
             return "The file " + shown + " could not be written to " + out().string() +
                    "/f\\x7f\\x01.png\r\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The "moved" case switches this on through its `prepare`, and it must not carry over into
        // the cases after it.
        settings.move = false;
        fs::resize_file(dir / "job.log", 0);
        const std::string source = sample(c.name);
        // Runs after the picture is made, because the unreadable case overwrites it, and before
        // the conversion, because the moved case changes the settings.
        c.prepare(source);
        const std::string shown = src().string() + "/" + c.shown;

        auto ctx = context(format::png);
        convert_listed(ctx, source);
        const std::string log = log_text();
        const std::string first = c.first_line(source, shown);
        EXPECT_EQ(log.substr(0, first.size()), first) << log;
        // Only the line ends and the tab that opens a message line are control characters.
        std::size_t lines = 0;
        for (std::size_t at = 0; at < log.size(); ++at) {
            // As an unsigned value, a byte of a UTF-8 sequence is 0x80 or more and passes the
            // check below; as a signed char it could be negative and look like a control
            // character.
            const auto byte = static_cast<unsigned char>(log[at]);
            if (log[at] == '\r') {
                ASSERT_EQ(log[at + 1], '\n') << log;
                ++lines;
                // Skips the newline that belongs to this carriage return. A newline standing alone
                // therefore reaches the last branch and fails there, as 0x0a is below 0x20.
                ++at;
            } else if (log[at] == '\t') {
                EXPECT_TRUE(at > 0 && log[at - 1] == '\n') << log;
            } else {
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7f)
                    << "control byte " << int(byte) << ": " << log;
            }
        }
        // The plain case logs one line. The others log two: a move line followed by the converted
        // line, or a failure line followed by the library's message. Comparing with a std::string
        // compares the text, not the addresses of two literals.
        EXPECT_EQ(lines, c.label == std::string("converted") ? 1u : 2u) << log;
    }
}

TEST_F(Conversion, UnwritableTargetIsLoggedAndKeepsTheSource) {
    const std::string source = sample("img1.jpg");
    fs::create_directory(out() / "img1.png"); // the output's name is taken by a folder
    settings.move = true;
    settings.move_path = (dir / "moved").string();
    auto ctx = context(format::png);
    convert_listed(ctx, source);

    const std::string log = log_text();
    const std::string first = "The file " + source + " could not be written to " +
                              (out() / "img1.png").string() + "\r\n\t";
    ASSERT_EQ(log.substr(0, first.size()), first) << log;
    EXPECT_EQ(log.find("converted"), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
    // The failed write must also clean up after itself, so no temporary file may stand beside the
    // folder.
    EXPECT_EQ(names_in(out()), std::set<std::string>{"img1.png"}) << "nothing but the folder";
    EXPECT_TRUE(fs::is_directory(out() / "img1.png"));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(dir / "moved"));
}

TEST_F(Conversion, MissingTargetFolderOfACommandLineRunIsNotCreated) {
    const std::string source = sample("img1.jpg");
    auto ctx = context(format::png);
    const std::string destination = (dir / "nowhere" / "a.png").string();
    // A listed conversion makes the folders it reproduces, but a destination given by name must
    // already have its folder; a missing one is a write failure in the log. The result is still
    // true.
    EXPECT_TRUE(convert_by_extension(ctx, source, destination));
    const std::string log = log_text();
    // With a start position of 0, `rfind` can match only at the very beginning, so this asks
    // whether the log starts with the text. The library's reason after the tab is left open.
    EXPECT_EQ(
        log.rfind("The file " + source + " could not be written to " + destination + "\r\n\t", 0),
        0u)
        << log;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(Conversion, WithDeleteOnAnExistingOutputIsNeverReplaced) {
    const std::string source = sample("img1.jpg");
    write_file(out() / "img1.png", "earlier output");
    write_file(out() / "img1 (2).png", "another");
    settings.delete_source = true;
    auto ctx = context(format::png);
    convert_listed(ctx, source);
    EXPECT_EQ(read_file(out() / "img1.png"), "earlier output");
    EXPECT_EQ(read_file(out() / "img1 (2).png"), "another");
    // Numbering starts at 2 and goes on to the first free name: `img1.png` and `img1 (2).png` are
    // taken, so the output becomes `img1 (3).png`. The log line names the source and does not
    // mention the changed output name.
    EXPECT_TRUE(read_back(out() / "img1 (3).png").readable);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(log_text(), source + " converted\r\n");
}

TEST_F(Conversion, WithoutDeleteTheLaterConversionReplacesTheOutput) {
    const std::string first = sample("img1.jpg", 64, 48);
    // Both sources have the base name `img1` and so the same output name. Their different sizes
    // tell which conversion wrote the file that is left.
    const std::string second = sample("img1.jpeg", 30, 20);
    auto ctx = context(format::png);
    convert_listed(ctx, first);
    convert_listed(ctx, second);
    EXPECT_EQ(read_back(out() / "img1.png").width, 30u);
    EXPECT_EQ(names_in(out()), std::set<std::string>{"img1.png"});
}

// JPEG output into the source's own folder names the source itself: the output takes a free name
// and the original stays whole, with or without a move or delete afterwards, also when the target
// is reached through a link.
TEST_F(Conversion, AnOutputNeverReplacesItsOwnSource) {
    struct Case {
        const char* label;
        bool move;
        bool delete_source;
        bool through_link;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"with move", true, false, false},
        {"with delete", false, true, false},
        {"target through a link", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round starts from an empty source folder; an `a (2).jpg` left by the previous case
        // would push the new output to another number.
        fs::remove_all(src());
        fs::remove_all(dir / "moved");
        // Removes the link itself, not the folder it points to, and does nothing when there is no
        // link yet.
        fs::remove(dir / "linked");
        fs::create_directories(src());
        const std::string source = sample("a.jpg", 64, 48);
        const std::string original = read_file(source);
        fs::create_directory_symlink(src(), dir / "linked");
        // Through the link, the output's path differs from the source's as text although both name
        // the same file, so comparing the two strings would not reveal the clash.
        settings.target = c.through_link ? (dir / "linked").string() : src().string();
        settings.move = c.move;
        settings.move_path = (dir / "moved").string();
        settings.delete_source = c.delete_source;
        // The output is made smaller than the 64x48 original, so a width of 16 in `a (2).jpg`
        // shows that this file is the new picture and not a copy of the source.
        settings.size = "16x12";
        settings.keep_proportions = 0;
        auto ctx = context(format::jpeg);

        convert_listed(ctx, source);

        // After a move the original has to be found whole in the move folder. With delete it is
        // gone on purpose, so that case checks just the output, which keeps its numbered name even
        // though `a.jpg` has become free.
        const fs::path kept = c.move ? dir / "moved/a.jpg" : fs::path(source);
        if (!c.delete_source) {
            EXPECT_EQ(read_file(kept), original) << "the original picture is kept whole";
        }
        const auto output = read_back(src() / "a (2).jpg");
        EXPECT_TRUE(output.readable);
        EXPECT_EQ(output.width, 16u);
    }
}

TEST_F(Conversion, ACommandLineOutputNamingItsSourceTakesAFreeName) {
    const std::string source = sample("a.jpg", 64, 48);
    const std::string original = read_file(source);
    auto ctx = context(format::png);
    EXPECT_TRUE(convert_by_extension(ctx, source, source));
    EXPECT_EQ(read_file(source), original);
    EXPECT_TRUE(read_back(src() / "a (2).jpg").readable);
    EXPECT_EQ(log_text(), source + " converted\r\n");
}

TEST_F(Conversion, MoveFollowsASuccessfulConversion) {
    const std::string source = sample("img1.jpg");
    const std::string content = read_file(source);
    settings.move = true;
    // Neither `moved` nor `deeper` exists, so the move has to create both levels.
    settings.move_path = (dir / "moved" / "deeper").string();
    auto ctx = context(format::tga);
    convert_listed(ctx, source);
    const std::string destination = (dir / "moved" / "deeper" / "img1.jpg").string();
    // The move line comes before the converted line, so the order in the log is part of what is
    // checked.
    EXPECT_EQ(log_text(), "The file " + source + " has been moved to " + destination + "\r\n" +
                              source + " converted\r\n");
    EXPECT_EQ(read_file(destination), content);
    EXPECT_FALSE(fs::exists(source));
}

TEST_F(Conversion, ASourceBeyondThePathLimitIsConvertedAndMoved) {
    const testing::DeepFolders deep(src() / "deep");
    ASSERT_TRUE(deep.made());
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "kept");
        const std::string name = move ? "moved.jpg" : "kept.jpg";
        // The picture is made under a short path and then moved in, because a system call that is
        // given a path longer than PATH_MAX fails.
        ASSERT_TRUE(testing::make_jpeg(dir / name, 64, 48));
        const std::string content = read_file(dir / name);
        const std::string source = deep.move_in(dir / name, name);
        // Guards the point of the test: were the path within the limit, the checks below would
        // pass without trying anything special.
        ASSERT_GT(source.size(), static_cast<std::size_t>(PATH_MAX));
        settings.move = move;
        settings.move_path = (dir / "moved").string();
        fs::resize_file(dir / "job.log", 0);

        auto ctx = context(format::png);
        convert_listed(ctx, source);

        const std::string converted = source + " converted\r\n";
        const std::string log = log_text();
        EXPECT_TRUE(log.ends_with(converted)) << log;
        // Both sides are truth values. The log is exactly the converted line when the source
        // stays, and longer, by what the move logged before it, when the source moves.
        EXPECT_EQ(log.size() == converted.size(), !move) << log;
        EXPECT_TRUE(read_back(out() / (split_path(name).base + ".png")).readable);
        struct stat info {};
        // Looks the name up relative to the open folder, which avoids the overlong path. The file
        // must be there exactly when it was not moved.
        EXPECT_EQ(::fstatat(deep.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0, !move);
        if (move) {
            EXPECT_EQ(read_file(dir / "moved" / name), content);
        }
    }
}

TEST_F(Conversion, FileNamesTheLibraryCouldInterpretConvertLikeAnyOther) {
    // ImageMagick reads `[1]` as a frame selection, `%d` as a scene number, `png:` as a format
    // prefix, a leading `@` as a list of files and `-` as a standard stream. Here each must be
    // plain text in a file name.
    const char* names[] = {"img[1].jpg",       "100%d.jpg",      "a%%b.jpg",     "png:img.jpg",
                           "with blanks .jpg", "Été 写真.jpg",   "x:y[2x2].jpg", "@list.jpg",
                           "-dash.jpg",        "back\\slash.jpg"};
    settings.delete_source = false;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string source = sample(name);
        auto ctx = context(format::bmp);
        settings.bmp_type = 2;
        fs::resize_file(dir / "job.log", 0);
        convert_listed(ctx, source);
        EXPECT_EQ(log_text(), source + " converted\r\n");
        // Every name ends in `.jpg`, four characters, so `img[1].jpg` leaves `img[1]` and the
        // output must be `img[1].bmp`.
        const std::string base = std::string(name).substr(0, std::string(name).size() - 4);
        const fs::path output = out() / (base + ".bmp");
        EXPECT_TRUE(fs::exists(output)) << output;
        // A BMP file begins with these two letters, so a prefix such as `png:` in the name has not
        // changed the output format.
        EXPECT_EQ(read_file(output).substr(0, 2), "BM");
    }
    std::set<std::string> expected;
    for (const char* name : names) {
        expected.insert(std::string(name).substr(0, std::string(name).size() - 4) + ".bmp");
    }
    // Comparing the complete set after the loop also catches a stray file that a misread name
    // would have created beside the right one.
    EXPECT_EQ(names_in(out()), expected);
}

TEST_F(Conversion, TargetFolderWithCharactersTheLibraryCouldInterpret) {
    settings.target = (dir / "out [1] %d png:x").string();
    fs::create_directories(settings.target);
    const std::string source = sample("img1.jpg");
    for (const int format : {format::png, format::yuv, format::ps}) {
        fs::resize_file(dir / "job.log", 0);
        auto ctx = context(format);
        convert_listed(ctx, source);
        EXPECT_EQ(log_text(), source + " converted\r\n") << format;
    }
    // Three conversions give five files, because YUV output writes a file for each plane. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(names_in(settings.target),
              (std::set<std::string>{"img1.png", "img1.Y", "img1.U", "img1.V", "img1.ps"}));
}

TEST_F(Conversion, ReadingThePostScriptFamilyStaysForbidden) {
    EXPECT_TRUE(IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, "PDF"));
    EXPECT_TRUE(IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, "EPT"));
    // The policy separates the directions: writing these formats must work, as the `img1.ps`
    // output of the test above needs, while reading them is refused.
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PDF"));
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PS"));
}

// A conversion in a process that ends in the middle of writing its output: the child's file size
// limit is far below the output's size, so the kernel ends it (SIGXFSZ) exactly when a write of
// the output crosses the limit. Nothing else is written before the output: its lines go to the log
// after it. No final name is left, nothing but hidden temporaries of the ended process (nothing at
// all of a file that was made without a name), and the next conversion in that folder removes
// what it left.
TEST_F(Conversion, OneEndedMidWriteLeavesNoPartialOutputAndTheNextJobRemovesWhatItLeft) {
    struct Case {
        const char* what;
        int format;
        std::set<std::string> outputs;
        bool named_temporary; // written in a hidden folder, even where files can have no name
    };
    const Case cases[] = {
        {"a TIFF file, compressed", format::tiff, {"big.tif"}, false},
        {"the Y, U and V planes", format::yuv, {"big.Y", "big.U", "big.V"}, true},
    };
    constexpr rlim_t limit = 8 << 10;
    const std::string source = sample("big.jpg", 400, 300);
    const std::string other = sample("other.jpg");
    settings.tiff_compress = 6;
    // Whether the file system of the target folder makes files without a name.
    const UniqueFd probe(::open(dir.path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written whole, each file of the output is far larger than the limit.
        fs::remove_all(out());
        fs::create_directory(out());
        {
            // A full run without the limit first, to show that every output file exceeds 16384
            // bytes, twice the limit of 8192. Otherwise the child might finish without crossing
            // it.
            auto ctx = context(c.format);
            convert_listed(ctx, source);
        }
        ASSERT_EQ(names_in(out()), c.outputs);
        for (const auto& name : c.outputs) {
            EXPECT_GT(fs::file_size(out() / name), 2 * limit) << name;
        }
        fs::remove_all(out());
        fs::create_directory(out());

        // The full run has already logged its line, so the child's silence is judged against this
        // text and not against an empty log.
        const std::string log_before = log_text();
        // Limits and signal settings belong to a process, so they are changed in a child and the
        // test itself keeps its own.
        testing::ForkedChild converting([&] {
            const rlimit no_core{0, 0};
            const rlimit small{limit, limit};
            sigset_t size_signal;
            sigemptyset(&size_signal);
            sigaddset(&size_signal, SIGXFSZ);
            // An ignored or blocked SIGXFSZ would be inherited, and the write would then fail with
            // an error instead of ending the process; hence the default action and the unblocking.
            // That action also dumps core, which the zero limit prevents. The file size limit
            // comes last, once the signal is ready to act.
            if (::setrlimit(RLIMIT_CORE, &no_core) != 0 ||
                std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
                ::sigprocmask(SIG_UNBLOCK, &size_signal, nullptr) != 0 ||
                ::setrlimit(RLIMIT_FSIZE, &small) != 0) {
                return 2;
            }
            auto ctx = context(c.format);
            convert_listed(ctx, source);
            return 0;
        });
        ASSERT_TRUE(converting.started());
        converting.wait();
        ASSERT_EQ(converting.ended_by(), SIGXFSZ) << "the write across the limit ends the child";
        EXPECT_EQ(log_text(), log_before) << "nothing is logged before the output is written";

        const std::set<std::string> left = names_in(out());
        for (const auto& name : c.outputs) {
            EXPECT_EQ(left.count(name), 0u) << name;
        }
        for (const auto& name : left) {
            pid_t pid = 0;
            // A temporary's name carries the id of the process that made it. Whatever is left must
            // be such a name with the child's id, so a later job can tell whose it was.
            EXPECT_TRUE(is_temporary_name(name, pid) && pid == converting.pid()) << name;
        }
        if (c.named_temporary) {
            // The hidden folder, with the first plane cut where the limit ended its write.
            ASSERT_EQ(left.size(), 1u);
            std::set<std::uintmax_t> sizes;
            for (const auto& entry : fs::directory_iterator(out() / *left.begin())) {
                sizes.insert(entry.file_size());
            }
            // The kernel accepts bytes up to the limit and sends the signal at the next write, so
            // the cut file holds exactly 8192 bytes. The set keeps each size once, so one entry
            // means that no file in the folder has another size.
            EXPECT_EQ(sizes, std::set<std::uintmax_t>{limit});
        } else if (probe) {
            EXPECT_TRUE(left.empty()) << "a file without a name goes with its process";
        }

        // Declared before the context that points to it, so it outlives the context. The child has
        // ended by now, and converting an unrelated picture into the same folder must leave that
        // picture's output alone there.
        StaleTemporaries cleaned;
        auto ctx = context(format::png);
        ctx.stale_temporaries = &cleaned;
        convert_listed(ctx, other);
        EXPECT_EQ(names_in(out()), std::set<std::string>{"other.png"});
    }
}

TEST_F(Conversion, AnOutputFolderThatCannotBeMadeIsLoggedWithItsReason) {
    fs::create_directories(src() / "2004");
    const std::string source = sample("2004/img1.jpg");
    settings.reproduce_path = true;
    settings.reproduce_path_from_root = true;
    const std::string output = (out() / "2004" / "img1.png").string();
    // Read and enter for everybody but write for nobody, so the subfolder `2004` cannot be
    // created.
    fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    // Returns 0 so that it can serve as the body of a child process. The checks stay outside it,
    // in the parent, where a failure is reported.
    const auto convert = [&] {
        auto ctx = context(format::png);
        convert_listed(ctx, source);
        return 0;
    };
    if (testing::can_act_as_other_user()) {
        // The folder's permissions do not hold root back: another user converts.
        fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        testing::ForkedChild as_nobody(convert, testing::nobody);
        ASSERT_EQ(as_nobody.wait(), 0);
    } else {
        convert();
    }
    // What could not be made is the folder, but the message names the output file together with
    // the system's reason.
    EXPECT_EQ(log_text(), "The file " + source + " could not be written to " + output +
                              "\r\n\tunable to open image `" + output + "': Permission denied\r\n");
    EXPECT_FALSE(fs::exists(out() / "2004"));
}

TEST_F(Conversion, SettingsReadFromAFileDriveTheConversion) {
    const std::string source = sample("img1.jpg");
    // Reading the file replaces all of the fixture's settings, so it has to name the source and
    // target folders again.
    write_file(dir / "settings.ini",
               "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                   "\n[PARAMS]\nimage_type=10\nsize=32x32\nkeep_proportions=0\n"
                   "[TIFF]\ncompress=5\ndpi_h=300\ndpi_v=150\n");
    settings = read_job_settings(load_profile(dir / "settings.ini"));
    // The format comes from the file as well: `image_type=10` has to lead to `img1.tif`.
    auto ctx = context(settings.image_type);
    convert_listed(ctx, source);
    const auto facts = read_back(out() / "img1.tif");
    EXPECT_EQ(facts.width, 32u);
    EXPECT_EQ(facts.height, 32u);
    // `compress=5` in the file has to arrive as run-length compression in the TIFF. The two
    // resolutions differ, so a swap of horizontal and vertical would be noticed.
    EXPECT_EQ(facts.compression, RLECompression);
    EXPECT_DOUBLE_EQ(facts.x_resolution, 300);
    EXPECT_DOUBLE_EQ(facts.y_resolution, 150);
}

} // namespace
} // namespace pixavo
