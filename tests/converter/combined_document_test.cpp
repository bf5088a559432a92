// The combined PDF document: pages and their order, files left out, the document's name, what
// happens to the files afterwards, and what is left in the target folder.
#include "child_process.h"
#include "conversion_fixture.h"
#include "conversions/combined_document.h"
#include "conversions/pdf_document_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ConversionFixture;
using testing::make_jpeg;
using testing::make_picture;
using testing::read_file;
using testing::write_file;

struct PageSize {
    double width = 0; // in points
    double height = 0;
};

// What pdfinfo says of a document: its title, page count and the size of every page.
struct DocumentFacts {
    // Turns true only when a "Pages:" line has been parsed, so a document pdfinfo cannot open
    // leaves it false along with a page count of 0.
    bool readable = false;
    std::string title;
    int pages = 0;
    std::vector<PageSize> sizes;
};

// A stream from popen must be closed with pclose, which also waits for the child process. The
// unique_ptr that holds it does not call the closer for a null pipe, so a failed popen needs no
// special care.
struct PipeCloser {
    void operator()(std::FILE* pipe) const { ::pclose(pipe); }
};

// Runs pdfinfo, collects all it prints, then picks the facts out line by line. No failure is
// reported as such: the caller gets facts with `readable` false and must test that, or the page
// count, before it relies on the rest.
DocumentFacts pdf_facts(const fs::path& document) {
    DocumentFacts facts;
    // Given a page range, pdfinfo prints one "Page N size:" line for each page in place of a
    // single "Page size:" line; a last page past the end is cut to the real one. The single quotes
    // carry blanks, brackets and percent signs, as in "scan %d [1].pdf", through the shell
    // unchanged.
    const std::string command = "pdfinfo -f 1 -l 100000 '" + document.string() + "' 2>/dev/null";
    std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
    if (!pipe) {
        return facts;
    }
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        // One read gives at most 4095 characters, so a long line may come in pieces. They are
        // joined here and split into lines only afterwards.
        text += buffer;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        double width = 0;
        double height = 0;
        if (line.rfind("Title:", 0) == 0) {
            // "Title:" takes six characters, so the search starts at index 6 and skips the padding
            // before the value. A line with nothing but padding gives npos, which would make
            // substr throw; it becomes an empty title.
            const auto value = line.find_first_not_of(' ', 6);
            facts.title = value == std::string::npos ? "" : line.substr(value);
        } else if (line.rfind("Pages:", 0) == 0) {
            facts.pages = std::stoi(line.substr(6));
            facts.readable = true;
        } else if (std::sscanf(line.c_str(), "Page %*d size: %lf x %lf pts", &width, &height) ==
                   2) {
            // The page number is matched by %*d, which stores nothing and is not counted, so a
            // result of 2 means that both width and height were read. Each blank in the pattern
            // matches a run of blanks, which takes care of the padding in front of the numbers.
            facts.sizes.push_back({width, height});
        }
    }
    return facts;
}

// The page sizes a list of pictures should give at `dpi` (pixels * 72 / dpi points).
std::vector<PageSize> expected_sizes(const std::vector<std::pair<int, int>>& pixels, double dpi) {
    std::vector<PageSize> sizes;
    for (const auto& [width, height] : pixels) {
        // A point is 1/72 inch: 120 x 80 pixels give 120 x 80 points at 72 dpi and 60 x 40 points
        // at 144 dpi.
        sizes.push_back({width * 72.0 / dpi, height * 72.0 / dpi});
    }
    return sizes;
}

