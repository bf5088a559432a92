// Whole jobs through run_job: the report byte for byte, the choice of sources for each kind of run,
// the early ends, and conversions side by side in worker processes.
#include "child_process.h"
#include "conversion_fixture.h"
#include "jobs/run_job.h"
#include "locations.h"
#include "model/job_log.h"
#include "process_table.h"
#include "sample_images.h"
#include "selection_file.h"
#include "temp_dir.h"
#include "workers/picture_memory.h"
#include "workers/scheduler.h"
#include "workers/time_limit.h"
#include "written_bytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stop_token>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(RunArgumentsKinds, Cases) {
    struct Case {
        std::vector<std::string> args;
        RunKind kind;
        std::optional<std::pair<std::string, std::string>> paths;
    };
    const Case cases[] = {
        {{}, RunKind::Silent, std::nullopt},
        {{"Y"}, RunKind::Interactive, std::nullopt},
        {{"Yes please"},
         RunKind::Interactive,
         std::pair<std::string, std::string>{"Yes", "please"}},
        // Two arguments are a source and its target, also when the first begins with "Y".
        {{"Yosemite.jpg", "out.png"},
         RunKind::SingleFile,
         std::pair<std::string, std::string>{"Yosemite.jpg", "out.png"}},
        {{"Y", "out.png"},
         RunKind::SingleFile,
         std::pair<std::string, std::string>{"Y", "out.png"}},
        {{"", ""}, RunKind::SingleFile, std::pair<std::string, std::string>{"", ""}},
        {{"y"}, RunKind::SingleFile, std::nullopt},
        {{"/p/a.jpg /o/b c.png"},
         RunKind::SingleFile,
         std::pair<std::string, std::string>{"/p/a.jpg", "/o/b c.png"}},
        {{"/p/with blank.jpg", "/o/out put.png"},
         RunKind::SingleFile,
         std::pair<std::string, std::string>{"/p/with blank.jpg", "/o/out put.png"}},
        {{"/p/a.jpg", "/o", "b.png"},
         RunKind::SingleFile,
         std::pair<std::string, std::string>{"/p/a.jpg", "/o b.png"}},
    };
    for (const auto& c : cases) {
        const RunArguments arguments{c.args};
        EXPECT_EQ(run_kind(arguments), c.kind) << arguments.text();
        EXPECT_EQ(single_file_paths(arguments), c.paths) << arguments.text();
    }
}

// A window that records what the job shows, for runs that would have one.
class RecordingWindow final : public JobWindow, public Progress {
public:
    void open() override { opened = true; }
    Progress& progress() override { return *this; }
    void finish(const fs::path& job_log) override { finished_with = job_log; }
    void show_file(std::string_view path) override { files.emplace_back(path); }
    void set_status(std::string_view) override {}
    void set_bar(int position) override { bars.push_back(position); }
    void pause(int) override {}

    std::vector<std::string> files;
    std::vector<int> bars;
    std::optional<fs::path> finished_with;
    bool opened = false;
};

class RunJob : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src());
        fs::create_directories(out());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        JobLog::empty_file(job_log()); // as every converter start does
    }

    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path job_log() const { return job_log_path(environment.temp_folder); }
    std::string log_text() const { return read_file(job_log()); }

    void settings(const std::string& extra) {
        write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                                  "\ntarget=" + out().string() + "\n" + extra);
    }
    std::string sample(const std::string& name) {
        const fs::path path = src() / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(make_jpeg(path));
        return path.string();
    }
    int run(std::vector<std::string> args = {}, JobWindow* window = nullptr) {
        return run_job(environment, RunArguments{std::move(args)}, window).code;
    }

    // The whole report of a job with default settings but for the format block and the body.
    std::string report(const std::string& format_block, const std::string& body, unsigned files,
                       const std::string& size = "") const {
        const std::string rule = "###############################################";
        return rule + "\r\nPixavo_imgmill v1.06\r\n" + rule + "\r\n\r\n" +
               "               source path: \t" + src().string() + "\r\n" +
               "               target path: \t" + out().string() + "\r\n" +
               "                 temp path: \t" + environment.temp_folder.string() + "/\r\n" +
               "                 move path: \t\r\n"
               "                   recurse: \t0\r\n"
               "            reproduce_path: \t0\r\n"
               "  reproduce_path_from_root: \t0\r\n"
               "reproduce_path_from_source: \t0\r\n"
               "                      move: \t0\r\n"
               "    reproduce_path_in_move: \t0\r\n"
               "            only_from_root: \t0\r\n"
               "          only_from_source: \t0\r\n"
               "                   density: \t150\r\n" +
               format_block + "            size: " + size + "\r\n\r\n" + rule + "\r\n\r\n" + body +
               "\r\n" + rule +
               "\r\n\r\nprocess finished\r\nconverted files: " + std::to_string(files) + "\r\n";
    }

    TempDir dir;
    JobEnvironment environment;
};

