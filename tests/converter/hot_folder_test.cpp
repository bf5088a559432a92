// A hot folder: scan cycles of one converter process, run one after another by the test, over a
// source folder that pictures arrive in. What a cycle converted is not converted again while it
// is unchanged, whatever arrives; what the process remembers of it never outlives the files.
#include "child_process.h"
#include "jobs/run_job.h"
#include "jobs/source_discovery.h"
#include "locations.h"
#include "model/job_log.h"
#include "output_formats.h"
#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Makes files in `folder` until one gets the inode number `wanted`; that one gets `content` and is
// moved to `destination`, the others go again. False when the numbers handed out pass `wanted`.
bool file_with_inode(const fs::path& folder, ino_t wanted, const fs::path& destination,
                     const std::string& content) {
    std::vector<fs::path> others;
    bool made = false;
    for (int number = 0; number < 100000; ++number) {
        const fs::path file = folder / ("filler-" + std::to_string(number));
        write_file(file, "");
        const ino_t got = inode_of(file);
        if (got == wanted) {
            write_file(file, content);
            fs::rename(file, destination);
            made = inode_of(destination) == wanted;
            break;
        }
        others.push_back(file);
        if (got > wanted) {
            break;
        }
    }
    for (const fs::path& other : others) {
        fs::remove(other);
    }
    return made;
}

class HotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src());
        fs::create_directories(out());
        fs::create_directories(staging());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        environment.scan_cycle = true;
        environment.written = &written;
        // The walk's second look comes at once: what arrives meanwhile arrives during the cycle.
        environment.wait_for_second_look = [this](std::chrono::steady_clock::time_point) {
            if (during_cycle) {
                during_cycle();
            }
        };
        JobLog::empty_file(job_log());
        settings(tiff);
    }

    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path staging() const { return dir / "staging"; }
    fs::path job_log() const { return job_log_path(environment.temp_folder); }

    void settings(const std::string& params) {
        write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() + "\ntarget=" +
                                                  out().string() + "\n[PARAMS]\n" + params);
    }

    // Runs one scan cycle and gives its report.
    std::string cycle() {
        const std::size_t before = read_file(job_log()).size();
        EXPECT_EQ(run_job(environment, RunArguments{{}}, nullptr).code, job_end::normal);
        return read_file(job_log()).substr(before);
    }

    std::string converted_line(const std::string& name) const {
        return (src() / name).string() + " converted\r\n";
    }

    // A picture moved into the source folder, as a program that delivers pictures does: made
    // beside it, then renamed into it.
    void arrive(const std::string& name, unsigned seed) {
        ASSERT_TRUE(make_jpeg(staging() / name, 64, 48, seed));
        fs::rename(staging() / name, src() / name);
    }

    const std::string tiff = "image_type=" + std::to_string(format::tiff) + "\n";
    TempDir dir;
    WrittenFiles written;
    JobEnvironment environment;
    std::function<void()> during_cycle;
};

// The file system hands the inode number of a replaced output to the next file made: a picture
// that arrives then is a source like any other, not a file the converter wrote.
TEST_F(HotFolder, APictureThatGetsTheInodeNumberOfAReplacedOutputIsConverted) {
    ASSERT_TRUE(make_jpeg(staging() / "bytes.jpg", 64, 48, 5));
    const std::string arrival = read_file(staging() / "bytes.jpg");
    ASSERT_TRUE(make_jpeg(src() / "a.jpg"));
    cycle();

    // Another compression: the output is made again and replaces the one before. Then a picture
    // is made beside the outputs and moved into the source folder. The file system hands out the
    // lowest free number of the folder's group: files are made until one gets the freed number
    // (another program on the machine may take it first: the output is then replaced again). One
    // that never hands a number on (a memory file system) cannot show this; the comparison itself
    // is ARememberedFileIsNotALaterFileWithItsInodeNumber's.
    bool handed_on = false;
    for (int attempt = 0; attempt < 10 && !handed_on; ++attempt) {
        const ino_t freed = inode_of(out() / "a.tif");
        ASSERT_NE(freed, 0u);
        settings(tiff + "[TIFF]\ncompress=" + (attempt % 2 == 0 ? "2" : "1") + "\n");
        EXPECT_EQ(count_of(cycle(), converted_line("a.jpg")), 1u);
        ASSERT_NE(inode_of(out() / "a.tif"), freed) << "the output before was replaced";
        handed_on = file_with_inode(out(), freed, src() / "b.jpg", arrival);
    }
    if (!handed_on) {
        GTEST_SKIP() << "this file system did not hand the freed inode number on";
    }
    const std::string report = cycle();

    EXPECT_EQ(count_of(report, converted_line("b.jpg")), 1u) << report;
    EXPECT_TRUE(fs::exists(out() / "b.tif")) << report;
    EXPECT_NE(report.find("converted files: 1\r\n"), std::string::npos) << report;
}