// The two asserts on the count keep the loop from reading past the end of `facts.sizes`. A failed
// assert leaves only this function, so the calling test is marked as failed but goes on with its
// next line.
void expect_sizes(const DocumentFacts& facts, const std::vector<PageSize>& expected) {
    ASSERT_EQ(facts.pages, static_cast<int>(expected.size()));
    ASSERT_EQ(facts.sizes.size(), expected.size());
    for (std::size_t page = 0; page < expected.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        // Half a point of tolerance takes up the rounding of sizes in the file and in what pdfinfo
        // prints. The sample pictures differ by far more than that, so a swapped page still fails.
        EXPECT_NEAR(facts.sizes[page].width, expected[page].width, 0.5);
        EXPECT_NEAR(facts.sizes[page].height, expected[page].height, 0.5);
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Writes a JPEG whose resolution is given per centimetre.
bool make_jpeg_per_centimetre(const fs::path& file, std::size_t width, std::size_t height) {
    return testing::make_changed_jpeg(file, width, height, 1, [](Image* image) {
        // The unit and both resolutions are set together, as the numbers mean nothing without the
        // unit: 28 per centimetre is about 71 per inch.
        image->units = PixelsPerCentimeterResolution;
        image->x_resolution = 28;
        image->y_resolution = 28;
        return true;
    });
}

// Remembers what the document step shows.
class RecordingProgress final : public Progress {
public:
    // Names of files are dropped, so the expected list of steps holds only status texts, bar
    // positions and pauses.
    void show_file(std::string_view) override {}
    // Status texts, bar positions and pauses go into one list in the order of the calls, so a test
    // can check how they interleave and not just that each took place.
    void set_status(std::string_view text) override { steps.push_back(std::string(text)); }
    void set_bar(int position) override { steps.push_back("bar " + std::to_string(position)); }
    // Only notes the length and returns at once, so a test does not wait for the pause.
    void pause(int milliseconds) override {
        steps.push_back("pause " + std::to_string(milliseconds));
    }

    std::vector<std::string> steps;
};

// Sets up one PDF of all sources, named "album", at 72 dpi, where a pixel is exactly one point and
// page sizes can be read as pixel sizes. Tests change `settings` before they call write(), which
// builds a new context each time.
class CombinedDocument : public ConversionFixture {
protected:
    void SetUp() override {
        // The base set-up comes first so that the values below have the last word in `settings`.
        ConversionFixture::SetUp();
        settings.pdf_adjoin = 1;
        settings.pdf_name = "album";
        settings.pdf_dpi = 72;
    }

    bool write(const std::vector<std::string>& files) {
        // 6 is the index of PDF in `output_formats`; the tests that use the table directly pass
        // the same number.
        auto ctx = context(6);
        return write_combined_document(ctx, files);
    }

    // This is the name the document gets while it is free. When a file of that name exists the
    // document goes elsewhere, so tests that write more than once remove the old one first.
    fs::path document() const { return out() / "album.pdf"; }

    // Three pictures of different sizes, so that their order shows in the page sizes.
    std::vector<std::string> three_samples() {
        return {sample("a.jpg", 120, 80), sample("b.jpeg", 200, 100), sample("c.jpe", 64, 160)};
    }
    // Must keep the order and the numbers of three_samples(), since page N is compared with entry
    // N. All widths and all heights differ, so no two pages can change places unnoticed.
    const std::vector<std::pair<int, int>> three_sizes{{120, 80}, {200, 100}, {64, 160}};
};

TEST_F(CombinedDocument, PathIsTheNameInTheTargetFolderWhateverTheReproduceFlags) {
    // The slashes at the end of the target must shrink to one: "out//" and "album" give
    // "out/album.pdf".
    settings.target = out().string() + "//";
    settings.reproduce_path = true;
    settings.reproduce_path_from_root = true;
    EXPECT_EQ(combined_document_path(settings, output_formats[6]), out().string() + "/album.pdf");
    // The extension is added even to a name that already ends in it. Only the path is worked out
    // here; no document is written.
    settings.pdf_name = "album.pdf";
    EXPECT_EQ(combined_document_path(settings, output_formats[6]),
              out().string() + "/album.pdf.pdf");
}

struct PageCase {
    const char* label;
    int dpi;
    const char* size;     // the size setting, which the document ignores
    double effective_dpi; // the resolution the pages get
};

TEST_F(CombinedDocument, OnePagePerPictureInListOrderAtTheDocumentResolution) {
    const PageCase cases[] = {
        {"72 dpi", 72, "", 72},
        {"144 dpi halves the pages", 144, "", 144},
        {"a size setting does not resize", 72, "800x600", 72},
    };
    const std::vector<std::string> files = three_samples();
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the second case would find "album.pdf" taken and write "album (2).pdf", and
        // the checks would read the document of the case before.
        fs::remove(document());
        settings.pdf_dpi = c.dpi;
        settings.size = c.size;
        // With proportions not kept, a size setting that took effect would stretch each page to
        // 800 x 600, which cannot be mistaken for 120 x 80.
        settings.keep_proportions = false;

        ASSERT_TRUE(write(files));
        const DocumentFacts facts = pdf_facts(document());
        ASSERT_TRUE(facts.readable);
        expect_sizes(facts, expected_sizes(three_sizes, c.effective_dpi));
        // The title is the name setting without the extension.
        EXPECT_EQ(facts.title, "album");
        // The pictures keep the library's run-length compression: the join decodes and
        // compresses nothing again.
        const std::string bytes = read_file(document());
        EXPECT_EQ(occurrences(bytes, "/RunLengthDecode"), 6u) << "three pictures, three thumbnails";
        EXPECT_EQ(occurrences(bytes, "/FlateDecode"), 0u);
        EXPECT_EQ(log_text(), "") << "no line for the pages";
        EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"})
            << "no temporary file or folder is left";
    }
}

TEST_F(CombinedDocument, ResolutionBelowOneIsTakenAs72) {
    const std::vector<std::string> files = three_samples();
    // Zero and a negative number stand for the two ways to be below one. Both must give the pages
    // of 72 dpi, so the 120 x 80 picture makes a page of 120 x 80 points.
    for (const int dpi : {0, -3}) {
        SCOPED_TRACE(dpi);
        fs::remove(document());
        settings.pdf_dpi = dpi;
        ASSERT_TRUE(write(files));
        expect_sizes(pdf_facts(document()), expected_sizes(three_sizes, 72));
    }
}

TEST_F(CombinedDocument, PageResolutionIsPerInchWhateverTheUnitOfThePicture) {
    const std::string file = (src() / "cm.jpg").string();
    ASSERT_TRUE(make_jpeg_per_centimetre(file, 300, 150));
    // 300 x 150 pixels at 150 per inch make 144 x 72 points. Were the picture's own unit kept, 150
    // per centimetre would give about 57 x 28 points, far outside the tolerance.
    settings.pdf_dpi = 150;
    ASSERT_TRUE(write({file}));
    expect_sizes(pdf_facts(document()), expected_sizes({{300, 150}}, 150));
}

TEST_F(CombinedDocument, ProgressGoesThroughItsSteps) {
    const std::vector<std::string> files = three_samples();
    RecordingProgress recording;
    // Built by hand because write() makes its own context, which would not report to `recording`.
    ConversionContext ctx{settings, &output_formats[6], *log, recording};
    ASSERT_TRUE(write_combined_document(ctx, files));
    // The whole list is compared, so a step that is missing, added, repeated or out of order fails
    // the test. The second "bar 95" is part of what is expected.
    EXPECT_EQ(recording.steps,
              (std::vector<std::string>{"bar 15", "Reading options...", "Reading files...",
                                        "bar 90", "bar 95", "bar 95", "pause 100"}));
}

// Files that are not readable JPEG pictures.
struct BadFile {
    // Also serves as a file name: NoReadableFileGivesTheTwoLinesAndNoDocument adds ".jpg" to it
    // and lists the resulting paths, so a changed label must be changed there as well.
    const char* label;
    std::function<void(const fs::path&)> make; // null: the file does not exist
};

// The first entry is a good picture in the wrong format: its name says JPEG and its content is
// PNG, so it shows that the content decides and not the extension.
const BadFile bad_files[] = {
    {"png named jpg", [](const fs::path& p) { make_picture(p, 20, 20, "PNG"); }},
    {"empty file", [](const fs::path& p) { write_file(p, ""); }},
    {"missing file", nullptr},
};

TEST_F(CombinedDocument, UnreadableFilesAreLeftOutSilentlyAndStay) {
    const std::vector<std::string> files = three_samples();
    settings.move = true;
    settings.move_path = (dir / "moved").string();
    for (const BadFile& bad : bad_files) {
        SCOPED_TRACE(bad.label);
        for (const auto& file : files) {
            // The case before has moved the sources away, so they are brought back under the paths
            // in `files`. In the first round all of them exist and nothing is renamed.
            if (!fs::exists(file)) {
                fs::rename(dir / "moved" / fs::path(file).filename(), file);
            }
        }
        fs::remove(document());
        // Empties the log so that the comparison below sees only the lines of this case.
        fs::resize_file(dir / "job.log", 0);
        const fs::path unreadable = src() / "bad.jpg";
        fs::remove(unreadable);
        // An empty std::function tests false, and calling it would throw. For the missing file the
        // path thus stays without a file, as the one from the case before has just been removed.
        if (bad.make) {
            bad.make(unreadable);
        }

        // The unreadable file stands between good ones, so the check also shows that later pages
        // close the gap: four files listed, three pages, in order.
        ASSERT_TRUE(write({files[0], unreadable.string(), files[1], files[2]}));
        expect_sizes(pdf_facts(document()), expected_sizes(three_sizes, 72));
        std::string moved;
        for (const auto& file : files) {
            // The log has one line for each picture that went into the document, in list order,
            // and each line ends with a carriage return and a line feed.
            moved += "The file " + file + " has been moved to " +
                     (dir / "moved" / fs::path(file).filename()).string() + "\r\n";
        }
        EXPECT_EQ(log_text(), moved) << "nothing about the unreadable file";
        EXPECT_EQ(fs::exists(unreadable), bad.make != nullptr) << "the unreadable file stays";
    }
}

TEST_F(CombinedDocument, NoReadableFileGivesTheTwoLinesAndNoDocument) {
    for (const BadFile& bad : bad_files) {
        if (bad.make) {
            // Makes the first two files and skips the third, whose path is listed below but never
            // exists.
            bad.make(src() / (std::string(bad.label) + ".jpg"));
        }
    }
    // Deletion is switched on so that the sources still being there at the end proves something:
    // they may go only once a document holds them.
    settings.delete_source = true;
    const std::string last = (src() / "missing file.jpg").string();
    const std::vector<std::string> files = {(src() / "png named jpg.jpg").string(),
                                            (src() / "empty file.jpg").string(), last};
    EXPECT_FALSE(write(files));
    // The two lines tell of the last file in the list and the reason it could not be read. The PNG
    // and the empty file before it leave no line of their own.
    EXPECT_EQ(log_text(), "The file " + last + " cannot be read by Pixavo\r\n" +
                              "\tunable to open image `" + last +
                              "': No such file or directory\r\n");
    EXPECT_TRUE(names_in(out()).empty()) << "no document and nothing temporary";
    EXPECT_TRUE(fs::exists(files[0]) && fs::exists(files[1])) << "nothing is deleted";
}

TEST_F(CombinedDocument, EmptyListGivesTheTwoLinesAndNoDocument) {
    EXPECT_FALSE(write({}));
    // With no source to name, the first line names the document that would have been written.
    EXPECT_EQ(log_text(), "The file " + document().string() + " cannot be read by Pixavo\r\n" +
                              "\tno picture to put in the document\r\n");
    EXPECT_TRUE(names_in(out()).empty());
}

struct NameCase {
    const char* label;
    const char* pdf_name;
    std::vector<std::string> existing; // files already in the target folder
    const char* written;               // the name the document gets
};

TEST_F(CombinedDocument, DocumentTakesAFreeNameAndNeverReplacesAFile) {
    // The first number tried is 2, then 3. "my album" is free although "album.pdf" exists, since
    // whole names are compared. In the last case the image library could take %d for a page number
    // and [1] for a choice of picture, yet both must end up in the file name as they are.
    const NameCase cases[] = {
        {"free name", "album", {}, "album.pdf"},
        {"name taken", "album", {"album.pdf"}, "album (2).pdf"},
        {"two names taken", "album", {"album.pdf", "album (2).pdf"}, "album (3).pdf"},
        {"name ending in .pdf", "album.pdf", {}, "album.pdf.pdf"},
        {"name with blanks", "my album", {"album.pdf"}, "my album.pdf"},
        {"name the library could interpret", "scan %d [1]", {}, "scan %d [1].pdf"},
    };
    const std::vector<std::string> files = {sample("a.jpg", 40, 30)};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& name : names_in(out())) {
            fs::remove_all(out() / name);
        }
        for (const auto& name : c.existing) {
            // Each file holds its own name, so the check after the write notices one that was
            // overwritten as well as two that were swapped.
            write_file(out() / name, "kept " + name);
        }
        settings.pdf_name = c.pdf_name;

        ASSERT_TRUE(write(files));
        EXPECT_EQ(pdf_facts(out() / c.written).pages, 1);
        for (const auto& name : c.existing) {
            EXPECT_EQ(read_file(out() / name), "kept " + name) << name << " is untouched";
        }
        // The folder must hold the earlier files plus the document and nothing else, which also
        // rules out temporary files.
        std::set<std::string> expected(c.existing.begin(), c.existing.end());
        expected.insert(c.written);
        EXPECT_EQ(names_in(out()), expected);
    }
}