TEST_F(RunJob, ReportOfEachFormatBlockByteForByte) {
    struct Case {
        std::string settings;
        std::string block;
    };
    const Case cases[] = {
        {"[PARAMS]\nimage_type=7\n[PNG]\nquality=75\nprogressive=1\n",
         "      image_type: PNG\r\n         quality: 75\r\n     progressive: 1\r\n"},
        {"[PARAMS]\nimage_type=8\n[PS]\nps_type=5\nps_compress=3\n",
         "      image_type: PS\r\n         ps_type: EPT\r\n     ps_compress: ZIP\r\n"},
        {"[PARAMS]\nimage_type=8\n[PS]\nps_type=9\nps_compress=4\n", "      image_type: PS\r\n"},
        {"[PARAMS]\nimage_type=10\n[TIFF]\ncompress=6\ndpi_v=300\n",
         "      image_type: TIFF\r\n     compression: ZIP\r\nvert. resolution: 300\r\n"},
        {"[PARAMS]\nimage_type=10\n[TIFF]\ncompress=7\n",
         "      image_type: TIFF\r\nvert. resolution: 72\r\n"},
        {"[PARAMS]\nimage_type=0\n[BMP]\nbmp_type=2\n",
         "      image_type: BMP\r\n         ps_type: 16 million colors\r\n"},
        {"[PARAMS]\nimage_type=0\n[BMP]\nbmp_type=0\n",
         "      image_type: BMP\r\n         ps_type: Black & white\r\n"},
        {"[PARAMS]\nimage_type=11\n", "      image_type: Y, U, V files\r\n"},
        {"[PARAMS]\nimage_type=4\n[JPEG]\nquality=80\n",
         "      image_type: JPEG\r\n         quality: 80\r\n"},
        // No quality, the library's own: no line, as without the key.
        {"[PARAMS]\nimage_type=4\n[JPEG]\nquality=\n", "      image_type: JPEG\r\n"},
        {"[PARAMS]\nimage_type=4\n[JPEG]\nquality=101\n", "      image_type: JPEG\r\n"},
        {"[PARAMS]\nimage_type=4\n", "      image_type: JPEG\r\n"},
        {"", "      image_type: DCX\r\n"}, // the converter's default format
        {"[PARAMS]\nimage_type=12\n[WEBP]\nquality=80\nlossless=1\n",
         "      image_type: WebP\r\n         quality: 80\r\n        lossless: 1\r\n"},
        {"[PARAMS]\nimage_type=12\n[WEBP]\nquality=\n",
         "      image_type: WebP\r\n        lossless: 0\r\n"},
        {"[PARAMS]\nimage_type=13\n[AVIF]\nquality=50\n",
         "      image_type: AVIF\r\n         quality: 50\r\n"},
        {"[PARAMS]\nimage_type=13\n", "      image_type: AVIF\r\n"},
        {"[PARAMS]\nimage_type=14\n[HEIC]\nquality=35\n",
         "      image_type: HEIC\r\n         quality: 35\r\n"},
        {"[PARAMS]\nimage_type=14\n[HEIC]\nquality=101\n", "      image_type: HEIC\r\n"},
        // The encoder speed after the quality; 0 is a speed, none and 10 are not.
        {"[PARAMS]\nimage_type=13\n[AVIF]\nquality=50\nspeed=9\n",
         "      image_type: AVIF\r\n         quality: 50\r\n           speed: 9\r\n"},
        {"[PARAMS]\nimage_type=14\n[HEIC]\nspeed=0\n",
         "      image_type: HEIC\r\n           speed: 0\r\n"},
        {"[PARAMS]\nimage_type=13\n[AVIF]\nspeed=\n", "      image_type: AVIF\r\n"},
        {"[PARAMS]\nimage_type=14\n[HEIC]\nspeed=10\n", "      image_type: HEIC\r\n"},
    };
    const std::string source = sample("img1.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        settings(c.settings);
        fs::resize_file(job_log(), 0);
        fs::remove_all(out());
        fs::create_directory(out());
        EXPECT_EQ(run(), job_end::normal);
        EXPECT_EQ(log_text(), report(c.block, source + " converted\r\n", 1));
    }
}