// What a cycle converted is not converted again while the source, its output and the settings
// that shape it are unchanged; a change of any of them converts it again.
TEST_F(HotFolder, ACycleConvertsAgainOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool a_again; // a.jpg is converted again
        bool b_again; // b.jpg, which the change does not touch, is converted again
    };
    const Case cases[] = {
        {"nothing", [] {}, false, false},
        {"the number of conversions at once", [this] { settings(tiff + "threads=2\n"); }, false,
         false},
        {"a source rewritten", [this] { ASSERT_TRUE(make_jpeg(src() / "a.jpg", 64, 48, 9)); }, true,
         false},
        {"a source replaced by a copy of itself",
         [this] {
             fs::copy_file(src() / "a.jpg", staging() / "a.jpg");
             fs::rename(staging() / "a.jpg", src() / "a.jpg");
         },
         true, false},
        {"an output removed", [this] { fs::remove(out() / "a.tif"); }, true, false},
        {"an output rewritten", [this] { write_file(out() / "a.tif", "someone else's file"); },
         true, false},
        {"an option of the format", [this] { settings(tiff + "[TIFF]\ncompress=2\n"); }, true,
         true},
        {"the size", [this] { settings(tiff + "size=32x24\n"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src());
        fs::remove_all(out());
        fs::create_directories(src());
        fs::create_directories(out());
        written = {};
        settings(tiff);
        ASSERT_TRUE(make_jpeg(src() / "a.jpg", 64, 48, 1));
        ASSERT_TRUE(make_jpeg(src() / "b.jpg", 64, 48, 2));
        const std::string first = cycle();
        ASSERT_EQ(count_of(first, " converted\r\n"), 2u) << first;
        const auto b_output = stamp_of((out() / "b.tif").string());
        ASSERT_TRUE(b_output);

        c.change();
        const std::string second = cycle();

        EXPECT_EQ(count_of(second, converted_line("a.jpg")), c.a_again ? 1u : 0u) << second;
        EXPECT_EQ(count_of(second, converted_line("b.jpg")), c.b_again ? 1u : 0u) << second;
        const unsigned again = (c.a_again ? 1u : 0u) + (c.b_again ? 1u : 0u);
        EXPECT_NE(second.find("converted files: " + std::to_string(again) + "\r\n"),
                  std::string::npos)
            << second;
        const auto b_now = stamp_of((out() / "b.tif").string());
        ASSERT_TRUE(b_now);
        EXPECT_EQ(b_output->matches(*b_now), !c.b_again) << "b.tif made again or left alone";
        EXPECT_TRUE(fs::exists(out() / "a.tif"));
    }
}

// WebP, AVIF and HEIC outputs in a hot folder: each arrival is converted once, into a file of its
// format, and made again when an option of its format changes.
TEST_F(HotFolder, WebpAvifAndHeicOutputsAreMadeAgainWhenTheirOptionsChange) {
    const struct {
        int format;
        const char* output;
        const char* reader;
        const char* options;
        const char* changed;
    } cases[] = {
        {format::webp, "a.webp", "WEBP", "[WEBP]\nquality=70\n",
         "[WEBP]\nquality=70\nlossless=1\n"},
        {format::avif, "a.avif", "HEIC", "[AVIF]\nquality=40\n", "[AVIF]\nquality=41\n"},
        {format::heic, "a.heic", "HEIC", "", "[HEIC]\nquality=30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove_all(src());
        fs::remove_all(out());
        fs::create_directories(src());
        fs::create_directories(out());
        written = {};
        const std::string format = "image_type=" + std::to_string(c.format) + "\n";
        settings(format + c.options);
        arrive("a.jpg", 3);
        EXPECT_EQ(count_of(cycle(), converted_line("a.jpg")), 1u);
        EXPECT_EQ(testing::read_back(out() / c.output).format, c.reader);
        EXPECT_EQ(count_of(cycle(), " converted\r\n"), 0u) << "nothing changed";
        settings(format + c.changed);
        EXPECT_EQ(count_of(cycle(), converted_line("a.jpg")), 1u) << "an option of the format";
        EXPECT_EQ(testing::entry_names(out()), std::set<std::string>{c.output});
    }
}

// Twelve pictures arriving one by one, before and during the cycles, some still being written
// when a cycle lists them: every one is converted, exactly once.
TEST_F(HotFolder, EveryArrivalIsConvertedExactlyOnce) {
    std::vector<std::string> names;
    for (int number = 1; number <= 12; ++number) {
        names.push_back("p" + std::to_string(100 + number) + ".jpg");
    }
    std::size_t next = 0;
    unsigned seed = 1;
    const auto arrive_next = [&] {
        if (next < names.size()) {
            arrive(names[next++], seed++);
        }
    };
    // A picture that a slow writer has begun: its second half comes while the cycle lists it.
    std::string slow_rest;
    std::string slow_name;
    const auto begin_slow = [&] {
        if (next >= names.size()) {
            return;
        }
        slow_name = names[next++];
        ASSERT_TRUE(make_jpeg(staging() / slow_name, 64, 48, seed++));
        const std::string bytes = read_file(staging() / slow_name);
        fs::remove(staging() / slow_name);
        write_file(src() / slow_name, bytes.substr(0, bytes.size() / 2));
        slow_rest = bytes.substr(bytes.size() / 2);
    };
    during_cycle = [&] {
        if (!slow_rest.empty()) {
            std::ofstream(src() / slow_name, std::ios::binary | std::ios::app) << slow_rest;
            slow_rest.clear();
        }
        arrive_next();
    };

    std::string log;
    for (int round = 0; round < 20 && (next < names.size() || round < 8); ++round) {
        if (round % 3 == 1) {
            begin_slow();
        } else {
            arrive_next();
        }
        log += cycle();
    }
    during_cycle = {};
    log += cycle(); // the last arrival during a cycle is converted by the next one
    log += cycle();

    ASSERT_EQ(next, names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(count_of(log, converted_line(name)), 1u) << name << "\n" << log;
        EXPECT_TRUE(fs::exists(out() / (fs::path(name).stem().string() + ".tif"))) << name;
    }
    EXPECT_EQ(count_of(log, " converted\r\n"), names.size()) << log;
    EXPECT_EQ(testing::entry_names(out()).size(), names.size());
}

// What the process remembers stays as large as what is there: cycles over the same folder add
// nothing, and what is removed is forgotten.
TEST_F(HotFolder, TheMemoryStaysAtWhatIsThere) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        ASSERT_TRUE(make_jpeg(src() / ("p" + std::to_string(seed) + ".jpg"), 64, 48, seed));
    }
    for (int round = 0; round < 4; ++round) {
        cycle();
        EXPECT_EQ(written.outputs.size(), 6u) << "round " << round;
        EXPECT_EQ(written.sources.size(), 6u) << "round " << round;
    }
    // Another format replaces nothing: the outputs of both formats are there.
    settings("image_type=" + std::to_string(format::png) + "\n");
    cycle();
    cycle();
    EXPECT_EQ(testing::entry_names(out()).size(), 12u);
    EXPECT_EQ(written.outputs.size(), 12u);
    EXPECT_EQ(written.sources.size(), 6u);

    // A source gone, and an output gone.
    fs::remove(src() / "p1.jpg");
    fs::remove(out() / "p2.png");
    fs::remove(out() / "p3.tif");
    cycle(); // converts p2 again
    EXPECT_EQ(testing::entry_names(out()).size(), 11u);
    EXPECT_EQ(written.outputs.size(), 11u);
    EXPECT_EQ(written.sources.size(), 5u);
}