TEST_F(CombinedDocument, IncludedFilesAreMovedOrDeletedAfterWriting) {
    struct Case {
        const char* label;
        bool move;
        bool delete_source;
    };
    const Case cases[] = {
        {"left", false, false},
        {"moved", true, false},
        {"deleted", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& name : names_in(out())) {
            fs::remove_all(out() / name);
        }
        fs::remove_all(dir / "moved");
        fs::resize_file(dir / "job.log", 0);
        // The sources are made anew in each round, because the moved and deleted cases take them
        // away.
        const std::vector<std::string> files = {sample("a.jpg"), sample("b.jpg")};
        const fs::path unreadable = src() / "bad.jpg";
        write_file(unreadable, "not a picture");
        settings.move = c.move;
        settings.move_path = (dir / "moved").string();
        settings.delete_source = c.delete_source;

        // Three files are listed and two can be read, so the document has two pages and only those
        // two are moved or deleted.
        ASSERT_TRUE(write({files[0], unreadable.string(), files[1]}));
        EXPECT_EQ(pdf_facts(document()).pages, 2);
        std::string expected_log;
        for (const auto& file : files) {
            const fs::path moved = dir / "moved" / fs::path(file).filename();
            // The source stays only when neither setting is on. Deleting leaves no line in the
            // log, so `expected_log` grows in the moved case alone.
            EXPECT_EQ(fs::exists(file), !c.move && !c.delete_source);
            EXPECT_EQ(fs::exists(moved), c.move);
            if (c.move) {
                expected_log +=
                    "The file " + file + " has been moved to " + moved.string() + "\r\n";
            }
        }
        EXPECT_EQ(log_text(), expected_log);
        EXPECT_EQ(read_file(unreadable), "not a picture") << "the unreadable file stays";
    }
}