TEST_F(RunJob, UnknownFormatConvertsNothing) {
    sample("img1.jpg");
    // A number that stays outside the table however many formats it holds.
    const std::string outside = std::to_string(output_formats.size());
    settings("[PARAMS]\nimage_type=" + outside + "\nsize=\n");
    EXPECT_EQ(run(), job_end::normal);
    EXPECT_EQ(
        log_text(),
        report("", "The output format " + outside + " is unknown: nothing is converted\r\n", 0));
    EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(RunJob, SizeAndFailuresInTheBody) {
    const std::string good = sample("a/good.jpg");
    write_file(src() / "bad.jpg", "not a picture");
    settings("[PARAMS]\nimage_type=3\nrecurse=1\nsize=32x32\n");
    EXPECT_EQ(run(), job_end::normal);
    const std::string log = log_text();
    // The order of the two files follows the file system's listing; each has its own lines.
    const std::string good_line = good + " converted\r\n";
    const std::string bad_line =
        "The file " + (src() / "bad.jpg").string() + " cannot be read by Pixavo\r\n";
    EXPECT_NE(log.find(good_line), std::string::npos) << log;
    EXPECT_NE(log.find(bad_line), std::string::npos) << log;
    EXPECT_NE(log.find("            size: 32x32\r\n\r\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 20), "converted files: 2\r\n");
    EXPECT_NE(log.find("                   recurse: \t1\r\n"), std::string::npos);
}

TEST_F(RunJob, EarlyEnds) {
    // No source folder: three lines and code 100, even with picked files waiting.
    write_file(environment.settings_file, "[FOLDERS]\ntarget=/t\n");
    write_selection_file(selection_file_path(environment.temp_folder), {sample("a.jpg")});
    RecordingWindow window;
    EXPECT_EQ(run({"Y"}, &window), job_end::no_source);
    EXPECT_FALSE(window.opened) << "the window shows only once the job will convert";
    EXPECT_EQ(log_text(), "Source key not found\r\niniPath: " + environment.settings_file.string() +
                              "\r\nCmdLine: Y\r\n");

    // No target folder: two lines and code 101.
    fs::resize_file(job_log(), 0);
    write_file(environment.settings_file, "[FOLDERS]\nsource=/s\ntarget=\n");
    EXPECT_EQ(run({"/a.jpg", "/b.png"}), job_end::no_target);
    EXPECT_EQ(log_text(), "Target key not found\r\nCmdLine: /a.jpg /b.png\r\n");

    // No settings file at all.
    fs::resize_file(job_log(), 0);
    fs::remove(environment.settings_file);
    EXPECT_EQ(run(), job_end::no_source);
    EXPECT_EQ(log_text().rfind("Source key not found\r\n", 0), 0u);

    // A single-file text without a blank does nothing at all.
    fs::resize_file(job_log(), 0);
    settings("");
    EXPECT_EQ(run({"y"}), job_end::normal);
    EXPECT_EQ(log_text(), "");

    // A job log that cannot be opened.
    fs::remove(job_log());
    fs::create_directory(job_log());
    EXPECT_EQ(run(), job_end::log_unavailable);
}

TEST_F(RunJob, InteractiveRunConvertsOnlyThePickedFiles) {
    sample("a.jpg");
    const std::string b = sample("b.jpg");
    const std::string c = sample("sub/c.jpg");
    settings("[PARAMS]\nimage_type=7\nrecurse=1\n");
    write_selection_file(selection_file_path(environment.temp_folder), {c, b});

    RecordingWindow window;
    EXPECT_EQ(run({"Y"}, &window), job_end::normal);
    EXPECT_EQ(testing::entry_names(out()), (std::set<std::string>{"b.png", "c.png"}));
    const std::string log = log_text();
    EXPECT_NE(log.find(c + " converted\r\n" + b + " converted\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 20), "converted files: 2\r\n");
    EXPECT_EQ(window.files, (std::vector<std::string>{c, b}));
    EXPECT_EQ(window.finished_with, job_log());
    EXPECT_TRUE(window.opened);
}

TEST_F(RunJob, SilentRunIgnoresTheSelectionFile) {
    sample("a.jpg");
    sample("b.jpg");
    settings("[PARAMS]\nimage_type=7\n");
    write_selection_file(selection_file_path(environment.temp_folder),
                         {(src() / "a.jpg").string()});
    RecordingWindow window;
    EXPECT_EQ(run({}, &window), job_end::normal);
    EXPECT_EQ(testing::entry_names(out()), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(window.files.empty()) << "a silent run shows no window";
    EXPECT_FALSE(window.finished_with);
}

TEST_F(RunJob, InteractiveRunWithoutSelectionFileWalksTheFolder) {
    sample("a.jpg");
    settings("[PARAMS]\nimage_type=7\n");
    RecordingWindow window;
    EXPECT_EQ(run({"Yes please"}, &window), job_end::normal);
    EXPECT_TRUE(fs::exists(out() / "a.png"));
    EXPECT_EQ(window.bars, (std::vector<int>{5, 15, 90, 95, 95, 100}));
    EXPECT_TRUE(window.finished_with);
}

TEST_F(RunJob, AWindowShowsEveryStageOfOneAtATimeAlsoWhereWorkersCouldBeHad) {
    // Only a conversion in the job's own process reports its stages.
    environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
    sample("a.jpg");
    sample("b.jpg");
    settings("[PARAMS]\nimage_type=7\nthreads=1\n");
    RecordingWindow window;
    EXPECT_EQ(run({"Y"}, &window), job_end::normal);
    EXPECT_EQ(testing::entry_names(out()), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(window.bars, (std::vector<int>{5, 15, 90, 95, 95, 100, 5, 15, 90, 95, 95, 100}));
}

TEST_F(RunJob, SelectionFileWithoutKeyZeroConvertsNothing) {
    sample("a.jpg");
    settings("[PARAMS]\nimage_type=7\n");
    write_file(selection_file_path(environment.temp_folder),
               "[FILES]\n1=" + (src() / "a.jpg").string() + "\n");
    EXPECT_EQ(run({"Y"}), job_end::normal);
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(
        log_text(),
        report("      image_type: PNG\r\n         quality: 1\r\n     progressive: 0\r\n", "", 0));
}

TEST_F(RunJob, SingleFileRun) {
    const std::string source = sample("a.jpg");
    settings("[PARAMS]\nimage_type=7\n");
    const std::string destination = (out() / "named b.tif").string();
    EXPECT_EQ(run({source, destination}), job_end::normal);
    EXPECT_EQ(testing::read_back(destination).format, "TIFF");
    EXPECT_EQ(log_text(),
              report("      image_type: PNG\r\n         quality: 1\r\n     progressive: 0\r\n",
                     source + " converted\r\n", 1));
}

TEST_F(RunJob, CombinedPdfChoice) {
    sample("a.jpg");
    sample("b.jpg");
    sample("sub/c.jpg");
    struct Case {
        std::string params;
        std::set<std::string> outputs;
    };
    const Case cases[] = {
        // Recursive: any non-zero choice makes one document.
        {"image_type=6\nrecurse=1\n[PDF]\nadjoin=2\nname=all\n", {"all.pdf"}},
        // The folder alone: only the value 1 counts.
        {"image_type=6\nrecurse=0\n[PDF]\nadjoin=2\nname=all\n", {"a.pdf", "b.pdf"}},
        {"image_type=6\nrecurse=0\n[PDF]\nadjoin=1\nname=all\n", {"all.pdf"}},
        // Another format with the choice set: one file per source.
        {"image_type=7\nrecurse=0\n[PDF]\nadjoin=1\nname=all\n",
         {"a.png", "b.png"}}, // TIFF and DCX with the window's adjoin box: one document, whatever
                              // the walk; the box
        // does nothing for other formats.
        {"image_type=10\nrecurse=1\nadjoin=2\n[PDF]\nname=all\n", {"all.tif"}},
        {"image_type=1\nrecurse=0\nadjoin=1\n[PDF]\nname=all\n", {"all.dcx"}},
        {"image_type=10\nrecurse=0\nadjoin=0\n[PDF]\nname=all\n", {"a.tif", "b.tif"}},
        {"image_type=7\nrecurse=0\nadjoin=1\n[PDF]\nname=all\n", {"a.png", "b.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        fs::remove_all(out());
        fs::create_directory(out());
        settings("[PARAMS]\n" + c.params);
        EXPECT_EQ(run(), job_end::normal);
        EXPECT_EQ(testing::entry_names(out()), c.outputs);
    }

    // Picked files in an interactive run with the choice 2 make one document too.
    fs::remove_all(out());
    fs::create_directory(out());
    settings("[PARAMS]\nimage_type=6\n[PDF]\nadjoin=2\nname=picked\n");
    write_selection_file(selection_file_path(environment.temp_folder),
                         {(src() / "b.jpg").string(), (src() / "a.jpg").string()});
    EXPECT_EQ(run({"Y"}), job_end::normal);
    EXPECT_EQ(testing::entry_names(out()), std::set<std::string>{"picked.pdf"});
    const std::string log = log_text();
    EXPECT_EQ(log.substr(log.size() - 20), "converted files: 2\r\n");
}

TEST_F(RunJob, ThreeScanCyclesLeaveThreeReports) {
    settings("[PARAMS]\nimage_type=7\n");
    environment.scan_cycle = true;
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_EQ(run(), job_end::normal);
    }
    const std::string log = log_text();
    const std::string one =
        report("      image_type: PNG\r\n         quality: 1\r\n     progressive: 0\r\n", "", 0);
    EXPECT_EQ(log, one + one + one);
}

} // namespace
} // namespace pixavo

namespace pixavo {
namespace {

// The same job converted one source at a time in this process and side by side in worker
// processes.
class SideBySide : public RunJob {
protected:
    // Where a run puts its outputs and moved sources.
    struct Folders {
        fs::path target;
        fs::path moved;
    };
    Folders beside() const { return {out(), dir / "moved"}; }
    // Folders of the source tree that do not exist when the job starts.
    Folders within() const { return {src() / "one" / "out", src() / "two" / "moved"}; }

    // A source tree in which outputs and move destinations meet: x.jpg and x.jpeg give the same
    // output, and one/a.jpg and two/a.jpg move to the same place.
    void make_sources() {
        fs::remove_all(src());
        unsigned seed = 1;
        for (const char* name : {"x.jpg", "x.jpeg", "one/a.jpg", "two/a.jpg", "b.jpg", "c.JPG",
                                 "one/d.jpg", "two/e.jpe", "f.jpg", "g.jpg", ".dot.jpg"}) {
            fs::create_directories((src() / name).parent_path());
            ASSERT_TRUE(testing::make_jpeg(src() / name, 80 + seed * 7, 60 + seed * 3, seed));
            ++seed;
        }
        write_file(src() / "bad.jpg", "no picture");
    }

    struct Outcome {
        std::string log;
        std::map<std::string, std::string> files; // path below the run's folders -> pixels or bytes
        std::map<std::string, std::string> outputs; // path below the target folder -> bytes
    };

    Outcome run_with(int threads, const std::string& params, const Folders& folders) {
        if (fresh_sources || !sources_made) {
            make_sources();
            sources_made = true;
        }
        fs::remove_all(out());
        fs::remove_all(dir / "moved");
        fs::create_directories(out());
        JobLog::empty_file(job_log());
        write_file(environment.settings_file,
                   "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + folders.target.string() +
                       "\nmove_path=" + folders.moved.string() +
                       "\n[PARAMS]\nthreads=" + std::to_string(threads) + "\n" + params);
        if (environment.worker.argv.empty() && !in_process) {
            environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        }
        EXPECT_EQ(run(), job_end::normal);

        Outcome outcome{log_text(), {}, {}};
        for (const fs::path& folder : {out(), dir / "moved", src()}) {
            if (!fs::exists(folder)) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (!entry.is_regular_file()) {
                    continue;
                }
                const std::string name = entry.path().lexically_relative(dir.path()).string();
                const std::string pixels = testing::pixel_signature(entry.path());
                outcome.files[name] =
                    pixels.empty() ? testing::without_write_times(read_file(entry.path())) : pixels;
                if (folder == out()) {
                    outcome.outputs[name] = testing::without_write_times(read_file(entry.path()));
                }
            }
        }
        return outcome;
    }

    bool in_process = false; // no worker command: every source is converted in the job's process
    // Each run makes its sources anew. Off: a run uses those of the run before, so that their
    // times, which some writers keep in the file (PNG), are the same too.
    bool fresh_sources = true;
    bool sources_made = false;
};

TEST_F(SideBySide, EveryThreadsValueGivesTheSameReportAndFiles) {
    struct Case {
        std::string params;
        bool within; // target and move folders inside the source tree
        unsigned sources;
    };
    const Case cases[] = {
        // Meeting outputs replace each other; meeting moves take free names.
        {"recurse=1\nimage_type=7\nmove=1\n", false, 11},
        // Free output names.
        {"recurse=1\nimage_type=10\ndelete=1\nreproduce_path=1\nreproduce_path_from_root=1\n",
         false, 11},
        // Three planes each.
        {"recurse=1\nimage_type=11\n", false, 11},
        // The folder alone: the dot file is a source too; x.jpg and x.jpeg still meet.
        {"recurse=0\nimage_type=7\nmove=1\n", false, 8},
        // Outputs and moved sources land in folders of the source tree that do not exist when the
        // job starts: they are not sources of this job, whenever the walk would reach them.
        {"recurse=1\nimage_type=4\nmove=1\n", true,
         11}, // One document of every source, its pages made side by side: a PDF, a TIFF, a DCX.
        {"recurse=1\nimage_type=6\nmove=1\n[PDF]\nadjoin=1\nname=all\n", false, 11},
        {"recurse=1\nimage_type=10\nadjoin=1\n[TIFF]\ncompress=4\n", false, 11},
        // The collecting walk of the folder alone skips dot files.
        {"recurse=0\nimage_type=1\nadjoin=1\n[PDF]\nname=all\n", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const Folders folders = c.within ? within() : beside();
        const Outcome one = run_with(1, c.params, folders);
        EXPECT_NE(one.log.find("converted files: " + std::to_string(c.sources) + "\r\n"),
                  std::string::npos)
            << one.log;
        EXPECT_GT(one.files.size(), 10u);
        for (const int threads : {2, 0}) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            const Outcome other = run_with(threads, c.params, folders);
            EXPECT_EQ(other.log, one.log);
            EXPECT_EQ(other.files, one.files);
        }
    }
}

std::map<std::string, std::string> without_write_times(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) {
        bytes = testing::without_write_times(bytes);
    }
    return files;
}

TEST_F(SideBySide, WorkersWriteTheSameBytesAsTheJobsOwnProcess) {
    // Workers start with another allocator setup (worker_environment.h); that must not show in
    // the files.
    const char* const formats[] = {
        "image_type=7\n[PNG]\nquality=75\n",
        "image_type=10\n[TIFF]\ncompress=4\n",
        "image_type=4\n",
        "image_type=0\n",
    };
    fresh_sources = false; // the runs move and delete nothing
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const std::string params = std::string("recurse=1\n") + format;
        in_process = true;
        environment.worker.argv.clear();
        const Outcome here = run_with(1, params, beside());
        in_process = false;
        EXPECT_GT(here.outputs.size(), 5u);
        for (const int threads : {1, 0}) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            // Each worker that starts leaves a line in `started`.
            const fs::path started = dir / "started";
            fs::remove(started);
            environment.worker.argv = {"/bin/sh", "-c",
                                       "echo >> '" + started.string() + "'; exec \"$0\" \"$@\"",
                                       PIXAVO_CONVERTER, "--conversion-worker"};
            const Outcome workers = run_with(threads, params, beside());
            const std::string lines = fs::exists(started) ? read_file(started) : "";
            const auto count = std::count(lines.begin(), lines.end(), '\n');
            if (threads == 1) {
                EXPECT_EQ(count, 1) << "one at a time runs in one worker";
            } else {
                EXPECT_GE(count, 1);
            }
            EXPECT_EQ(workers.log, here.log);
            EXPECT_TRUE(without_write_times(workers.outputs) == without_write_times(here.outputs))
                << "the outputs' bytes differ";
        }
    }
}

TEST_F(RunJob, AJobRemovesWhatEndedProcessesLeftInItsTargetWhereverItConverts) {
    // The number of a process that has ended and been waited for.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string live = ".pixavo-" + std::to_string(::getpid()) + "-abc123";
    sample("a.jpg");
    for (const bool in_workers : {false, true}) {
        SCOPED_TRACE(in_workers ? "in workers" : "in the job's process");
        fs::remove_all(out());
        fs::create_directories(out() / (".pixavo-" + gone + "-Pages1"));
        write_file(out() / (".pixavo-" + gone + "-Pages1") / "page-000001.tif", "page");
        write_file(out() / (".a.jpg.pixavo-" + gone + "-xyz789"), "partial copy");
        write_file(out() / live, "being written");
        if (in_workers) {
            environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        } else {
            environment.worker.argv.clear();
        }
        settings("[PARAMS]\nimage_type=7\nthreads=1\n");
        EXPECT_EQ(run(), job_end::normal);
        EXPECT_EQ(testing::entry_names(out()), (std::set<std::string>{"a.png", live}));
    }
}

TEST_F(RunJob, AMoveJobRemovesWhatEndedProcessesLeftInItsMoveFolder) {
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const fs::path moved = dir / "moved";
    const std::string stale = ".a.jpg.pixavo-" + std::to_string(ended) + "-xyz789";
    const std::string live = ".a.jpg.pixavo-" + std::to_string(::getpid()) + "-abc123";
    fs::create_directories(moved);
    write_file(moved / stale, "partial copy");
    write_file(moved / live, "being written");
    sample("a.jpg");
    settings("move_path=" + moved.string() + "\n[PARAMS]\nimage_type=7\nmove=1\n");

    EXPECT_EQ(run(), job_end::normal);

    EXPECT_EQ(testing::entry_names(moved), (std::set<std::string>{"a.jpg", live}));
}

// Asks for a stop when the job shows the source with the given number (1 for the first).
class StopAtFile final : public Progress {
public:
    StopAtFile(std::stop_source& stop, std::size_t number) : stop_(stop), number_(number) {}
    void show_file(std::string_view) override {
        if (++shown_ == number_) {
            stop_.request_stop();
        }
    }
    void set_status(std::string_view) override {}
    void set_bar(int) override {}
    void pause(int) override {}

private:
    std::stop_source& stop_;
    std::size_t number_;
    std::size_t shown_ = 0;
};

// A stop is seen between sources, in the job's own process and with workers alike: the job
// returns without its summary, every source logged as converted is moved and has its output, and
// every other source keeps its place and leaves no output, nor any hidden file.
TEST_F(SideBySide, AStopIsSeenBetweenSources) {
    struct Case {
        const char* what;
        bool in_process;
        int threads;
        std::size_t stop_at; // the number of the source being shown when the stop comes
    };
    const Case cases[] = {
        {"at the first source, here", true, 1, 1},
        {"at the third source, here", true, 1, 3},
        {"at the third source, in workers", false, 2, 3},
        {"at the sixth source, one worker", false, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_sources();
        fs::remove_all(out());
        fs::remove_all(dir / "moved");
        fs::create_directories(out());
        JobLog::empty_file(job_log());
        settings("move_path=" + (dir / "moved").string() +
                 "\n[PARAMS]\nrecurse=1\nimage_type=7\nmove=1\nthreads=" +
                 std::to_string(c.threads) + "\n");
        environment.worker.argv.clear();
        if (!c.in_process) {
            environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        }
        std::stop_source stop;
        environment.stop = stop.get_token();
        StopAtFile progress(stop, c.stop_at);

        EXPECT_EQ(run_job(environment, RunArguments{}, nullptr, &progress).code, job_end::normal);

        const std::string log = log_text();
        EXPECT_EQ(log.find("converted files:"), std::string::npos) << log;
        std::size_t converted = 0;
        std::size_t kept = 0;
        for (const auto& entry : fs::recursive_directory_iterator(src())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "bad.jpg") {
                ++kept;
                EXPECT_EQ(log.find(entry.path().string() + " converted\r\n"), std::string::npos)
                    << "a source logged as converted stayed: " << entry.path();
            }
        }
        if (fs::exists(dir / "moved")) {
            for (const auto& entry : fs::recursive_directory_iterator(dir / "moved")) {
                converted += entry.is_regular_file() ? 1 : 0;
            }
        }
        std::size_t converted_lines = 0;
        for (auto at = log.find(" converted\r\n"); at != std::string::npos;
             at = log.find(" converted\r\n", at + 1)) {
            ++converted_lines;
        }
        EXPECT_EQ(converted_lines, converted) << log;
        EXPECT_EQ(testing::entry_names(out()).size(), converted) << log;
        EXPECT_EQ(kept + converted, 11u) << "every source is either converted or kept";
        EXPECT_LT(converted, c.stop_at) << "a source shown at or after the stop was finished";
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".pixavo-"), std::string::npos)
                << "left: " << entry.path();
        }
    }
    environment.stop = {};
}

TEST_F(SideBySide, ThreadsAreCappedAtTheCores) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_LE(conversions_at_once(1000), cores);
    EXPECT_EQ(conversions_at_once(1000), conversions_at_once(0));
    EXPECT_EQ(conversions_at_once(1), 1u);

    // Each worker that starts leaves a line in `started`.
    const fs::path started = dir / "started";
    environment.worker.argv = {"/bin/sh", "-c",
                               "echo >> '" + started.string() + "'; exec \"$0\" \"$@\"",
                               PIXAVO_CONVERTER, "--conversion-worker"};
    const std::string params = "recurse=1\nimage_type=7\nmove=1\n";
    const Outcome many = run_with(1000, params, beside());
    const std::string lines = fs::exists(started) ? read_file(started) : "";
    EXPECT_LE(static_cast<unsigned>(std::count(lines.begin(), lines.end(), '\n')),
              conversions_at_once(0));
    const Outcome one = run_with(1, params, beside());
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(many.files, one.files);
}