// A file of the converter's that was removed, and a later file that got its inode number: the
// later one is not a file the converter wrote, and a walk takes it.
TEST_F(HotFolder, ARememberedFileIsNotALaterFileWithItsInodeNumber) {
    const fs::path output = src() / "made.jpg";
    ASSERT_TRUE(make_jpeg(output));
    const FileStamp made = stamp_of(output.string())->without_change_time();
    written.add_output(output.string(), made);
    ASSERT_TRUE(written.wrote(*stamp_of(output.string())));
    fs::remove(output);
    ASSERT_TRUE(make_jpeg(src() / "later.jpg", 80, 60, 3));
    const FileStamp later = *stamp_of((src() / "later.jpg").string());

    // Remembered under the later file's device and inode, as when its number was handed on.
    FileStamp reused = made;
    reused.file = later.file;
    written.outputs.clear();
    written.add_output(output.string(), reused);
    EXPECT_FALSE(written.wrote(later));
    WalkRules rules;
    rules.written = &written;
    EXPECT_EQ(paths_of(folder_sources(src().string(), rules)),
              std::vector<std::string>{(src() / "later.jpg").string()});

    written.forget_gone();
    EXPECT_TRUE(written.outputs.empty()) << "its path no longer names it";
}

// A combined document of the hot folder is made again only when its files change.
TEST_F(HotFolder, ACombinedDocumentIsNotMadeAgainOfTheSameFiles) {
    settings("image_type=" + std::to_string(format::pdf) + "\n[PDF]\nadjoin=1\nname=drop\n");
    ASSERT_TRUE(make_jpeg(src() / "a.jpg", 64, 48, 1));
    ASSERT_TRUE(make_jpeg(src() / "b.jpg", 64, 48, 2));
    write_file(src() / "broken.jpg", "no picture");
    EXPECT_NE(cycle().find("converted files: 3\r\n"), std::string::npos);
    ASSERT_EQ(testing::entry_names(out()), std::set<std::string>{"drop.pdf"});
    const auto document = stamp_of((out() / "drop.pdf").string());

    for (int round = 0; round < 3; ++round) {
        const std::string report = cycle();
        EXPECT_NE(report.find("converted files: 0\r\n"), std::string::npos) << report;
    }
    EXPECT_EQ(testing::entry_names(out()), std::set<std::string>{"drop.pdf"});
    EXPECT_TRUE(document->matches(*stamp_of((out() / "drop.pdf").string())));

    // A new arrival makes a new document of all of them, beside the first.
    arrive("c.jpg", 3);
    EXPECT_NE(cycle().find("converted files: 4\r\n"), std::string::npos);
    cycle();
    EXPECT_EQ(testing::entry_names(out()), (std::set<std::string>{"drop.pdf", "drop (2).pdf"}));
}