TEST_F(CombinedDocument, FileListedTwiceMakesTwoPagesAndIsMovedOnce) {
    const std::string file = sample("a.jpg", 40, 30);
    settings.move = true;
    settings.move_path = (dir / "moved").string();
    ASSERT_TRUE(write({file, file}));
    // A repeated path counts again as a page, but the file can be moved only once. A second
    // attempt would find no source and add a line to the log.
    EXPECT_EQ(pdf_facts(document()).pages, 2);
    EXPECT_EQ(log_text(), "The file " + file + " has been moved to " +
                              (dir / "moved" / "a.jpg").string() + "\r\n");
}

TEST_F(CombinedDocument, FailedWriteLeavesNothingAndTouchesNoFile) {
    // The first file is never created. As it is left out, the log below names files[1], the first
    // picture that did go into the pages.
    const std::vector<std::string> files = {(src() / "bad.jpg").string(), sample("a.jpg"),
                                            sample("b.jpg")};
    // The slash makes the path "missing/album.pdf" below the target, and as that folder does not
    // exist, opening the document fails after the pictures have been read.
    settings.pdf_name = "missing/album"; // no folder is made for the document
    settings.delete_source = true;
    const std::string document_path = (out() / "missing" / "album.pdf").string();

    EXPECT_FALSE(write(files));
    EXPECT_EQ(log_text(), "The file " + files[1] + " could not be written to " + document_path +
                              "\r\n" + "\tunable to open image `" + document_path +
                              "': No such file or directory\r\n");
    EXPECT_TRUE(names_in(out()).empty());
    EXPECT_TRUE(fs::exists(files[1]) && fs::exists(files[2])) << "nothing is deleted";
}