TEST_F(SideBySide, PagesAreToldOfInListOrderOnceTheirFilesAreWritten) {
    if (conversions_at_once(2) < 2) {
        GTEST_SKIP() << "side by side needs two cores";
    }
    // The first page takes far longer than the others, which the second worker makes meanwhile.
    const std::string text = "[PARAMS]\nimage_type=6\n[PDF]\nadjoin=1\ndpi=72\n";
    const JobSettings settings = read_job_settings(IniDocument::parse(text));
    std::vector<SourcePlan> pages;
    for (int n = 0; n < 6; ++n) {
        const fs::path source = src() / ("p" + std::to_string(n) + ".jpg");
        const std::size_t side = n == 0 ? 2400 : 40;
        ASSERT_TRUE(make_jpeg(source, side, side, static_cast<unsigned>(n + 1)));
        pages.push_back(page_plan(settings, output_formats[6], source.string(),
                                  (out() / ("page-" + std::to_string(n) + ".pdf")).string()));
    }
    ConversionRun run;
    run.at_once = 2;
    run.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
    run.settings_text = text;
    JobLog log = JobLog::in_memory();
    NullProgress progress;
    ConversionContext context{settings, &output_formats[6], log, progress};

    std::vector<std::size_t> told;
    std::vector<std::size_t> made_before_told; // pages whose file was there when told
    const auto results =
        make_pages(context, pages, run, [&](std::size_t index, const PageResult& page) {
            told.push_back(index);
            if (page.outcome == ConversionOutcome::Written && fs::exists(pages[index].output) &&
                fs::file_size(pages[index].output) > 0) {
                made_before_told.push_back(index);
            }
        });
    const std::vector<std::size_t> in_order{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(told, in_order);
    EXPECT_EQ(made_before_told, in_order);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, ConversionOutcome::Written);
    }
}