// A picture whose upload has only begun when a cycle reads it cannot be read: that is reported
// once, and later cycles pass over it while it stays as it is; once it is whole it is converted.
// A damaged file that never changes is reported once however many cycles look at it, and what is
// remembered of it goes with it.
TEST_F(HotFolder, AnUnreadableSourceIsReportedOnceWhileItIsUnchanged) {
    ASSERT_TRUE(make_jpeg(staging() / "whole.jpg", 64, 48, 4));
    const std::string bytes = read_file(staging() / "whole.jpg");
    const auto unreadable = [this](const std::string& name) {
        return "The file " + (src() / name).string() + " cannot be read by Pixavo\r\n";
    };
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        fs::remove_all(src());
        fs::remove_all(out());
        fs::create_directories(src());
        fs::create_directories(out());
        written = {};
        settings(tiff + "threads=" + threads + "\n");
        write_file(src() / "partial.jpg", bytes.substr(0, 100));
        write_file(src() / "damaged.jpg", "no picture at all");

        const std::string first = cycle();
        EXPECT_EQ(count_of(first, unreadable("partial.jpg")), 1u) << first;
        EXPECT_EQ(count_of(first, unreadable("damaged.jpg")), 1u) << first;
        const std::string second = cycle();
        EXPECT_EQ(count_of(second, "cannot be read"), 0u) << second;

        write_file(src() / "partial.jpg", bytes); // the upload is complete
        const std::string third = cycle();
        EXPECT_EQ(count_of(third, converted_line("partial.jpg")), 1u) << third;
        EXPECT_EQ(count_of(third, "cannot be read"), 0u) << third;
        EXPECT_TRUE(fs::exists(out() / "partial.tif"));
        const std::string fourth = cycle();
        EXPECT_EQ(count_of(fourth, "cannot be read"), 0u) << fourth;
        EXPECT_EQ(count_of(fourth, " converted\r\n"), 0u) << fourth;
        EXPECT_EQ(written.unreadable.size(), 1u) << "the completed upload is no longer remembered";

        fs::remove(src() / "damaged.jpg");
        cycle();
        EXPECT_TRUE(written.unreadable.empty());
    }
}

// A source that the delete option cannot remove stays; its output is not made again under a new
// name every cycle.
TEST_F(HotFolder, ASourceThatCannotBeDeletedIsNotConvertedAgain) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "mounting a read-only file system needs root";
    }
    if (::mount("tmpfs", src().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "no tmpfs here";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{src()};
    ASSERT_TRUE(make_jpeg(src() / "a.jpg"));
    ASSERT_EQ(::mount(nullptr, src().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    settings("image_type=" + std::to_string(format::png) + "\ndelete=1\n");

    const std::string first = cycle();
    ASSERT_NE(first.find("could not be deleted"), std::string::npos) << first;
    for (int round = 0; round < 3; ++round) {
        const std::string report = cycle();
        EXPECT_EQ(report.find(" converted\r\n"), std::string::npos) << report;
    }
    EXPECT_EQ(testing::entry_names(out()), std::set<std::string>{"a.png"});
}

} // namespace
} // namespace pixavo