TEST_F(CombinedDocument, WhileItsFilesGoNoDocumentIsWrittenIntoAFolderOfAnotherUser) {
    // A skip leaves the test at once, so nothing below runs without the right to give a folder
    // away.
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    ASSERT_EQ(::chown(out().c_str(), testing::nobody, testing::nobody), 0);
    const std::vector<std::string> files = {sample("a.jpg"), sample("b.jpg")};
    // The deleting round must come first: it writes nothing, so the folder is empty for its own
    // check and "album.pdf" is still free for the round that keeps the sources.
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "deleted" : "kept");
        settings.delete_source = removed;
        fs::resize_file(dir / "job.log", 0);

        // The same folder is refused when the sources would be deleted, as the document would then
        // be the only copy, and accepted when they stay.
        EXPECT_EQ(write(files), !removed);
        if (removed) {
            EXPECT_EQ(log_text(), "The file " + files[0] + " could not be written to " +
                                      document().string() + "\r\n\tunable to open image `" +
                                      document().string() + "': not putting the only copy into `" +
                                      out().string() + "', a folder owned by another user\r\n");
            EXPECT_TRUE(names_in(out()).empty());
        } else {
            EXPECT_TRUE(fs::is_regular_file(document())) << log_text();
        }
        EXPECT_TRUE(fs::exists(files[0]) && fs::exists(files[1])) << "nothing is deleted";
    }
}

// Lowers the limit of open files for the life of the object.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // Starts from the saved values so that the hard limit stays as it is. Only the soft limit
        // drops, and a process may raise that again up to the hard one without special rights.
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // A copy would set the limit back a second time, possibly while another object still needs it
    // low.
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(CombinedDocument, PagesDoNotNeedOneOpenFileEach) {
    std::vector<std::string> files;
    std::vector<std::pair<int, int>> sizes;
    // 80 pages exceed the limit of 64 open files set below. The widths run from 16 to 95, all
    // different, so the page sizes show the order too.
    for (int n = 0; n < 80; ++n) {
        files.push_back(
            sample(std::string("p").append(std::to_string(n)).append(".jpg"), 16 + n, 16));
        sizes.emplace_back(16 + n, 16);
    }
    {
        // The limit covers the write alone. It ends with the block, before pdfinfo is started,
        // since a child process inherits the limits of its parent.
        const OpenFileLimit limit(64);
        ASSERT_TRUE(write(files));
    }
    expect_sizes(pdf_facts(document()), expected_sizes(sizes, 72));
    EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"});
}