// A job whose workers stop themselves as they start, so that the test decides when each one runs
// and can end one at a chosen moment. The job runs on a thread of its own.
class HeldWorkers : public RunJob {
protected:
    void SetUp() override {
        RunJob::SetUp();
        if (conversions_at_once(2) < 2) {
            GTEST_SKIP() << "side by side needs two cores";
        }
        environment.worker.argv = {"/bin/sh", "-c", "kill -STOP $$; exec \"$0\" \"$@\"",
                                   PIXAVO_CONVERTER, "--conversion-worker"};
    }
    void TearDown() override {
        // Whatever happened, no worker is left behind and the job ends.
        while (job.joinable() && !done) {
            for (const pid_t pid : testing::children_of(::getpid())) {
                ::kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (job.joinable()) {
            job.join();
        }
    }

    // Picked files converted with two workers, moved when converted, or as `params` say. A run
    // with other arguments than "Y" (a silent one: none) converts what it finds instead.
    void start(const std::vector<std::string>& picked,
               const std::string& params = "image_type=7\nmove=1\nthreads=2\n",
               std::vector<std::string> args = {"Y"}, JobWindow* window = nullptr) {
        settings("move_path=" + (dir / "moved").string() + "\n[PARAMS]\n" + params);
        write_selection_file(selection_file_path(environment.temp_folder), picked);
        done = false;
        job = std::thread([this, window, args = std::move(args)] {
            job_thread = ::gettid();
            code = run(args, window);
            done = true;
        });
    }

    std::vector<pid_t> held() const {
        std::vector<pid_t> pids;
        for (const pid_t pid : testing::children_of(::getpid())) {
            if (testing::facts_of(pid).state == 'T') {
                pids.push_back(pid);
            }
        }
        return pids;
    }

    // The job has handed out what it can and waits for its workers.
    bool job_waits() const {
        std::istringstream in(testing::proc_file("/proc/self/task/" +
                                                 std::to_string(job_thread.load()) + "/syscall"));
        std::string number;
        in >> number;
        return number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll);
    }
    // How often the job's thread has gone to sleep so far.
    long job_sleeps() const {
        std::istringstream in(
            testing::proc_file("/proc/self/task/" + std::to_string(job_thread.load()) + "/status"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                return std::atol(line.c_str() + line.find(':') + 1);
            }
        }
        return -1;
    }

    // Lets every worker run until the job has ended.
    void release_until_done() {
        ASSERT_TRUE(testing::eventually([&] {
            for (const pid_t pid : held()) {
                ::kill(pid, SIGCONT);
            }
            return done.load();
        }));
        job.join();
    }

    // Checks each picked source: either converted and moved, or kept in place with one line saying
    // why. Returns the sources that were not converted.
    std::vector<std::string> check_sources(const std::vector<std::string>& picked) {
        const std::string log = log_text();
        std::vector<std::string> kept;
        for (const auto& source : picked) {
            SCOPED_TRACE(source);
            const std::string moved_to = (dir / "moved" / fs::path(source).filename()).string();
            if (log.find(source + " converted\r\n") != std::string::npos) {
                EXPECT_NE(log.find("The file " + source + " has been moved to " + moved_to),
                          std::string::npos);
                EXPECT_FALSE(fs::exists(source));
                EXPECT_TRUE(fs::exists(moved_to));
            } else {
                kept.push_back(source);
                EXPECT_TRUE(fs::exists(source));
                EXPECT_FALSE(fs::exists(moved_to));
            }
        }
        EXPECT_NE(log.find("converted files: " + std::to_string(picked.size()) + "\r\n"),
                  std::string::npos)
            << log;
        return kept;
    }

    std::thread job;
    std::atomic<pid_t> job_thread{0};
    std::atomic<bool> done{false};
    int code = -1;
};

TEST_F(HeldWorkers, AWorkerThatDiesBetweenTwoSourcesCostsOneSource) {
    // k.jpeg meets k.jpg (the same output) and m.jpe meets m.jpg, so whichever worker runs first
    // comes to a source that must wait for the held one, and sits idle.
    const std::vector<std::string> picked = {sample("m.jpg"), sample("k.jpg"), sample("k.jpeg"),
                                             sample("m.jpe"), sample("n.jpg"), sample("p.jpg")};
    start(picked);
    std::vector<pid_t> workers;
    ASSERT_TRUE(testing::eventually([&] {
        workers = held();
        return workers.size() == 2 && job_waits();
    }));
    const pid_t idle = workers[0];
    ::kill(idle, SIGCONT);
    // Idle for good: it waits for input while the job waits for answers, and the job did not wake
    // up meanwhile (so it has sent nothing that this worker has yet to read).
    ASSERT_TRUE(testing::eventually([&] {
        const long sleeps = job_sleeps();
        return job_waits() && testing::waiting_on_input(idle) && job_waits() &&
               job_sleeps() == sleeps;
    }));
    ::kill(idle, SIGKILL);
    release_until_done();
    EXPECT_EQ(code, job_end::normal);

    const auto kept = check_sources(picked);
    ASSERT_EQ(kept.size(), 1u) << log_text();
    EXPECT_NE(log_text().find("The file " + kept[0] +
                              " could not be converted: its conversion process could not be "
                              "reached\r\n"),
              std::string::npos)
        << log_text();
}

TEST_F(HeldWorkers, AWorkerThatDiesHoldingASourceCostsThatSource) {
    const std::vector<std::string> picked = {sample("a.jpg"), sample("b.jpg"), sample("c.jpg"),
                                             sample("d.jpg")};
    start(picked);
    std::vector<pid_t> workers;
    ASSERT_TRUE(testing::eventually([&] {
        workers = held();
        return workers.size() == 2 && job_waits();
    }));
    ::kill(workers[0], SIGKILL);
    release_until_done();
    EXPECT_EQ(code, job_end::normal);

    const auto kept = check_sources(picked);
    ASSERT_EQ(kept.size(), 1u) << log_text();
    EXPECT_NE(log_text().find("The file " + kept[0] +
                              " could not be converted: its conversion process ended "
                              "unexpectedly\r\n"),
              std::string::npos)
        << log_text();
}

using namespace std::chrono_literals;

// The time limits of the job's sources are measured on a clock that the test moves on: a limit
// passes when the test says so, never because the machine is slow.
// A job whose budget holds one large picture: while it converts, the next large one waits and a
// small one after it goes ahead to the other worker; the log keeps the order of the list.
TEST_F(HeldWorkers, LargePicturesBeyondTheMemoryBudgetWaitWhileSmallOnesGoAhead) {
    const auto picture = [&](const std::string& name, std::size_t side) {
        const fs::path path = src() / name;
        EXPECT_TRUE(make_jpeg(path, side, side));
        return path.string();
    };
    const std::vector<std::string> picked = {picture("large1.jpg", 160), picture("large2.jpg", 160),
                                             picture("small1.jpg", 16), picture("small2.jpg", 16)};
    const std::uint64_t png_pixel =
        pixel_cache_bytes() + writer_bytes_per_pixel(&output_formats[format::png]);
    environment.memory_budget = 160 * 160 * png_pixel + 3 * 16 * 16 * png_pixel;
    RecordingWindow window; // told of each source as it is handed out
    start(picked, "image_type=7\nmove=1\nthreads=2\n", {"Y"}, &window);
    // Both workers hold a source, and the job waits for them.
    ASSERT_TRUE(testing::eventually([&] { return held().size() == 2 && job_waits(); }));
    EXPECT_EQ(window.files, (std::vector<std::string>{picked[0], picked[2]}))
        << "the second large picture waits for the first";
    release_until_done();
    EXPECT_EQ(code, job_end::normal);
    EXPECT_TRUE(check_sources(picked).empty());
    const std::string log = log_text();
    std::size_t at = 0;
    for (const std::string& source : picked) {
        const std::size_t line = log.find(source + " converted\r\n");
        EXPECT_GT(line, at) << source << " is logged in the order of the list";
        at = line;
    }
}

// A list no longer than two for each worker is all tail: its largest pictures go first, and the
// log keeps the order of the list.
TEST_F(HeldWorkers, TheListsTailGoesLargestFirstAndIsLoggedInListOrder) {
    const auto picture = [&](const std::string& name, std::size_t side) {
        const fs::path path = src() / name;
        EXPECT_TRUE(make_jpeg(path, side, side));
        return path.string();
    };
    const std::vector<std::string> picked = {picture("small1.jpg", 16), picture("large1.jpg", 200),
                                             picture("small2.jpg", 24), picture("large2.jpg", 160)};
    RecordingWindow window; // told of each source as it is handed out
    start(picked, "image_type=7\nmove=1\nthreads=2\n", {"Y"}, &window);
    ASSERT_TRUE(testing::eventually([&] { return held().size() == 2 && job_waits(); }));
    EXPECT_EQ(window.files, (std::vector<std::string>{picked[1], picked[3]}));
    release_until_done();
    EXPECT_EQ(code, job_end::normal);
    EXPECT_TRUE(check_sources(picked).empty());
    EXPECT_EQ(window.files, (std::vector<std::string>{picked[1], picked[3], picked[2], picked[0]}));
    const std::string log = log_text();
    std::size_t at = 0;
    for (const std::string& source : picked) {
        const std::size_t line = log.find(source + " converted\r\n");
        EXPECT_GT(line, at) << source << " is logged in the order of the list";
        at = line;
    }
}

class HeldWorkersOnTheClock : public HeldWorkers {
protected:
    void SetUp() override {
        HeldWorkers::SetUp();
        environment.worker.clock = &clock;
    }

    // Moves the clock on and waits until the job has seen it and waits again.
    void move_clock_on(std::chrono::steady_clock::duration by) {
        const long sleeps = job_sleeps();
        clock.move_on(by);
        ASSERT_TRUE(testing::eventually([&] { return job_sleeps() > sleeps && job_waits(); }));
    }

    // The outputs in the target folder whose names begin with `prefix`.
    std::size_t outputs_of(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& name : testing::entry_names(out())) {
            count += name.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    LimitClock clock{LimitClock::Kind::driven};
};

// Silent runs, since an interactive run that converts one at a time does so in its own process,
// whose window shows each stage.
TEST_F(HeldWorkersOnTheClock, AWorkerPastItsTimeLimitIsEndedAndCostsOnlyItsSource) {
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE("threads=" + std::to_string(threads));
        const std::string prefix = "t" + std::to_string(threads) + "-";
        fs::remove_all(src()); // the walk finds this case's sources alone
        const std::vector<std::string> picked = {sample(prefix + "a.jpg"), sample(prefix + "b.jpg"),
                                                 sample(prefix + "c.jpg"),
                                                 sample(prefix + "d.jpg")};
        const std::chrono::seconds limit = conversion_time_limit(declared_pixels(picked[0]));
        JobLog::empty_file(job_log());
        start(picked, "image_type=7\nmove=1\nthreads=" + std::to_string(threads) + "\n", {});
        std::vector<pid_t> workers;
        ASSERT_TRUE(testing::eventually([&] {
            workers = held();
            return workers.size() == threads && job_waits();
        }));
        if (threads == 2) {
            // One worker runs and converts every source but the one the other holds, whose lines
            // and move hold back those of the sources after it. Nothing is left for it then: its
            // input ends and it ends, and is waited for with the other one.
            const pid_t runs = workers[0];
            ::kill(runs, SIGCONT);
            ASSERT_TRUE(testing::eventually([&] {
                const long sleeps = job_sleeps();
                return outputs_of(prefix) == picked.size() - 1 && job_waits() &&
                       testing::facts_of(runs).state == 'Z' && job_waits() &&
                       job_sleeps() == sleeps;
            }));
        }
        const pid_t stuck = workers.back();
        clock.move_on(limit);
        // The stuck worker is ended and its source answered for, while it is still held.
        const std::string reason =
            "\r\n\tits conversion took longer than " + std::to_string(limit.count()) + " s\r\n";
        ASSERT_TRUE(testing::eventually([&] {
            const auto children = testing::children_of(::getpid());
            return log_text().find(reason) != std::string::npos &&
                   std::find(children.begin(), children.end(), stuck) == children.end();
        })) << log_text();
        release_until_done();
        EXPECT_EQ(code, job_end::normal);

        const auto kept = check_sources(picked);
        ASSERT_EQ(kept.size(), 1u) << log_text();
        if (threads == 1) {
            EXPECT_EQ(kept[0], picked[0]);
        }
        EXPECT_NE(log_text().find("The file " + kept[0] + " could not be converted" + reason),
                  std::string::npos)
            << log_text();
        EXPECT_EQ(outputs_of(prefix), picked.size() - 1);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".pixavo-"), std::string::npos)
                << "left: " << entry.path();
        }
    }
}