TEST_F(CombinedDocument, AJoinWhilePagesComeTakesAFreeNameAndLeavesNothingUnlessFinished) {
    // The single pages lie outside the target folder, so whatever shows up there comes from the
    // stream under test.
    const fs::path folder = dir / "pages";
    fs::create_directories(folder);
    std::vector<std::string> pages;
    for (const std::string& file : three_samples()) {
        // Each page is named after the stem of its source, so the sources need different stems:
        // "a", "b" and "c" give three files that do not overwrite each other.
        const SourcePlan plan = page_plan(settings, output_formats[6], file,
                                          (folder / fs::path(file).stem()).string() + ".pdf");
        ASSERT_EQ(make_document_page(settings, plan).outcome, ConversionOutcome::Written);
        pages.push_back(plan.output);
    }
    // Takes the wanted name before the stream is opened, so finish() has to place the document
    // under another one and return the path it chose.
    write_file(document(), "taken");
    {
        PdfDocumentStream pdf(document().string());
        for (const std::string& page : pages) {
            pdf.add(page);
        }
        const Result<std::string> placed = pdf.finish({});
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_NE(fs::path(*placed), document());
        EXPECT_EQ(fs::path(*placed).parent_path(), out());
        const DocumentFacts facts = pdf_facts(*placed);
        expect_sizes(facts, expected_sizes(three_sizes, 72));
        EXPECT_EQ(facts.title, "album");
        // Removed so that the two blocks below can expect "album.pdf" to be alone in the folder.
        fs::remove(*placed);
    }
    EXPECT_EQ(read_file(document()), "taken");
    {
        PdfDocumentStream unfinished(document().string());
        // The stream goes out of scope without finish(), and whatever it had written by then must
        // go with it.
        unfinished.add(pages[0]);
    }
    EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"}) << "an unfinished one";
    {
        PdfDocumentStream broken(document().string());
        broken.add(pages[0]);
        // A page that does not exist. add() gives no result to check here, so the failure has to
        // be remembered, even past the good page that follows, and come out of finish().
        broken.add((folder / "none.pdf").string());
        broken.add(pages[1]);
        EXPECT_FALSE(broken.finish({}));
    }
    EXPECT_EQ(names_in(out()), std::set<std::string>{"album.pdf"}) << "a failed one";
}

// One multi-page TIFF or DCX of every source: the pages are exactly the single conversions.
class CombinedPages : public ConversionFixture {
protected:
    void SetUp() override {
        ConversionFixture::SetUp();
        // The multi-page formats are joined by `adjoin`, while the PDF fixture uses `pdf_adjoin`.
        // The document's name comes from `pdf_name` in both.
        settings.adjoin = 1;
        settings.pdf_name = "album";
        settings.tiff_compress = 4; // LZW
        // The two resolutions differ so that swapped axes would show in the output of tiffinfo.
        settings.tiff_dpi_h = 150;
        settings.tiff_dpi_v = 100;
    }

    bool write(int format, const std::vector<std::string>& files) {
        // The format is set twice, in the settings and in the context, and the two must agree. In
        // this fixture 10 is TIFF and 1 is DCX.
        settings.image_type = format;
        auto ctx = context(format);
        return write_combined_document(ctx, files);
    }

    // The pixels of each file converted on its own, page after page.
    std::string single_conversions(int format, const std::vector<std::string>& files) {
        const fs::path singles = dir / "singles";
        fs::create_directories(singles);
        // Works on a copy, so the fixture's settings stay as they were. Moving and deleting are
        // off because the sources must outlive each conversion.
        JobSettings single = settings;
        single.target = singles.string();
        single.move = 0;
        single.delete_source = 0;
        std::string signature;
        for (const auto& file : files) {
            // A log of its own keeps the "converted" lines out of the fixture's log, which the
            // calling test expects to be empty.
            JobLog own = JobLog::in_memory();
            NullProgress none;
            ConversionContext ctx{single, &output_formats[format], own, none};
            testing::convert_listed(ctx, file);
            EXPECT_EQ(own.take_text(), file + " converted\r\n");
            const std::string output =
                (singles / fs::path(file).stem()).string() + (format == 10 ? ".tif" : ".dcx");
            // Signatures are strung together in list order. This can equal the signature of the
            // joined document only if that one, too, runs through its pages in order.
            signature += testing::pixel_signature(output);
            fs::remove(output);
        }
        return signature;
    }

    std::vector<std::string> three_samples() {
        // The names are deliberately not in alphabetical order: pages sorted by name would come
        // out as 200x100, 64x160, 120x80 and fail.
        return {sample("c.jpg", 120, 80), sample("a.jpg", 200, 100), sample("b.jpg", 64, 160)};
    }
};

// The lines of a command's output.
std::string command_output(const std::string& command) {
    std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
    std::string text;
    char buffer[4096];
    // If the command could not be started the pipe is null and the result is an empty text, which
    // then fails the comparison in the test.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        text += buffer;
    }
    return text;
}

TEST_F(CombinedPages, PagesInListOrderEqualToSingleConversions) {
    struct Case {
        int format;
        const char* document;
    };
    for (const Case c : {Case{10, "album.tif"}, Case{1, "album.dcx"}}) {
        SCOPED_TRACE(c.document);
        const std::vector<std::string> files = three_samples();
        fs::create_directories(dir / "documents");
        for (const auto& name : names_in(out())) {
            // Moves the document of the round before out of the way, so the target folder starts
            // empty, yet keeps it for the check after the loop. TIFF has to be the first case for
            // this: the last document is not moved.
            fs::rename(out() / name, dir / "documents" / name);
        }
        ASSERT_TRUE(write(c.format, files)) << log_text();
        EXPECT_EQ(names_in(out()), std::set<std::string>{c.document}) << "nothing else is left";
        const fs::path document = out() / c.document;
        EXPECT_EQ(testing::read_back(document).images, 3u);
        EXPECT_EQ(testing::pixel_signature(document), single_conversions(c.format, files));
        const std::string sizes =
            command_output("identify -format '%wx%h,' '" + document.string() + "' 2>&1");
        // identify prints one entry for each page, each with a comma after it, hence the comma at
        // the end.
        EXPECT_EQ(sizes, "120x80,200x100,64x160,");
    }
    const std::string tiff =
        command_output("tiffinfo '" + (dir / "documents" / "album.tif").string() + "'");
    // Three hits for three pages: compression and resolution must be set on every page and not
    // just on the first.
    EXPECT_EQ(occurrences(tiff, "Compression Scheme: LZW"), 3u) << tiff;
    EXPECT_EQ(occurrences(tiff, "Resolution: 150, 100 pixels/inch"), 3u) << tiff;
    EXPECT_EQ(log_text(), "");
}

TEST_F(CombinedPages, NamesTakeTheFirstFreeNameAndFallBackToTheSourceFolder) {
    const std::vector<std::string> files = {sample("a.jpg", 40, 30)};
    write_file(out() / "album.tif", "kept");
    ASSERT_TRUE(write(10, files));
    EXPECT_EQ(read_file(out() / "album.tif"), "kept");
    EXPECT_EQ(testing::read_back(out() / "album (2).tif").images, 1u);

    // Without a name the document is called after the folder of the sources, here "src". The path
    // function gives the same answer for a PDF, though none is written.
    settings.pdf_name.clear();
    ASSERT_TRUE(write(1, files));
    EXPECT_EQ(testing::read_back(out() / "src.dcx").images, 1u) << "named after the source folder";
    EXPECT_EQ(combined_document_path(settings, output_formats[6]), out().string() + "/src.pdf");
}

TEST_F(CombinedPages, UnreadableSourcesAreLeftOutAndTheOthersMovedOrDeleted) {
    struct Case {
        const char* label;
        bool move;
        bool delete_source;
    };
    for (const Case c : {Case{"moved", true, false}, Case{"deleted", false, true}}) {
        // Four rounds, each way of clearing the sources with each format. The target, the folder
        // of moved files and the log are emptied first so that no round sees traces of another.
        for (const int format : {10, 1}) {
            SCOPED_TRACE(std::string(c.label) + " format " + std::to_string(format));
            for (const auto& name : names_in(out())) {
                fs::remove_all(out() / name);
            }
            fs::remove_all(dir / "moved");
            fs::resize_file(dir / "job.log", 0);
            const std::vector<std::string> files = {sample("a.jpg", 50, 40),
                                                    sample("b.jpg", 30, 20)};
            const fs::path unreadable = src() / "bad.jpg";
            write_file(unreadable, "not a picture");
            settings.move = c.move;
            settings.move_path = (dir / "moved").string();
            settings.delete_source = c.delete_source;

            ASSERT_TRUE(write(format, {files[0], unreadable.string(), files[1]}));
            EXPECT_EQ(testing::read_back(out() / (format == 10 ? "album.tif" : "album.dcx")).images,
                      2u);
            std::string expected_log;
            for (const auto& file : files) {
                const fs::path moved = dir / "moved" / fs::path(file).filename();
                // The source is gone either way; whether it turns up in the other folder tells
                // moving from deleting.
                EXPECT_FALSE(fs::exists(file));
                EXPECT_EQ(fs::exists(moved), c.move);
                if (c.move) {
                    expected_log +=
                        "The file " + file + " has been moved to " + moved.string() + "\r\n";
                }
            }
            EXPECT_EQ(log_text(), expected_log);
            EXPECT_EQ(read_file(unreadable), "not a picture") << "the unreadable file stays";
        }
    }
}