TEST_F(HeldWorkersOnTheClock, AWorkerWithinItsTimeLimitIsNeverEnded) {
    // The first source in the walk's order is the large one, whose limit is longer than a small
    // one's by the seconds of its megapixels.
    const std::vector<std::string> picked = {src() / "a-large.jpg", sample("b.jpg"),
                                             sample("c.jpg")};
    ASSERT_TRUE(make_jpeg(picked[0], 2000, 1000));
    const std::chrono::seconds limit = conversion_time_limit(declared_pixels(picked[0]));
    ASSERT_GT(limit, conversion_time_limit(declared_pixels(picked[1])) + 1s);
    start(picked, "image_type=7\nmove=1\nthreads=1\n", {});
    ASSERT_TRUE(testing::eventually([&] { return held().size() == 1 && job_waits(); }));
    move_clock_on(limit - 1ms);
    ASSERT_EQ(held().size(), 1u) << "the worker within its limit was ended";
    release_until_done();
    EXPECT_EQ(code, job_end::normal);

    EXPECT_TRUE(check_sources(picked).empty()) << log_text();
    EXPECT_EQ(log_text().find("took longer"), std::string::npos) << log_text();
}

TEST_F(HeldWorkersOnTheClock, APageWhoseWorkerRunsOutOfTimeEndsItsDocument) {
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE("threads=" + std::to_string(threads));
        const std::string prefix = "t" + std::to_string(threads) + "-";
        const std::vector<std::string> picked = {sample(prefix + "a.jpg"), sample(prefix + "b.jpg"),
                                                 sample(prefix + "c.jpg")};
        const std::chrono::seconds limit = conversion_time_limit(declared_pixels(picked[0]));
        const std::string document = (out() / (prefix + "all.pdf")).string();
        JobLog::empty_file(job_log());
        start(picked, "image_type=6\nmove=1\nthreads=" + std::to_string(threads) +
                          "\n[PDF]\nadjoin=1\nname=" + prefix + "all\n");
        ASSERT_TRUE(testing::eventually([&] { return held().size() == threads && job_waits(); }));
        clock.move_on(limit);
        // No page after the one that ran out of time is made, so no worker is started again.
        ASSERT_TRUE(testing::eventually([&] { return done.load(); })) << log_text();
        job.join();
        EXPECT_EQ(code, job_end::normal);

        const std::string log = log_text();
        EXPECT_NE(log.find("The file " + picked[0] + " could not be written to " + document +
                           "\r\n\tits conversion took longer than " +
                           std::to_string(limit.count()) + " s\r\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("converted files: 3\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(" converted\r\n"), std::string::npos) << log;
        for (const auto& source : picked) {
            EXPECT_TRUE(fs::exists(source)) << source;
        }
        EXPECT_FALSE(fs::exists(dir / "moved"));
        EXPECT_TRUE(testing::entry_names(out()).empty());
        EXPECT_TRUE(testing::children_of(::getpid()).empty());
    }
}

} // namespace
} // namespace pixavo