TEST_F(CombinedPages, AFailedWriteMovesNothing) {
    const std::vector<std::string> files = {sample("a.jpg"), sample("b.jpg")};
    // The same name setting applies to TIFF: the path becomes "missing/album.tif", and the missing
    // folder makes the write fail. The log names the first source, and both sources must survive
    // although deletion is on.
    settings.pdf_name = "missing/album";
    settings.delete_source = true;
    EXPECT_FALSE(write(10, files));
    const std::string document_path = (out() / "missing" / "album.tif").string();
    EXPECT_EQ(log_text(), "The file " + files[0] + " could not be written to " + document_path +
                              "\r\n" + "\tunable to open image `" + document_path +
                              "': No such file or directory\r\n");
    EXPECT_TRUE(fs::exists(files[0]) && fs::exists(files[1]));
    EXPECT_TRUE(names_in(out()).empty());
}

TEST_F(CombinedPages, ADcxOfMoreThan1023PagesGoesOnInANextDocument) {
    std::vector<std::string> files;
    // 1030 pages are 1023 for the first document and 7 for the second, so the limit is passed once
    // and the rest does not fill the next document.
    for (int n = 0; n < 1030; ++n) {
        files.push_back(src().string() + "/p" + std::to_string(n) + ".jpg");
    }
    // The pages are tiny; one picture listed under many names keeps the fixture small.
    ASSERT_TRUE(make_jpeg(files.front(), 8, 6));
    // Starts at 1 because the first path is the picture itself. Each link is a directory entry of
    // its own, so deleting one source leaves the others readable.
    for (std::size_t n = 1; n < files.size(); ++n) {
        fs::create_hard_link(files.front(), files[n]);
    }
    // With deletion on, the empty source folder at the end shows that the sources of both
    // documents were dealt with, not only those of the last.
    settings.delete_source = true;
    ASSERT_TRUE(write(1, files)) << log_text();
    EXPECT_EQ(names_in(out()), (std::set<std::string>{"album.dcx", "album (2).dcx"}));
    EXPECT_EQ(testing::read_back(out() / "album.dcx").images, 1023u);
    EXPECT_EQ(testing::read_back(out() / "album (2).dcx").images, 7u);
    EXPECT_EQ(log_text(), "The document " + (out() / "album.dcx").string() +
                              " holds 1023 pages, the most its format allows: the next pages go "
                              "on in " +
                              (out() / "album (2).dcx").string() + "\r\n");
    EXPECT_TRUE(names_in(src()).empty()) << "every source went into a document and is deleted";
}

// A small file system of its own mounted on a folder for the life of the object (only root can).
class SmallDisk {
public:
    // The folder must exist, as it becomes the mount point. Without root the mount is not even
    // tried; in that case, or if it fails, mounted() is false and the caller has to skip.
    SmallDisk(const fs::path& folder, const char* options) : folder_(folder) {
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        // Only a mount that succeeded is undone. Detaching takes the file system out of the tree
        // at once, even if a file on it is still open.
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(CombinedPages, AFullDiskIsReportedAsSuch) {
    // Pages of 200 to 300 KB on a disk of 1 MB: when the pages fit, their document does not fit
    // as well and its join fails; otherwise the write of a page fails. Either way the reason is
    // the system's, not what the writer made of the lost data.
    struct Case {
        int format;
        const char* document;
        int pictures;
        const char* reason_line; // the reason as the log shows it, from its end
    };
    const Case cases[] = {
        {10, "album.tif", 3, "\tNo space left on device\r\n"},
        {10, "album.tif", 6, ".tif': No space left on device\r\n"},
        {1, "album.dcx", 2, "\tNo space left on device\r\n"},
        {1, "album.dcx", 4, ".dcx': No space left on device\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + ", " + std::to_string(c.pictures) + " pictures");
        // The disk is mounted on an empty folder made anew. That of the round before is gone by
        // now, because `disk` is destroyed at the end of each round.
        fs::remove_all(out());
        fs::create_directory(out());
        const SmallDisk disk(out(), "size=1m");
        if (!disk.mounted()) {
            GTEST_SKIP() << "a small disk needs root and the right to mount";
        }
        // A new log in memory for each round, so the text taken below holds the lines of this
        // round alone.
        log.emplace(JobLog::in_memory());
        std::vector<std::string> files;
        for (int n = 0; n < c.pictures; ++n) {
            files.push_back(
                sample(std::string("p").append(std::to_string(n)).append(".jpg"), 320, 320));
        }
        EXPECT_FALSE(write(c.format, files));
        const std::string text = log->take_text();
        const std::string document = (out() / c.document).string();
        // The source in front of this text is not checked, since which one is named depends on
        // where the space ran out.
        EXPECT_NE(text.find(" could not be written to " + document + "\r\n\t"), std::string::npos)
            << text;
        EXPECT_TRUE(text.ends_with(c.reason_line)) << text;
        // The message must name the document by its path and not by the descriptor through which
        // it may have been opened.
        EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
        // Checked while the small disk is still mounted: pages and a partly written document must
        // have been removed from it, although the write failed.
        EXPECT_TRUE(names_in(out()).empty());
    }
}

} // namespace
} // namespace pixavo
