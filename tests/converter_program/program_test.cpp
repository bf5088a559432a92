// The converter as a program: run kinds from its arguments, single instance, the scan loop with the
// stopper, and a clean stop on SIGTERM, also while workers convert side by side.
#include "child_process.h"
#include "process_table.h"
#include "profile.h"
#include "run_control.h"
#include "sample_images.h"
#include "temp_dir.h"
#include "terminal_progress.h"
#include "written_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::count_of;
using testing::entry_names;
using testing::eventually;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// An installed folder with the converter and the stopper, a source and a target folder, and a
// temporary folder of its own.
class Program : public ::testing::Test {
protected:
    // Builds a complete installation inside the test's own folder, so the settings file, its lock
    // file and the job log belong to this test alone. The moved folder is not made here, and
    // helpers that look into it must allow for its absence.
    void SetUp() override {
        for (const auto& folder : {install(), src(), out(), dir / "tmp"}) {
            fs::create_directories(folder);
        }
        fs::copy_file(PIXAVO_CONVERTER, converter());
        fs::copy_file(PIXAVO_WINDOW_LIBRARY, window_library());
        fs::copy_file(PIXAVO_PDF_LIBRARY, pdf_library());
        fs::copy_file(PIXAVO_STOPPER, install() / "stopper");
        ASSERT_TRUE(make_jpeg(src() / "a.jpg"));
        ASSERT_TRUE(make_jpeg(src() / "b.jpg"));
        // A scan leaves files that were written in the last moments for its next cycle.
        const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const char* name : {"a.jpg", "b.jpg"}) {
            ::utimensat(AT_FDCWD, (src() / name).c_str(), long_ago, 0);
        }
    }

    fs::path install() const { return dir / "install"; }
    fs::path converter() const { return install() / "Pixavo_imgmill"; }
    fs::path ini() const { return install() / "Pixavo_imgmill.ini"; }
    fs::path window_library() const { return install() / "pixavo_imgmill_window.so"; }
    fs::path pdf_library() const { return install() / "pixavo_imgmill_pdf.so"; }
    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    // The log lies under the TMPDIR that environment() hands to the converter. The folder name
    // carries the effective user id, which is the same here and in the child because the test
    // starts it under its own user.
    fs::path job_log() const {
        return dir / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid())) /
               "pixavo_imgmill.log";
    }
    // A log that does not exist yet reads as empty text. That lets the waiting loops poll from the
    // moment of the start, before the converter has opened its log.
    std::string log_text() const { return fs::exists(job_log()) ? read_file(job_log()) : ""; }

    void settings_with_source(const fs::path& source, const std::string& extra) {
        fs::create_directories(source);
        write_file(ini(), "[FOLDERS]\nsource=" + source.string() + "\ntarget=" + out().string() +
                              "\nmove_path=" + (dir / "moved").string() + "\n" + extra);
    }
    void settings(const std::string& extra) {
        write_file(ini(), "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                              "\nmove_path=" + (dir / "moved").string() + "\n" + extra);
    }
    std::vector<std::string> environment(bool display = false) const {
        std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                                              "TMPDIR=" + (dir / "tmp").string()};
        if (display) {
            variables.push_back("QT_QPA_PLATFORM=offscreen");
        }
        return variables;
    }
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                        bool display = false) {
        return std::make_unique<ChildProcess>(converter().string(), args, environment(display),
                                              (dir / "stderr.txt").string());
    }
    int run(const std::vector<std::string>& args, bool display = false) {
        auto child = start(args, display);
        const auto code = child->wait();
        EXPECT_TRUE(code) << "the converter did not end";
        return code.value_or(-1);
    }
    int recorded_id() const { return read_int(ini(), "PROCESS", "ID", 0); }

    // A run of `program` (the converter by default) that ended, with what it wrote.
    struct Ran {
        int code = -1;
        std::string out;
        std::string err;
    };
    Ran run_reading(const std::vector<std::string>& args, fs::path program = {}) {
        ChildProcess child(program.empty() ? converter() : program, args, environment());
        const auto code = child.wait();
        EXPECT_TRUE(code) << "the converter did not end";
        return {code.value_or(-1), child.remaining_output(), child.error_output()};
    }

    TempDir dir;
};

// The lines of a job's report between its header and its summary, which must count one file.
std::string report_body(const std::string& log) {
    const std::string rule(47, '#');
    const std::string summary =
        "\r\n" + rule + "\r\n\r\nprocess finished\r\nconverted files: 1\r\n";
    if (log.size() < summary.size() || log.substr(log.size() - summary.size()) != summary) {
        ADD_FAILURE() << "no summary of one file: " << log;
        return {};
    }
    const std::size_t end = log.size() - summary.size();
    const std::size_t header_end = log.rfind(rule + "\r\n\r\n", end - 1);
    if (header_end == std::string::npos) {
        ADD_FAILURE() << "no header: " << log;
        return {};
    }
    const std::size_t begin = header_end + rule.size() + 4;
    return log.substr(begin, end - begin);
}

TEST_F(Program, ArgumentTextsChooseTheRun) {
    settings("[PARAMS]\nimage_type=3\n");
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_FALSE(fs::exists(job_log())) << "--version touches nothing";

    // One argument that does not begin with a capital Y is taken as source and target in one text,
    // parted by a blank. A lone y has no blank to part at, so nothing is converted and the run
    // still ends with 0.
    EXPECT_EQ(run({"y"}), 0);
    EXPECT_EQ(log_text(), "") << "a lower-case y alone is a single-file run without a blank";
    EXPECT_TRUE(fs::is_empty(out()));

    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.gif", "b.gif"}));

    // The single argument holds two blanks, one between the paths and one inside the target's
    // name. The output is expected under the full name "one text.png", so the text is parted at
    // the first blank.
    EXPECT_EQ(run({(src() / "a.jpg").string() + " " + (out() / "one text.png").string()}), 0);
    EXPECT_TRUE(fs::exists(out() / "one text.png"));
    EXPECT_NE(log_text().find("converted files: 1\r\n"), std::string::npos);

    // As two separate arguments both paths may hold blanks, because nothing has to be parted.
    // Reading the output back shows that its format follows the ending .tif and not the
    // image_type=3 of the settings.
    fs::copy_file(src() / "a.jpg", src() / "with blank.jpg");
    EXPECT_EQ(run({(src() / "with blank.jpg").string(), (out() / "out put.tif").string()}), 0);
    EXPECT_EQ(testing::read_back(out() / "out put.tif").format, "TIFF");
}

// Two arguments are one file and its target, whatever the first begins with: never the folder
// job, which with delete on would delete every source.
TEST_F(Program, TwoArgumentsAreAlwaysOneFile) {
    settings("[PARAMS]\nimage_type=7\ndelete=1\n");
    ASSERT_TRUE(make_jpeg(src() / "Yosemite.jpg"));
    EXPECT_EQ(run({(src() / "Yosemite.jpg").string(), (out() / "y.png").string()}), 0);
    EXPECT_EQ(entry_names(out()), std::set<std::string>{"y.png"});
    EXPECT_TRUE(fs::exists(src() / "a.jpg"));
    EXPECT_TRUE(fs::exists(src() / "b.jpg"));

    EXPECT_NE(log_text().find("converted files: 1\r\n"), std::string::npos);

    // Neither converts anything: the first names no file here, the second no format.
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {{{"Yosemite.jpg", "out.png"}, job_end::source_unreadable},
                          {{"", ""}, job_end::no_output_format}};
    for (const auto& [args, code] : cases) {
        EXPECT_EQ(run(args), code);
        EXPECT_NE(log_text().find("converted files: 1\r\n"), std::string::npos) << log_text();
        EXPECT_EQ(entry_names(out()), std::set<std::string>{"y.png"});
        EXPECT_TRUE(fs::exists(src() / "a.jpg"));
        EXPECT_TRUE(fs::exists(src() / "b.jpg"));
    }
}

// An argument that begins with "-" and is no option of the program is refused before anything is
// touched: no lock, no settings file, no job log.
TEST_F(Program, UnknownOptionsAreRefusedBeforeAnythingIsTouched) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\n");
    const fs::path temp_folder = job_log().parent_path();
    fs::create_directories(temp_folder);
    fs::permissions(temp_folder, fs::perms::owner_all);
    const std::string previous_log = "the report of the run before\r\n";
    write_file(job_log(), previous_log);
    const std::string ini_before = read_file(ini());
    const auto installed = entry_names(install());
    const std::string source = (src() / "a.jpg").string();

    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const Case cases[] = {
        {{"--bogus"}, "Pixavo_imgmill: unknown option --bogus\n"},
        {{"-x"}, "Pixavo_imgmill: unknown option -x\n"},
        {{source, "-a.png"}, "Pixavo_imgmill: unknown option -a.png\n"},
        {{"-"}, "Pixavo_imgmill: unknown option -\n"},
        {{"Y", "--bogus"}, "Pixavo_imgmill: unknown option --bogus\n"},
        {{"--conversion-worker"}, "Pixavo_imgmill: unknown option --conversion-worker\n"},
        {{"--help", source}, "Pixavo_imgmill: --help is given alone.\n"},
        {{"-V", "now"}, "Pixavo_imgmill: -V is given alone.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Ran ran = run_reading(c.args);
        EXPECT_EQ(ran.code, converter_exit::usage);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.substr(0, c.first_line.size()), c.first_line) << ran.err;
        EXPECT_NE(ran.err.find("\nUsage: Pixavo_imgmill [Y | SOURCE TARGET | -h | -V]\n"),
                  std::string::npos)
            << ran.err;
        EXPECT_EQ(read_file(job_log()), previous_log);
        EXPECT_EQ(entry_names(temp_folder), std::set<std::string>{"pixavo_imgmill.log"})
            << "no lock is taken";
        EXPECT_EQ(entry_names(install()), installed) << "no lock is taken";
        EXPECT_EQ(read_file(ini()), ini_before);
        EXPECT_TRUE(fs::is_empty(out()));
    }
}

TEST_F(Program, ShortOptionsAreTheLongOnesAndTheHelpListsEveryExitCode) {
    const Ran help = run_reading({"--help"});
    const Ran version = run_reading({"--version"});
    struct Case {
        const char* option;
        const Ran& same_as;
    };
    for (const Case& c : {Case{"-h", help}, Case{"-V", version}}) {
        SCOPED_TRACE(c.option);
        const Ran ran = run_reading({c.option});
        EXPECT_EQ(ran.code, 0);
        EXPECT_EQ(ran.out, c.same_as.out);
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(c.same_as.code, 0);
        EXPECT_EQ(c.same_as.err, "");
    }
    EXPECT_EQ(version.out, "Pixavo_imgmill 1.06\n");
    for (const char* code : {"0", "1", "2", "3", "4", "5", "6", "100", "101", "128+N"}) {
        EXPECT_NE(help.out.find("\n  " + std::string(code) + " "), std::string::npos)
            << "exit code " << code << " in " << help.out;
    }
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(help.out.find("-V, --version"), std::string::npos);
    EXPECT_NE(help.out.find("./-name.jpg"), std::string::npos);
    EXPECT_FALSE(fs::exists(job_log())) << "neither touches anything";
    EXPECT_FALSE(fs::exists(ini()));
}

// A single-file run that writes nothing says why on standard error and ends with its own code;
// its report holds the lines of the failed conversion, as a folder job's does, and counts the file.
TEST_F(Program, SingleFileRunsThatWriteNothingSayWhy) {
    const std::string source = (src() / "a.jpg").string();
    const std::string garbage = (src() / "garbage.jpg").string();
    write_file(garbage, "not a picture at all");
    fs::create_directory(src() / "folder.jpg");
    write_file(dir / "plain file", "");
    const std::string missing = (src() / "missing.jpg").string();
    const std::string unknown = (out() / "a.xyz").string();
    // The library has no JPEG XL writer and would write a JPEG under this name.
    const std::string jpeg_xl = (out() / "a.jxl").string();
    const std::string no_folder = (out() / "none" / "a.png").string();
    const std::string under_file = (dir / "plain file" / "a.png").string();
    const std::string folder = (src() / "folder.jpg").string();
    const std::string good = (out() / "a.png").string();

    struct Case {
        const char* what;
        std::string settings;
        std::string source;
        std::string target;
        int code;
        std::string said;
        std::string body;
        bool body_exact = true; // else the body begins with it
    };
    const auto unopened = [](const std::string& path, const std::string& why) {
        return "unable to open image `" + path + "': " + why;
    };
    const Case cases[] = {
        {"missing source", "", missing, good, job_end::source_unreadable,
         "the file " + missing +
             " cannot be read: " + unopened(missing, "No such file or directory"),
         "The file " + missing + " cannot be read by Pixavo\r\n\t" +
             unopened(missing, "No such file or directory") + "\r\n"},
        {"source that is a folder", "", folder, good, job_end::source_unreadable,
         "the file " + folder + " cannot be read: " + unopened(folder, "not a regular file"),
         "The file " + folder + " cannot be read by Pixavo\r\n\t" +
             unopened(folder, "not a regular file") + "\r\n"},
        // The decoder's own message follows on the tab line.
        {"source that is no JPEG", "", garbage, good, job_end::source_unreadable,
         "the file " + garbage + " cannot be read: ",
         "The file " + garbage + " cannot be read by Pixavo\r\n\t", false},
        {"target extension of no format", "", source, unknown, job_end::no_output_format,
         "the extension of " + unknown + " names no output format.", ""},
        {"target extension of JPEG XL, which the library cannot write", "", source, jpeg_xl,
         job_end::no_output_format, "the extension of " + jpeg_xl + " names no output format.", ""},
        {"target folder missing", "", source, no_folder, job_end::output_unwritten,
         "the file " + source + " could not be written to " + no_folder + ": " +
             unopened(no_folder, "No such file or directory"),
         "The file " + source + " could not be written to " + no_folder + "\r\n\t" +
             unopened(no_folder, "No such file or directory") + "\r\n"},
        {"target under a plain file", "", source, under_file, job_end::output_unwritten,
         "the file " + source + " could not be written to " + under_file + ": " +
             unopened(under_file, "Not a directory"),
         "The file " + source + " could not be written to " + under_file + "\r\n\t" +
             unopened(under_file, "Not a directory") + "\r\n"},
        {"size refused by the option check", "size=0x0\n", source, good, job_end::options_refused,
         "the options of the settings file refused the conversion of " + source +
             "; the job log says why.",
         "Bad size argument\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings("[PARAMS]\nimage_type=7\nmove=1\n" + c.settings);
        const Ran ran = run_reading({c.source, c.target});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.out, "");
        if (c.body_exact) {
            EXPECT_EQ(ran.err, "Pixavo_imgmill: " + c.said + "\n");
        } else {
            EXPECT_EQ(ran.err.rfind("Pixavo_imgmill: " + c.said, 0), 0u) << ran.err;
            EXPECT_EQ(count_of(ran.err, "\n"), 1u) << ran.err;
        }
        const std::string body = report_body(log_text());
        if (c.body_exact) {
            EXPECT_EQ(body, c.body);
        } else {
            EXPECT_EQ(body.rfind(c.body, 0), 0u) << body;
            EXPECT_EQ(count_of(body, "\r\n"), 2u) << body;
        }
        EXPECT_TRUE(fs::is_empty(out()));
        EXPECT_FALSE(fs::exists(dir / "moved")) << "nothing is moved";
    }
    EXPECT_TRUE(fs::exists(source));

    settings("[PARAMS]\nimage_type=7\n");
    const Ran converted = run_reading({source, good});
    EXPECT_EQ(converted.code, 0);
    EXPECT_EQ(converted.err, "");
    EXPECT_EQ(report_body(log_text()), source + " converted\r\n");
    EXPECT_EQ(testing::read_back(good).format, "PNG");
}

// A run that does nothing says why on standard error in one line, with its usual exit code: a job
// whose settings lack a folder names the key and the file to set it in (its log lines stay as
// they are), and a single argument without a blank names no target.
TEST_F(Program, RunsThatDoNothingSayWhyInOneLine) {
    const std::string source = (src() / "a.jpg").string();
    const std::string target = (out() / "a.png").string();
    const std::string folders = "[FOLDERS]\nsource=" + src().string() + "\n";
    const auto missing = [&](const char* key, const char* field) {
        return "Pixavo_imgmill: the settings file " + ini().string() + " names no " + key +
               " folder: set " + key + "= in its [FOLDERS] section, or " + field +
               " in the settings window.\n";
    };
    const std::string no_source = missing("source", "\"Source path\" (Paths tab)");
    const std::string no_target = missing("target", "\"Target path\" (Misc tab)");
    const auto source_lines = [&](const std::string& text) {
        return "Source key not found\r\niniPath: " + ini().string() + "\r\nCmdLine: " + text +
               "\r\n";
    };
    const auto target_lines = [](const std::string& text) {
        return "Target key not found\r\nCmdLine: " + text + "\r\n";
    };
    const auto nothing_done = [](const std::string& text) {
        return "Pixavo_imgmill: nothing was done for " + text +
               ": a run of one file needs SOURCE and TARGET, a run with a window Y in upper "
               "case.\n";
    };
    struct Case {
        const char* what;
        std::optional<std::string> settings; // none: no settings file, as on a fresh install
        std::vector<std::string> args;
        int code;
        std::string said;
        std::string log;
    };
    const Case cases[] = {
        {"one file, no settings file",
         std::nullopt,
         {source, target},
         job_end::no_source,
         no_source,
         source_lines(source + " " + target)},
        {"one file, settings without folders",
         "[PARAMS]\nimage_type=7\n",
         {source, target},
         job_end::no_source,
         no_source,
         source_lines(source + " " + target)},
        {"one text of two paths, no source folder",
         "[PARAMS]\nimage_type=7\n",
         {source + " " + target},
         job_end::no_source,
         no_source,
         source_lines(source + " " + target)},
        {"silent, no source folder",
         "[PARAMS]\nimage_type=7\n",
         {},
         job_end::no_source,
         no_source,
         source_lines("")},
        {"one file, no target folder",
         folders,
         {source, target},
         job_end::no_target,
         no_target,
         target_lines(source + " " + target)},
        {"silent, no target folder", folders, {}, job_end::no_target, no_target, target_lines("")},
        {"lower-case y", std::nullopt, {"y"}, job_end::normal, nothing_done("y"), ""},
        {"one path alone",
         folders + "target=" + out().string() + "\n",
         {source},
         job_end::normal,
         nothing_done(source),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(ini());
        if (c.settings) {
            write_file(ini(), *c.settings);
        }
        const Ran ran = run_reading(c.args);
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.said);
        EXPECT_EQ(log_text(), c.log);
        EXPECT_TRUE(fs::is_empty(out()));
        EXPECT_TRUE(fs::exists(source));
    }
}

// A single-file run is one conversion: the scan setting does not make it convert again and again.
TEST_F(Program, SingleFileRunIsOneConversionEvenWhenScanning) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\n");
    auto child = start({(src() / "a.jpg").string(), (out() / "one.png").string()});
    EXPECT_EQ(child->wait(60s), 0) << "the run ends by itself";
    EXPECT_EQ(entry_names(out()), std::set<std::string>{"one.png"});
    EXPECT_EQ(count_of(log_text(), "converted files: "), 1u) << log_text();
    EXPECT_EQ(report_body(log_text()), (src() / "a.jpg").string() + " converted\r\n");
    EXPECT_EQ(recorded_id(), 0) << "no scan is recorded for the stopper";
}

// The timeline that PIXAVO_TIMELINE names: one line per moment, the job's phases in order, and
// for each worker its start, its readiness, each source handed to it and answered, and its end.
TEST_F(Program, ATimelineRecordsTheJobsPhasesAndEachWorkersMomentsInOrder) {
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(make_jpeg(src() / ("c" + std::to_string(n) + ".jpg"), 200 + 40 * n, 150,
                              static_cast<unsigned>(n + 1)));
    }
    constexpr std::size_t sources = 8;
    settings("[PARAMS]\nimage_type=10\nthreads=3\n");
    const fs::path timeline = dir / "timeline.txt";
    auto variables = environment();
    variables.push_back("PIXAVO_TIMELINE=" + timeline.string());
    ChildProcess child(converter(), {}, variables, (dir / "stderr.txt").string());
    ASSERT_EQ(child.wait(120s), 0);
    ASSERT_EQ(entry_names(out()).size(), sources) << log_text();

    struct Moment {
        std::string subject; // "job", or the worker's number
        std::string event;
        std::optional<std::size_t> value;
    };
    std::vector<Moment> moments;
    std::istringstream lines(read_file(timeline));
    std::string line;
    double last_time = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string time;
        std::string pid;
        std::string subject;
        fields >> time >> pid >> subject;
        ASSERT_EQ(time.find('.'), time.size() - 10) << "seconds with nine decimals";
        EXPECT_GE(std::stod(time), last_time) << "in the order of the clock";
        last_time = std::stod(time);
        EXPECT_EQ(pid, std::to_string(child.pid()));
        Moment moment;
        if (subject == "worker") {
            fields >> moment.subject;
        } else {
            ASSERT_EQ(subject, "job");
            moment.subject = subject;
        }
        fields >> moment.event;
        std::size_t value = 0;
        if (fields >> value) {
            moment.value = value;
        }
        std::string rest;
        EXPECT_FALSE(fields >> rest) << "nothing more on the line";
        moments.push_back(moment);
    }

    std::vector<std::string> phases;
    std::map<std::string, std::vector<const Moment*>> workers;
    for (const Moment& moment : moments) {
        if (moment.subject == "job") {
            phases.push_back(moment.event +
                             (moment.value ? " " + std::to_string(*moment.value) : ""));
        } else {
            workers[moment.subject].push_back(&moment);
        }
    }
    const std::vector<std::string> expected_phases = {
        "process-start", "start",  "listed 8",    "planned 8", "first-hand-out", "last-answer",
        "workers-ended", "synced", "log-flushed", "end",       "process-exit"};
    EXPECT_EQ(phases, expected_phases);

    ASSERT_GE(workers.size(), 1u);
    EXPECT_LE(workers.size(), 3u);
    std::multiset<std::size_t> handed_sources;
    for (const auto& [number, events] : workers) {
        SCOPED_TRACE("worker " + number);
        ASSERT_GE(events.size(), 5u); // started, ready, handed, answered, stopped
        EXPECT_EQ(events.front()->event, "started");
        EXPECT_TRUE(events.front()->value) << "with its process number";
        EXPECT_EQ(events.back()->event, "stopped");
        std::vector<std::size_t> handed;
        std::vector<std::size_t> answered;
        bool ready = false;
        for (std::size_t at = 1; at + 1 < events.size(); ++at) {
            const Moment& moment = *events[at];
            if (moment.event == "ready") {
                EXPECT_FALSE(ready) << "ready once";
                EXPECT_TRUE(answered.empty()) << "ready before its first answer";
                ready = true;
            } else if (moment.event == "handed") {
                ASSERT_TRUE(moment.value);
                handed.push_back(*moment.value);
                handed_sources.insert(*moment.value);
            } else if (moment.event == "answered") {
                ASSERT_TRUE(moment.value);
                answered.push_back(*moment.value);
                EXPECT_LE(answered.size(), handed.size()) << "answered after it was handed";
            } else {
                ADD_FAILURE() << "unexpected moment " << moment.event;
            }
        }
        EXPECT_TRUE(ready);
        EXPECT_FALSE(handed.empty());
        EXPECT_EQ(answered, handed) << "each source answered, in the order handed";
    }
    std::multiset<std::size_t> every_source;
    for (std::size_t index = 0; index < sources; ++index) {
        every_source.insert(index);
    }
    EXPECT_EQ(handed_sources, every_source) << "every source handed out once";
}

// A run with a window converts one at a time in its own process, so that the window shows each
// file's stages; its PNG files are compressed as a single-file run's and a worker's are.
TEST_F(Program, AWindowsRunOneAtATimeWritesThePngBytesOfASingleFileRun) {
    ASSERT_TRUE(make_jpeg(src() / "a.jpg", 300, 200, 7));
    // Compressed at level 7: the level that quality 1 gives stores the rows as they are.
    settings("[PARAMS]\nimage_type=7\nthreads=1\n[PNG]\nquality=75\n");
    const fs::path single = dir / "single.png";
    ASSERT_EQ(run({(src() / "a.jpg").string(), single.string()}), 0);
    fs::remove(job_log());
    auto child = start({"Y"}, true);
    ASSERT_TRUE(eventually([&] {
        return log_text().find("converted files: 2") != std::string::npos;
    })) << read_file(dir / "stderr.txt");
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(20s), 0);
    EXPECT_TRUE(testing::written_bytes(out() / "a.png") == testing::written_bytes(single))
        << "the window's run wrote other bytes than the single-file run";
}

TEST_F(Program, InteractiveRunsNeedADisplay) {
    settings("[PARAMS]\nimage_type=7\n");
    EXPECT_NE(run({"Y"}), 0);
    EXPECT_NE(read_file(dir / "stderr.txt").find("needs a display"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out()));

    // "Yes please" holds a blank, yet its capital Y at the start makes it the interactive folder
    // job and not a source and a target. Outputs and log of the first pass are removed, or the
    // wait below would be met by the old report.
    for (const std::string text : {"Y", "Yes please"}) {
        SCOPED_TRACE(text);
        fs::remove_all(out());
        fs::create_directory(out());
        fs::remove(job_log()); // the report of the run before
        auto child = start({text}, true);
        // The job ends with its question; the answer is not given here, the stop ends it instead.
        ASSERT_TRUE(
            eventually([&] { return log_text().find("converted files: 2") != std::string::npos; }));
        EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"}))
            << log_text() << read_file(dir / "stderr.txt");
        ::kill(child->pid(), SIGTERM);
        EXPECT_EQ(child->wait(20s), 0);
    }
}

// An interactive scan asks its question after the first cycle and, with nobody answering, goes on
// with its next cycles, which convert a file that arrives meanwhile; a stop from outside closes the
// question and ends the converter with every finished file logged.
TEST_F(Program, AnInteractiveScanGoesOnWhileItsQuestionWaitsAndAStopEndsIt) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\nmove=1\n");
    auto scanning = start({"Y"}, true);
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 1; }))
        << read_file(dir / "stderr.txt");
    ASSERT_TRUE(make_jpeg(src() / "c.jpg"));
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (src() / "c.jpg").c_str(), long_ago, 0);
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 3; }))
        << log_text() << read_file(dir / "stderr.txt");
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_NE(log_text().find((src() / "c.jpg").string() + " converted\r\n"), std::string::npos);

    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
    EXPECT_TRUE(fs::is_empty(src()));
}

// The windows are a library beside the program: only a run with a window needs it.
TEST_F(Program, OnlyARunWithAWindowNeedsTheWindowLibrary) {
    settings("[PARAMS]\nimage_type=7\n");
    fs::remove(window_library());
    // The offscreen display is given so that the missing library is the one reason left for the
    // run to fail. No [PROCESS] section in the settings file shows that it failed before it
    // recorded itself.
    EXPECT_EQ(run({"Y"}, true), 1);
    EXPECT_NE(read_file(dir / "stderr.txt").find("window library could not be loaded"),
              std::string::npos)
        << read_file(dir / "stderr.txt");
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(read_file(ini()).find("[PROCESS]"), std::string::npos) << "the run did not start";

    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"})) << log_text();
}

// The PDF join is a library beside the program too: without it a combined PDF is not made, and
// its sources are neither moved nor deleted.
TEST_F(Program, ACombinedPdfIsJoinedByThePdfLibraryBesideTheProgram) {
    // With adjoin and a name in [PDF], the two sources become one all.pdf. The moves serve as the
    // sign of success: the sources leave their folder after the first run, and must stay there
    // when the join fails in the second.
    settings("[PARAMS]\nimage_type=6\nmove=1\n[PDF]\nadjoin=1\nname=all\n");
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"all.pdf"})) << log_text();
    EXPECT_TRUE(fs::is_empty(src())) << "the sources were moved";

    for (const char* name : {"a.jpg", "b.jpg"}) {
        fs::rename(dir / "moved" / name, src() / name);
    }
    fs::remove(out() / "all.pdf");
    fs::remove(pdf_library());
    // A join that fails is reported in the job log and not through the exit code, which stays 0.
    // The output folder must be empty, so single pages made on the way to the document are cleared
    // too.
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(fs::is_empty(out())) << "nothing is left behind";
    EXPECT_NE(log_text().find("the PDF library could not be loaded"), std::string::npos)
        << log_text();
    EXPECT_EQ(entry_names(src()), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(Program, SecondInstanceTouchesNothing) {
    // A delay of one minute leaves a long quiet time after the first cycle. Log and settings file
    // can then be compared before and after the other runs without a new cycle of the scanning
    // converter changing them.
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\nmove=1\n");
    auto scanning = start({});
    // Both conditions are needed before the copies below are taken: the identifier shows that the
    // settings file has been written, and the report shows that the first cycle has finished with
    // the log.
    ASSERT_TRUE(eventually([&] {
        return recorded_id() == scanning->pid() &&
               log_text().find("converted files: 2") != std::string::npos;
    }));
    const std::string log_before = log_text();
    const std::string ini_before = read_file(ini());

    const std::string says_so =
        "another converter of the settings file " + ini().string() + " is running";
    EXPECT_EQ(run({}), 0);
    EXPECT_NE(read_file(dir / "stderr.txt").find(says_so), std::string::npos)
        << read_file(dir / "stderr.txt");
    EXPECT_EQ(run({"Y"}, true), 0);
    EXPECT_NE(read_file(dir / "stderr.txt").find(says_so), std::string::npos)
        << read_file(dir / "stderr.txt");
    EXPECT_EQ(log_text(), log_before);
    EXPECT_EQ(read_file(ini()), ini_before);

    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
}

TEST_F(Program, ScanCyclesUntilTheStopperEndsIt) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\nmove=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 3; }));
    const std::string log = log_text();
    EXPECT_EQ(log.find("converted files: 2\r\n") < log.find("converted files: 0\r\n"), true)
        << "the first cycle converts and moves, the later ones find nothing";
    EXPECT_EQ(count_of(log, "Pixavo_imgmill v1.06\r\n") >= 3, true);
    EXPECT_TRUE(fs::exists(dir / "moved" / "a.jpg"));
    EXPECT_EQ(recorded_id(), scanning->pid());

    const Ran stopper = run_reading({}, install() / "stopper");
    EXPECT_EQ(stopper.code, 1);
    EXPECT_EQ(stopper.err, "");
    EXPECT_EQ(scanning->wait(20s), 0) << "the converter was ended";
    EXPECT_EQ(recorded_id(), 0) << "emptied at the stop";
    EXPECT_NE(read_file(ini()).find("ID=\n"), std::string::npos) << read_file(ini());
    const Ran again = run_reading({}, install() / "stopper");
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err, "No process found...\n") << "no failure for a converter that ended";

    // An identifier left by a converter that could not empty it (killed) is emptied at the next
    // start.
    settings("[PARAMS]\nimage_type=7\n");
    write_text(ini(), "PROCESS", "ID", std::to_string(scanning->pid()));
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(read_text(ini(), "PROCESS", "ID", "none"), "none") << "emptied at the start";
    EXPECT_NE(read_file(ini()).find("ID=\n"), std::string::npos);
}

// A scan that ends on a stop empties its own [PROCESS] ID, as a start does, and leaves the rest of
// the settings file as it was, so that the next stopper run finds nothing instead of failing. An
// identifier that another converter wrote meanwhile stays.
TEST_F(Program, AStoppedScanEmptiesItsOwnProcessId) {
    struct Case {
        const char* what;
        int signal_number; // 0: the stopper
        int code;
        bool foreign_id; // another identifier is recorded before the stop
    };
    const Case cases[] = {
        {"stopper", 0, 0, false},
        {"SIGTERM", SIGTERM, 0, false},
        {"SIGINT", SIGINT, 128 + SIGINT, false},
        {"SIGHUP", SIGHUP, 128 + SIGHUP, false},
        {"SIGTERM after another converter recorded itself", SIGTERM, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A long pause after the first cycle: nothing records the process again before the stop.
        settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1000\n; a remark of the user\n");
        fs::remove(job_log());
        auto scanning = start({});
        ASSERT_TRUE(eventually([&] {
            return recorded_id() == scanning->pid() &&
                   log_text().find("converted files: ") != std::string::npos;
        })) << log_text();
        if (c.foreign_id) {
            write_text(ini(), "PROCESS", "ID", "4242");
        }
        const std::string recorded = read_file(ini());
        const std::string own_line = "ID=" + std::to_string(scanning->pid());
        const std::string line = c.foreign_id ? "ID=4242" : own_line;
        ASSERT_NE(recorded.find(line), std::string::npos) << recorded;
        std::string expected = recorded;
        if (!c.foreign_id) {
            expected.replace(expected.find(own_line), own_line.size(), "ID=");
        }

        if (c.signal_number == 0) {
            const Ran stopper = run_reading({}, install() / "stopper");
            EXPECT_EQ(stopper.code, 1);
            EXPECT_EQ(stopper.err, "");
        } else {
            ::kill(scanning->pid(), c.signal_number);
        }
        EXPECT_EQ(scanning->wait(), c.code);
        EXPECT_EQ(read_file(ini()), expected) << "only the converter's own ID is emptied";
        if (!c.foreign_id) {
            const Ran stopper = run_reading({}, install() / "stopper");
            EXPECT_EQ(stopper.code, 0);
            EXPECT_EQ(stopper.err, "No process found...\n");
        }
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

// A scanning converter that neither moves nor deletes converts each picture once: later cycles
// leave its outputs and its combined document as they are, and report no file.
TEST_F(Program, AScanConvertsWhatIsThereOnce) {
    struct Case {
        const char* params;
        std::set<std::string> outputs;
    };
    const Case cases[] = {
        {"image_type=10\n", {"a.tif", "b.tif"}},
        {"image_type=6\n[PDF]\nadjoin=1\nname=drop\n", {"drop.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        fs::remove_all(out());
        fs::create_directories(out());
        fs::remove(job_log()); // the report of the case before
        settings(std::string("[PARAMS]\nscan=1\nscan_delay=0\n") + c.params);
        auto scanning = start({});
        ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 3; }));
        ::kill(scanning->pid(), SIGTERM);
        EXPECT_EQ(scanning->wait(20s), 0);

        const std::string log = log_text();
        EXPECT_EQ(testing::entry_names(out()), c.outputs) << log;
        EXPECT_EQ(count_of(log, "converted files: 2\r\n"), 1u) << log;
        EXPECT_EQ(count_of(log, "converted files: 0\r\n"), count_of(log, "converted files: ") - 1)
            << log;
    }
}

// Under an install that root made for everyone, another user's converter and stopper use that
// user's own copy of the settings, made from the shared file: the scan records itself there, the
// stopper finds it there, and the shared file stays as it was.
TEST_F(Program, AnotherUserOfASharedInstallScansAndStopsWithOwnSettings) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "another user needs root";
    }
    ::chmod(dir.path().c_str(), 0755);
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\nmove=1\n");
    const std::string shared = read_file(ini());
    const fs::path home = dir / "home";
    const fs::path temp = dir / "other-tmp";
    for (const fs::path& folder : {home, temp, dir / "moved"}) {
        fs::create_directories(folder);
    }
    for (const fs::path& path :
         {src(), src() / "a.jpg", src() / "b.jpg", out(), home, temp, dir / "moved"}) {
        ASSERT_EQ(::chown(path.c_str(), testing::nobody, testing::nobody), 0);
    }
    const auto as_other_user = [&](const fs::path& program) {
        return std::make_unique<testing::ForkedChild>(
            [program, home, temp] {
                const std::string home_variable = "HOME=" + home.string();
                const std::string temp_variable = "TMPDIR=" + temp.string();
                char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
                char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                                      const_cast<char*>(home_variable.c_str()),
                                      const_cast<char*>(temp_variable.c_str()), nullptr};
                ::execve(program.c_str(), argv, envp);
                return 127;
            },
            testing::nobody);
    };
    const fs::path own = home / ".config" / "Pixavo_imgmill" / "Pixavo_imgmill.ini";
    const fs::path other_log = temp / "pixavo_imgmill-65534" / "pixavo_imgmill.log";

    auto scanning = as_other_user(converter());
    ASSERT_TRUE(eventually([&] {
        return fs::exists(other_log) && count_of(read_file(other_log), "converted files: ") >= 2;
    }));
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(read_int(own, "PROCESS", "ID", 0), scanning->pid()) << "recorded in the user's copy";
    EXPECT_TRUE(fs::exists(own.parent_path() / "Pixavo_imgmill.ini.lock"));
    EXPECT_EQ(read_file(ini()), shared) << "the shared settings are not touched";

    auto stopper = as_other_user(install() / "stopper");
    EXPECT_EQ(stopper->wait(), 1) << "the stopper ended the converter";
    EXPECT_EQ(scanning->wait(), 0);
    EXPECT_EQ(read_file(ini()), shared);
}

TEST_F(Program, ScanWhoseSettingsLoseTheSourceEndsWith100) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\nmove=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 2; }));
    // Through the settings module, as the settings window writes, so no write of the converter's
    // is lost or loses this one.
    write_text(ini(), "FOLDERS", "source", "");
    // The source is removed while the scan runs, so exit code 100 also shows that the converter
    // reads its settings again for a later cycle instead of keeping those from its start.
    EXPECT_EQ(scanning->wait(), 100);
    const std::string log = log_text();
    const std::string last_lines =
        "\r\nSource key not found\r\niniPath: " + ini().string() + "\r\nCmdLine: \r\n";
    // The sizes are unsigned: with a log shorter than the expected ending the subtraction below
    // would wrap round and substr would throw. The assertion ends the test with a readable failure
    // first.
    ASSERT_GT(log.size(), last_lines.size());
    EXPECT_EQ(log.substr(log.size() - last_lines.size()), last_lines);
}

// What a rewrite of a file would change.
struct FileState {
    // A file replaced by renaming a new one over it gets another inode even when text and
    // permissions are the same, while a write in place shows in the modification time. Comparing
    // both catches either way of rewriting.
    ino_t inode = 0;
    timespec modified{};
    mode_t mode = 0;
    bool operator==(const FileState& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
    }
};

// Lets the test library print readable values when two states differ. The mode is shown in octal,
// and the stream is set back to decimal so that later numbers are not printed in octal too.
std::ostream& operator<<(std::ostream& out, const FileState& state) {
    return out << "inode " << state.inode << ", modified " << state.modified.tv_sec << "."
               << state.modified.tv_nsec << ", mode " << std::oct << state.mode << std::dec;
}

FileState state_of(const fs::path& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    // The mask drops the file type and keeps the permission bits with set-user, set-group and
    // sticky: 0100644 becomes 0644. lstat looks at the name itself, so a link put in the file's
    // place would show as a change.
    return {st.st_ino, st.st_mtim, static_cast<mode_t>(st.st_mode & 07777)};
}

TEST_F(Program, SecondInstanceWithAnotherTemporaryFolderTouchesNothing) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] {
        return recorded_id() == scanning->pid() &&
               log_text().find("converted files: 2") != std::string::npos;
    }));
    const std::string log_before = log_text();
    const std::string ini_before = read_file(ini());
    const FileState ini_state = state_of(ini());
    const auto outputs = entry_names(out());

    // A different TMPDIR gives the second converter another place for its temporary folder and
    // log. It must still find the first one, so the check has to hang on the settings file and not
    // on anything in the temporary folder.
    const fs::path other_temp = dir / "other-tmp";
    fs::create_directory(other_temp);
    ChildProcess second(
        converter().string(), {},
        {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(), "TMPDIR=" + other_temp.string()},
        (dir / "second-stderr.txt").string());
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(fs::is_empty(other_temp)) << "no temporary folder, no job log";
    EXPECT_EQ(entry_names(out()), outputs) << "nothing converted a second time";
    EXPECT_EQ(read_file(ini()), ini_before);
    EXPECT_EQ(state_of(ini()), ini_state);
    EXPECT_EQ(log_text(), log_before);
    // The whole error output is compared, not a part of it, so any further message of the second
    // converter fails the test. It has its own file because the scanning converter writes to
    // stderr.txt.
    EXPECT_EQ(read_file(dir / "second-stderr.txt"),
              "Pixavo_imgmill: another converter of the settings file " + ini().string() +
                  " is running; this one ends.\n");

    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
}

// Two install folders of one user share the private temporary folder and its job log: while the
// converter of one runs, that of the other says so and does nothing.
TEST_F(Program, SecondConverterOfTheSameUserSaysSoAndTouchesNothing) {
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] {
        return recorded_id() == scanning->pid() &&
               log_text().find("converted files: 2") != std::string::npos;
    }));
    const fs::path other_install = dir / "other-install";
    fs::create_directory(other_install);
    fs::copy_file(converter(), other_install / "Pixavo_imgmill");
    const fs::path other_ini = other_install / "Pixavo_imgmill.ini";
    write_file(other_ini, read_file(ini()));
    const std::string other_ini_before = read_file(other_ini);
    const std::string log_before = log_text();
    const auto outputs = entry_names(out());

    const Ran job = run_reading({}, other_install / "Pixavo_imgmill");
    EXPECT_EQ(job.code, 0);
    EXPECT_EQ(job.out, "");
    EXPECT_EQ(job.err,
              "Pixavo_imgmill: another converter of this user is running; this one ends.\n");
    EXPECT_EQ(read_file(other_ini), other_ini_before);
    EXPECT_EQ(log_text(), log_before);
    EXPECT_EQ(entry_names(out()), outputs);

    // A single-file run converts its file beside it, and leaves the shared log alone.
    const Ran single = run_reading({(src() / "a.jpg").string(), (out() / "c.png").string()},
                                   other_install / "Pixavo_imgmill");
    EXPECT_EQ(single.code, 0);
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err, "");
    EXPECT_EQ(read_file(other_ini), other_ini_before);
    EXPECT_EQ(log_text(), log_before);
    EXPECT_EQ(testing::written_bytes(out() / "c.png"), testing::written_bytes(out() / "a.png"));

    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
}

// Single-file runs beside a scanning converter of the same settings file convert their files
// with the bytes of the scan's own outputs, say on standard error why one wrote nothing, and
// leave the scan's job log and its record in the settings file as they were.
TEST_F(Program, SingleFileRunsBesideAScanConvertAndLeaveItsLogAndRecordAlone) {
    const fs::path hot = dir / "hot";
    fs::create_directory(hot);
    const std::string source = (src() / "a.jpg").string();
    const std::string missing = (src() / "missing.jpg").string();
    struct Case {
        const char* what;
        std::string settings;
        std::string source;
        std::string target;
        int code;
        std::string said; // empty: nothing
    };
    const Case cases[] = {
        {"written", "", source, (out() / "beside.png").string(), 0, ""},
        {"unreadable", "", missing, (out() / "missing.png").string(), job_end::source_unreadable,
         "the file " + missing + " cannot be read: unable to open image `" + missing +
             "': No such file or directory"},
        // The reason a single-file run alone leaves in the log comes with its line instead.
        {"refused by the options", "size=0x0\n", source, (out() / "refused.png").string(),
         job_end::options_refused,
         "the options of the settings file refused the conversion of " + source +
             ": Bad size argument."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scan converts a.jpg and b.jpg once and then watches an empty folder.
        write_file(ini(), "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                              "\n[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n");
        fs::remove_all(out());
        fs::create_directory(out());
        auto scanning = start({});
        ASSERT_TRUE(eventually([&] {
            return recorded_id() == scanning->pid() &&
                   log_text().find("converted files: 2") != std::string::npos;
        }));
        settings_with_source(hot, "[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n" + c.settings +
                                      "[PROCESS]\nID=" + std::to_string(scanning->pid()) + "\n");
        const std::string log_before = log_text();
        const std::string ini_before = read_file(ini());

        const Ran ran = run_reading({c.source, c.target});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.said.empty() ? "" : "Pixavo_imgmill: " + c.said + "\n");
        EXPECT_EQ(fs::exists(c.target), c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(testing::written_bytes(c.target), testing::written_bytes(out() / "a.png"));
        }
        EXPECT_EQ(read_file(ini()), ini_before);
        // A later cycle of the scan may add its own report; nothing of the run is in the log.
        const std::string log_after = log_text();
        EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
        EXPECT_EQ(log_after.find(c.target), std::string::npos) << log_after;
        EXPECT_EQ(log_after.find(fs::path(c.target).filename().string()), std::string::npos);

        ::kill(scanning->pid(), SIGTERM);
        EXPECT_TRUE(scanning->wait(20s));
    }
}

// Many single-file runs at once, one per core under GNU parallel, while a scan of the same
// install watches its folder: every run converts its file and ends with 0, the outputs are those
// of one job of the same files, and the scan's log and record stay as they were.
TEST_F(Program, ManySingleFileRunsAtOnceWriteWhatOneJobWrites) {
    if (!fs::exists("/usr/bin/parallel")) {
        GTEST_SKIP() << "GNU parallel is not installed";
    }
    constexpr int pictures = 200;
    const fs::path many = dir / "many";
    const fs::path by_job = dir / "by-job";
    const fs::path by_runs = dir / "by-runs";
    for (const auto& folder : {many, by_job, by_runs}) {
        fs::create_directory(folder);
    }
    std::vector<std::string> sources;
    for (int n = 0; n < pictures; ++n) {
        const fs::path picture = many / ("p" + std::to_string(n) + ".jpg");
        ASSERT_TRUE(make_jpeg(picture, 40 + n % 17, 30 + n % 13, static_cast<unsigned>(n + 1)));
        sources.push_back(picture.string());
    }
    write_file(ini(), "[FOLDERS]\nsource=" + many.string() + "\ntarget=" + by_job.string() +
                          "\n[PARAMS]\nimage_type=7\n");
    ASSERT_EQ(run({}), 0);
    ASSERT_EQ(count_of(log_text(), "converted\r\n"), static_cast<std::size_t>(pictures));

    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] {
        return recorded_id() == scanning->pid() &&
               log_text().find("converted files: 2") != std::string::npos;
    }));
    settings_with_source(dir / "empty-hot", "[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n"
                                            "[PROCESS]\nID=" +
                                                std::to_string(scanning->pid()) + "\n");
    const std::string log_before = log_text();

    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::string> args = {"--joblog",
                                     (dir / "runs.log").string(),
                                     "-j",
                                     std::to_string(cores),
                                     converter().string(),
                                     "{}",
                                     (by_runs / "{/.}.png").string(),
                                     ":::"};
    args.insert(args.end(), sources.begin(), sources.end());
    ChildProcess runs("/usr/bin/parallel", args, environment(), (dir / "runs.err").string());
    EXPECT_EQ(runs.wait(300s), 0) << read_file(dir / "runs.err");
    EXPECT_EQ(read_file(dir / "runs.err"), "");
    // The job log of GNU parallel: a heading, then one line per run with its exit value.
    std::istringstream joblog(read_file(dir / "runs.log"));
    std::string line;
    std::getline(joblog, line);
    int ended_well = 0;
    while (std::getline(joblog, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            fields.push_back(field);
        }
        ASSERT_GE(fields.size(), 7u) << line;
        EXPECT_EQ(fields[6], "0") << line;
        ended_well += fields[6] == "0";
    }
    EXPECT_EQ(ended_well, pictures);

    for (int n = 0; n < pictures; ++n) {
        const std::string name = "p" + std::to_string(n) + ".png";
        ASSERT_TRUE(fs::exists(by_runs / name)) << name;
        EXPECT_EQ(testing::written_bytes(by_runs / name), testing::written_bytes(by_job / name))
            << name;
    }
    // A later cycle of the scan may have written its record again, with the same identifier.
    EXPECT_EQ(recorded_id(), scanning->pid());
    const std::string log_after = log_text();
    EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
    EXPECT_EQ(log_after.find(by_runs.string()), std::string::npos);

    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
}

// A batch split over two machines that see one shared folder, as GNU parallel's --sshlogin with
// --workdir splits it: here both machines are this one (the local login ":"), each with a working
// folder of its own that holds its install, its settings and its temporary folder. Every picture
// is converted once, with the bytes one job writes; each machine keeps its own settings and log.
TEST_F(Program, ABatchSplitOverMachinesThatShareAFolderConvertsEveryPictureOnce) {
    if (!fs::exists("/usr/bin/parallel")) {
        GTEST_SKIP() << "GNU parallel is not installed";
    }
    const fs::path shared = dir / "shared";
    const fs::path by_machines = shared / "out";
    const fs::path by_job = dir / "by-job";
    fs::create_directories(shared / "in");
    fs::create_directories(by_machines);
    fs::create_directories(by_job);
    std::vector<std::string> sources;
    for (int n = 0; n < 24; ++n) {
        const fs::path picture = shared / "in" / ("p" + std::to_string(n) + ".jpg");
        ASSERT_TRUE(make_jpeg(picture, 50 + n, 40, static_cast<unsigned>(n + 1)));
        sources.push_back(picture.string());
    }
    const std::string format = "[PARAMS]\nimage_type=7\n[PNG]\nquality=75\n";
    write_file(ini(), "[FOLDERS]\nsource=" + (shared / "in").string() +
                          "\ntarget=" + by_job.string() + "\n" + format);
    ASSERT_EQ(run({}), 0);

    struct Machine {
        fs::path folder;
        std::string settings;
        std::unique_ptr<ChildProcess> share;
    };
    std::vector<Machine> machines;
    for (const char* name : {"host1", "host2"}) {
        const fs::path folder = dir / name;
        fs::create_directories(folder / "tmp");
        fs::copy_file(converter(), folder / "Pixavo_imgmill");
        const std::string settings = "[FOLDERS]\nsource=" + (shared / "in").string() +
                                     "\ntarget=" + by_machines.string() + "\n" + format;
        write_file(folder / "Pixavo_imgmill.ini", settings);
        machines.push_back({folder, settings, nullptr});
    }
    // Each machine's share of the batch: every other picture.
    for (std::size_t m = 0; m < machines.size(); ++m) {
        std::vector<std::string> args = {"--sshlogin",
                                         "2/:",
                                         "--workdir",
                                         machines[m].folder.string(),
                                         "env TMPDIR=" + (machines[m].folder / "tmp").string(),
                                         "./Pixavo_imgmill {} " + by_machines.string() +
                                             "/{/.}.png",
                                         ":::"};
        for (std::size_t n = m; n < sources.size(); n += machines.size()) {
            args.push_back(sources[n]);
        }
        machines[m].share =
            std::make_unique<ChildProcess>("/usr/bin/parallel", args, environment(),
                                           (machines[m].folder / "parallel.err").string());
    }
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.folder.string());
        EXPECT_EQ(machine.share->wait(300s), 0) << read_file(machine.folder / "parallel.err");
        EXPECT_EQ(read_file(machine.folder / "parallel.err"), "");
        // The converter that found the machine free emptied its record, as every start does.
        EXPECT_EQ(read_file(machine.folder / "Pixavo_imgmill.ini"),
                  machine.settings + "\n[PROCESS]\nID=\n");
        // The machine's own log: each converter of the machine found it free or left it alone.
        const std::string log =
            read_file(machine.folder / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid())) /
                      "pixavo_imgmill.log");
        EXPECT_GE(count_of(log, " converted\r\n"), 1u) << log;
        EXPECT_LE(count_of(log, " converted\r\n"), sources.size() / machines.size());
    }
    EXPECT_EQ(entry_names(by_machines).size(), sources.size());
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const std::string name = "p" + std::to_string(n) + ".png";
        EXPECT_EQ(testing::written_bytes(by_machines / name), testing::written_bytes(by_job / name))
            << name;
    }
}

// As another user: takes every lock it can on the install folder and on the settings file's lock
// file, tells `ready` and holds them until it is ended. Plain system calls only (a forked child).
int hold_every_lock(const fs::path& install, const fs::path& lock_file, int ready) {
    // Locks of flock and of fcntl do not see each other on a local Linux file system, so both
    // kinds are tried. Failures are passed over on purpose: how much this user can lock is what
    // the cases of the test differ in.
    const int folder = ::open(install.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::flock(folder, LOCK_EX | LOCK_NB);
    }
    // Opening for writing comes first because an exclusive fcntl lock needs a writable descriptor.
    // If that is refused, a read-only descriptor still allows the shared lock tried further down,
    // which would also block an exclusive lock of the converter.
    int fd = ::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fd = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        // The zeroed length means up to the end of the file, however long it grows, and the zeroed
        // pid is required for this kind of lock. The lock belongs to the open file, so it lasts
        // until the process ends.
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
            whole.l_type = F_RDLCK;
            ::fcntl(fd, F_OFD_SETLK, &whole);
        }
    }
    // The byte is sent after every attempt to lock, so the parent starts the converter with the
    // locks already in place. The pause then keeps the process and its locks alive until it is
    // ended from outside.
    if (::write(ready, "r", 1) != 1) {
        return 1;
    }
    ::pause();
    return 0;
}

// Only a user who may write the settings file can hold the lock that keeps one converter per
// settings file: another user who can read the install folder cannot keep the converter from
// running, whatever he locks, while one who may write the settings file does keep it out.
TEST_F(Program, OnlyAUserWhoMayWriteTheSettingsFileHoldsItsLock) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "another user needs root";
    }
    ::chmod(dir.path().c_str(), 0755);
    settings("[PARAMS]\nimage_type=7\n");
    const fs::path lock_file = install() / "Pixavo_imgmill.ini.lock";
    struct Case {
        const char* name;
        uid_t settings_owner;
        bool lock_file_made; // by a run of the converter before
        bool kept_out;
    };
    const Case cases[] = {
        {"root's settings file, no lock file yet", 0, false, false},
        {"root's settings file and its lock file", 0, true, false},
        // No run before can make its lock file: such settings are refused.
        {"a settings file the other user may write", testing::nobody, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lock_file);
        ASSERT_EQ(::chown(ini().c_str(), c.settings_owner, c.settings_owner), 0);
        if (c.lock_file_made) {
            EXPECT_EQ(run({}), 0);
            struct stat status {};
            ASSERT_EQ(::lstat(lock_file.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, c.settings_owner) << "the settings file's owner";
            EXPECT_EQ(status.st_gid, c.settings_owner) << "the settings file's group";
            EXPECT_EQ(status.st_mode & 07777, 0200u) << "the settings file's write permissions";
            fs::remove_all(out());
            fs::create_directory(out());
        }
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        UniqueFd ready(ends[0]);
        UniqueFd ready_write(ends[1]);
        testing::ForkedChild other(
            [&] { return hold_every_lock(install(), lock_file, ready_write.get()); },
            testing::nobody);
        ready_write.reset();
        char answer = 0;
        ASSERT_EQ(::read(ready.get(), &answer, 1), 1) << "the other user's locks are taken";

        const int code = run({});
        const std::string said = read_file(dir / "stderr.txt");
        if (c.kept_out) {
            // Settings that another user may write are not used at all, lock or no lock.
            EXPECT_EQ(code, 100);
            EXPECT_TRUE(fs::is_empty(out()));
            EXPECT_EQ(said, "Pixavo_imgmill: The settings file " + ini().string() +
                                " is not used: it belongs to another user.\n");
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"})) << said;
            EXPECT_EQ(said, "");
        }
        other.stop();
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

// Settings that another user wrote, or may write or put in place, would let them choose what is
// read, where the pictures go and what is deleted: the converter refuses them before it touches
// anything.
TEST_F(Program, SettingsThatOthersMayChangeAreRefusedBeforeAnythingIsTouched) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "files of another user need root";
    }
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string reason; // empty: the settings are used
    };
    const auto own = [](const fs::path& path, uid_t owner) {
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    };
    const auto mode = [](const fs::path& path, mode_t bits) {
        ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    };
    const Case cases[] = {
        {"another user's file", [&] { own(ini(), testing::nobody); }, "it belongs to another user"},
        {"a file its group may write", [&] { mode(ini(), 0664); }, "other users may write it"},
        {"a file everybody may write", [&] { mode(ini(), 0646); }, "other users may write it"},
        {"an install folder everybody may write", [&] { mode(install(), 0777); },
         "other users may write in the folder " + install().string()},
        {"another user's install folder", [&] { own(install(), testing::nobody); },
         "the folder " + install().string() + " belongs to another user"},
        {"a sticky install folder everybody may write", [&] { mode(install(), 01777); }, ""},
        {"root's file in root's folder", [] {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{},
              {(src() / "a.jpg").string(), (out() / "a.tif").string()}}) {
            SCOPED_TRACE(args.size());
            fs::remove_all(dir / "tmp");
            fs::create_directory(dir / "tmp");
            fs::remove_all(out());
            fs::create_directory(out());
            settings("[PARAMS]\nimage_type=7\n");
            own(ini(), 0);
            own(install(), 0);
            mode(ini(), 0644);
            mode(install(), 0755);
            c.make();
            const std::string before = read_file(ini());
            const int code = run(args);
            const std::string said = read_file(dir / "stderr.txt");
            if (c.reason.empty()) {
                EXPECT_EQ(code, 0) << said;
                EXPECT_FALSE(fs::is_empty(out()));
                continue;
            }
            EXPECT_EQ(code, args.empty() ? 100 : 6);
            EXPECT_EQ(said, "Pixavo_imgmill: The settings file " + ini().string() +
                                " is not used: " + c.reason + ".\n");
            EXPECT_TRUE(fs::is_empty(out()));
            EXPECT_EQ(read_file(ini()), before) << "not written";
            EXPECT_FALSE(fs::exists(install() / "Pixavo_imgmill.ini.lock"));
            EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no temporary folder, no job log";
        }
    }
}

// Another user who takes the name of the private temporary folder first does not keep the
// converter from running: it uses the user's own folder in the cache folder, on disk.
TEST_F(Program, ATemporaryFolderNameTakenByAnotherUserDoesNotStopTheConverter) {
    const fs::path usual = dir / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    const fs::path fallback = dir / ".cache" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    const fs::path fallback_log = fallback / "pixavo_imgmill.log";
    if (testing::can_act_as_other_user()) {
        fs::create_directory(usual);
        ASSERT_EQ(::chown(usual.c_str(), testing::nobody, testing::nobody), 0);
    } else {
        fs::create_directory_symlink(dir / "elsewhere", usual);
    }

    settings("[PARAMS]\nimage_type=7\n");
    EXPECT_EQ(run({}), 0) << read_file(dir / "stderr.txt");
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_NE(read_file(fallback_log).find("converted files: 2"), std::string::npos);
    EXPECT_EQ(run({(src() / "a.jpg").string(), (out() / "one.tif").string()}), 0)
        << read_file(dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(out() / "one.tif"));

    // The library's pixel-cache files go to the folder in use, which is not in memory.
    fs::remove_all(out());
    fs::create_directory(out());
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=1\n");
    auto scanning = start({});
    ASSERT_TRUE(eventually([&] {
        return fs::exists(fallback_log) &&
               read_file(fallback_log).find("converted files: 2") != std::string::npos;
    }));
    std::vector<fs::path> library_folders;
    for (const auto& entry : fs::directory_iterator(fallback)) {
        if (entry.path().filename().string().starts_with("imagemagick-")) {
            library_folders.push_back(entry.path());
        }
    }
    ASSERT_EQ(library_folders.size(), 1u);
    struct statfs where {};
    ASSERT_EQ(::statfs(library_folders.front().c_str(), &where), 0);
    EXPECT_NE(where.f_type, TMPFS_MAGIC);
    EXPECT_NE(where.f_type, RAMFS_MAGIC);
    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
    EXPECT_TRUE(fs::is_empty(usual)) << "nothing of the converter's in the other user's folder";
}

// A run with a window on a display that cannot be reached says so and ends with 1, as a run
// without any display does, before it starts anything.
TEST_F(Program, ARunWithAWindowOnADisplayThatCannotBeReachedSaysSo) {
    settings("[PARAMS]\nimage_type=7\n");
    // The test needs a display number that nobody serves. The X server's socket for :99 would mean
    // that the connection could succeed, so the test is skipped then.
    if (fs::exists("/tmp/.X11-unix/X99")) {
        GTEST_SKIP() << "display :99 exists here";
    }
    for (const std::string variable : {"DISPLAY=:99", "WAYLAND_DISPLAY=pixavo-no-such-display"}) {
        SCOPED_TRACE(variable);
        auto variables = environment();
        variables.push_back(variable);
        // Wayland clients look for the named socket in this folder. The test's own folder holds
        // none, so the connection fails at once on any machine.
        variables.push_back("XDG_RUNTIME_DIR=" + dir.path().string());
        ChildProcess child(converter().string(), {"Y"}, variables, (dir / "stderr.txt").string());
        EXPECT_EQ(child.wait(), 1) << "an exit code, not an abort";
        const std::string said = read_file(dir / "stderr.txt");
        EXPECT_NE(said.find("Pixavo_imgmill: a run with a window needs a display"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fs::is_empty(out()));
        EXPECT_EQ(read_file(ini()).find("[PROCESS]"), std::string::npos) << "the run did not start";
    }
}

TEST_F(Program, ReadOnlySettingsFileIsNeverReplaced) {
    // A plain run normally empties the recorded identifier at its start. The 4242 put here makes
    // such a write visible, even one that would go round the permissions by renaming a new file
    // into place.
    settings("[PARAMS]\nimage_type=7\n[PROCESS]\nID=4242\n");
    ::chmod(ini().c_str(), 0444);
    const std::string ini_before = read_file(ini());
    const FileState ini_state = state_of(ini());

    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", "b.png"})) << "the job runs";
    EXPECT_EQ(read_file(ini()), ini_before);
    EXPECT_EQ(state_of(ini()), ini_state);
    const std::string said = read_file(dir / "stderr.txt");
    EXPECT_NE(said.find(ini().string()), std::string::npos) << said;
    EXPECT_NE(said.find("read-only"), std::string::npos) << said;

    // A scan that cannot record itself says so once, since the stopper cannot find it then.
    ::chmod(ini().c_str(), 0644);
    settings("[PARAMS]\nimage_type=7\nscan=1\nscan_delay=0\n");
    ::chmod(ini().c_str(), 0444);
    auto scanning = start({});
    // Two finished cycles are awaited before the messages are counted. After a single cycle a
    // count of 1 would not show that the message is left out of the later ones.
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "converted files: ") >= 2; }));
    const std::string not_recorded = "The process ID cannot be recorded in " + ini().string();
    EXPECT_EQ(count_of(log_text(), not_recorded), 1u) << log_text();
    EXPECT_EQ(count_of(read_file(dir / "stderr.txt"), "cannot record the process ID"), 1u)
        << read_file(dir / "stderr.txt");
    EXPECT_EQ(recorded_id(), 0);
    ::kill(scanning->pid(), SIGTERM);
    EXPECT_EQ(scanning->wait(20s), 0);
}

TEST_F(Program, SettingsFileThatCannotBeReadIsSaid) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string says;
    };
    const fs::path real = dir / "real.ini";
    // Each entry puts something other than a plain file at the settings path, and the second text
    // is what the converter must say about it. The link points to a file with valid folders, so
    // following it would convert the pictures instead of ending with 100.
    const Case cases[] = {
        {"link", [&] { fs::create_symlink(real, ini()); }, "is a link"},
        {"folder", [&] { fs::create_directory(ini()); }, std::strerror(EISDIR)},
        // Opening it must not wait for a writer: the run ends at once.
        {"fifo", [&] { ::mkfifo(ini().c_str(), 0644); }, "not a regular file"},
    };
    testing::write_file(real, "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                                  "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(run({}), 100) << "the job finds no source folder";
        const std::string said = read_file(dir / "stderr.txt");
        EXPECT_NE(said.find("settings file " + ini().string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(log_text().find("Source key not found"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(out()));
        // Takes away the link itself and not its target, and works for the empty folder and the
        // fifo as well, so the next case finds the path free.
        fs::remove(ini());
    }
}

TEST_F(Program, JobLogThatCannotBeOpenedIsSaid) {
    settings("[PARAMS]\nimage_type=7\n");
    // Opening a folder for writing fails with EISDIR for every user, root included, which a test
    // by permissions would not achieve. The converter must then end with 1 before it converts
    // anything.
    fs::create_directories(job_log()); // a folder where the log belongs
    EXPECT_EQ(run({}), 1);
    const std::string said = read_file(dir / "stderr.txt");
    EXPECT_NE(said.find("job log " + job_log().string()), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(EISDIR)), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(out()));
}

// The flushes a converter run asks of the system, as strace sees them: each call with the file
// it names. None when strace cannot trace here.
std::optional<std::vector<std::string>> traced_flushes(const fs::path& converter,
                                                       const std::vector<std::string>& args,
                                                       const std::vector<std::string>& variables,
                                                       const fs::path& trace) {
    std::vector<std::string> strace_args = {"-f",
                                            "-y",
                                            "-qq",
                                            "-e",
                                            "trace=fsync,fdatasync,syncfs",
                                            "-o",
                                            trace.string(),
                                            converter.string()};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    // In a sanitized build: the leak checker cannot run under a tracer.
    std::vector<std::string> traced_variables = variables;
    traced_variables.push_back("ASAN_OPTIONS=detect_leaks=0");
    ChildProcess child("/usr/bin/strace", strace_args, traced_variables);
    const auto code = child.wait();
    if (!code || *code != 0 || !fs::exists(trace)) {
        return std::nullopt;
    }
    std::vector<std::string> calls;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

// Where a job removes no source, its outputs reach the disk together at its end (one flush of the
// target's file system); where it moves or deletes them, each output is on disk before its source
// goes.
TEST_F(Program, OutputsAreFlushedEachBeforeItsSourceGoesOrAllAtTheEnd) {
    if (!fs::exists("/usr/bin/strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    struct Case {
        const char* name;
        const char* params;
        bool each;
    };
    const Case cases[] = {
        {"sources kept", "", false},
        {"sources moved", "move=1\n", true},
        {"sources deleted", "delete=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"a.jpg", "b.jpg"}) {
            if (!fs::exists(src() / name)) {
                ASSERT_TRUE(make_jpeg(src() / name));
            }
        }
        fs::remove_all(out());
        fs::create_directories(out());
        settings(std::string("[PARAMS]\nimage_type=10\n") + c.params);
        const fs::path trace = dir / "trace.txt";
        fs::remove(trace);
        const auto calls = traced_flushes(converter(), {}, environment(), trace);
        if (!calls) {
            GTEST_SKIP() << "strace cannot trace here";
        }
        ASSERT_EQ(entry_names(out()), (std::set<std::string>{"a.tif", "b.tif"})) << log_text();
        const std::string target = "<" + out().string();
        long output_flushes = 0;
        long file_system_flushes = 0;
        for (const std::string& call : *calls) {
            if (call.find(target) == std::string::npos) {
                continue;
            }
            if (call.find("syncfs(") != std::string::npos) {
                ++file_system_flushes;
            } else {
                ++output_flushes;
            }
        }
        if (c.each) {
            EXPECT_GE(output_flushes, 2) << "each output, and its folder";
            EXPECT_EQ(file_system_flushes, 0);
        } else {
            EXPECT_EQ(output_flushes, 0);
            EXPECT_EQ(file_system_flushes, 1);
        }
    }
}

TEST_F(Program, StopDuringALongConversionLeavesNoPartialOutput) {
    ASSERT_TRUE(make_jpeg(src() / "big.jpg", 3000, 2000));
    settings("[PNG]\nquality=95\n");
    auto child = start({(src() / "big.jpg").string(), (out() / "big.png").string()});
    // The output is being written while the converter has a file open in the target folder (one
    // without a name, where the file system makes such files). Held there, the converter is asked
    // to stop, and only then goes on, with most of the picture still to write.
    const std::string in_target = out().string() + "/";
    ASSERT_TRUE(eventually([&] {
        const auto open = testing::open_files_of(child->pid());
        return std::any_of(open.begin(), open.end(),
                           [&](const std::string& file) { return file.rfind(in_target, 0) == 0; });
    }));
    ::kill(child->pid(), SIGSTOP);
    ::kill(child->pid(), SIGTERM);
    ::kill(child->pid(), SIGCONT);
    EXPECT_EQ(child->wait(60s), 0);
    const auto left = entry_names(out());
    EXPECT_TRUE(left.empty()) << "unfinished files are removed: " << ::testing::PrintToString(left);
    EXPECT_TRUE(fs::exists(src() / "big.jpg"));
}

TEST(ScanPause, KeepsCycleStartsFourSecondsApartAndNeverOverflows) {
    using std::chrono::milliseconds;
    struct Case {
        int delay_minutes;
        milliseconds took;
        milliseconds pause;
    };
    // The pause is the larger of the delay and what is missing to four seconds, and not below
    // zero. A cycle of 1000 ms with delay 0 pauses 4000 - 1000 = 3000 ms, one of 9000 ms pauses 0,
    // and delay 1 gives 60000 ms. The largest delay is about 1.3e14 ms, which needs 64 bits.
    const Case cases[] = {
        {0, 1000ms, 3000ms},    {0, 0ms, 4000ms},
        {0, 9000ms, 0ms},       {-5, 500ms, 3500ms},
        {INT_MIN, 0ms, 4000ms}, {1, 1000ms, 60000ms},
        {1, 120000ms, 60000ms}, {INT_MAX, 0ms, std::chrono::minutes(INT_MAX)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan_pause(c.delay_minutes, c.took).count(), c.pause.count())
            << c.delay_minutes << " minutes after a cycle of " << c.took.count() << " ms";
    }
}

// A side-by-side job of many small pictures with moves, ended by SIGTERM while it runs. Its
// workers take a permit from a gate before each conversion (workers/conversion_gate.h), and the
// test gives out permits: the stop comes while the job stands still at a known point.
class SideBySideStop : public Program {
protected:
    static constexpr int count = 40;

    static std::string name(int i) {
        char text[16];
        std::snprintf(text, sizeof text, "p%02d", i);
        return text;
    }
    fs::path moved() const { return dir / "moved"; }
    fs::path gate() const { return dir / "gate"; }

    // Fresh sources of `width` x `height`, the order in which the job will find them, and a gate
    // without permits.
    void make_sources(std::size_t width = 640, std::size_t height = 480) {
        for (const auto& folder : {src(), out(), moved()}) {
            fs::remove_all(folder);
        }
        fs::create_directories(src());
        fs::create_directories(out());
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(
                make_jpeg(src() / (name(i) + ".jpg"), width, height, static_cast<unsigned>(i)));
        }
        listed.clear();
        for (const auto& entry : fs::directory_iterator(src())) {
            listed.push_back(entry.path().string());
        }
        std::sort(listed.begin(), listed.end()); // p00 ... p39: the order of their names
        fs::remove(job_log());
        settings("[PARAMS]\nimage_type=7\nmove=1\nthreads=2\n");
        // Held open for reading and writing, so that opening it never waits and the workers
        // never see its end.
        gate_.reset();
        fs::remove(gate());
        ASSERT_EQ(::mkfifo(gate().c_str(), 0600), 0);
        gate_.reset(::open(gate().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(gate_);
    }

    // The job without a window, its workers behind the gate, with `extra` variables.
    std::unique_ptr<ChildProcess> start_job(const std::vector<std::string>& extra = {}) {
        auto variables = environment();
        variables.push_back("PIXAVO_IMGMILL_WORKER_GATE=" + gate().string());
        variables.insert(variables.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(converter().string(), std::vector<std::string>{},
                                              variables, (dir / "stderr.txt").string());
    }

    // Lets `n` more conversions begin.
    void let_through(std::size_t n) {
        const std::string permits(n, '+');
        ASSERT_EQ(::write(gate_.get(), permits.data(), n), static_cast<ssize_t>(n));
    }

    bool waiting_at_gate(pid_t worker) const {
        return testing::polling(worker, 2) && testing::holds_open(worker, gate());
    }

    // True once the job stands still: every permit is taken, and each of its `expected` workers
    // waits at the gate with a source it may not begin. A worker is sent its next source only
    // after the job has taken in its last answer and logged and moved what that allows, so
    // nothing changes until more permits come.
    bool standing_still(std::size_t expected) const {
        int unread = -1;
        if (::ioctl(gate_.get(), FIONREAD, &unread) != 0 || unread != 0) {
            return false;
        }
        const auto running = workers();
        return running.size() == expected &&
               std::all_of(running.begin(), running.end(),
                           [this](pid_t worker) { return waiting_at_gate(worker); });
    }

    // Gives out permits until at least `moves` sources are moved, and returns once the job stands
    // still there. Sources are moved in the order found, so a permit that a later source's worker
    // takes moves nothing yet; then more are given. False when the job does not get there.
    bool hold_after(std::size_t moves, std::size_t expected_workers) {
        for (int round = 0; round <= count; ++round) {
            if (!eventually([&] { return standing_still(expected_workers); })) {
                return false;
            }
            const std::size_t now = moved_count();
            if (now >= moves) {
                return true;
            }
            let_through(moves - now);
        }
        return false;
    }

    std::vector<pid_t> workers() const {
        return testing::processes_running(converter().string(), "--conversion-worker");
    }
    std::size_t moved_count() const {
        return fs::exists(moved()) ? entry_names(moved()).size() : 0;
    }

    // The page files made so far, in the page folders beside a combined document.
    std::size_t page_count() const {
        std::size_t pages = 0;
        for (const auto& entry : fs::directory_iterator(out())) {
            if (entry.is_directory()) {
                for (const auto& name : entry_names(entry.path())) {
                    pages += name.rfind("page-", 0) == 0 ? 1 : 0;
                }
            }
        }
        return pages;
    }

    // What a stop must leave: no process of the converter (the converter is waited for, and with
    // none of its workers left nothing can change a file any more), every source that was moved
    // logged with both its lines and in the order found, every other source in place with no
    // output, and no unfinished file anywhere.
    void check_after_stop(std::size_t moved_before_stop) {
        const auto left = testing::processes_of(converter().string());
        EXPECT_TRUE(left.empty()) << "processes of the converter outlived it; files may change";
        EXPECT_TRUE(workers().empty()) << "workers outlived the converter";
        for (const pid_t pid : left) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
        }

        const std::string log = log_text();
        std::size_t converted = 0;
        std::size_t last_at = 0;
        for (const auto& source : listed) {
            SCOPED_TRACE(source);
            const std::string file = fs::path(source).filename().string();
            const std::string output = fs::path(file).replace_extension(".png").string();
            const auto at = log.find(source + " converted\r\n");
            const bool moved_line =
                log.find("The file " + source + " has been moved to " + (moved() / file).string() +
                         "\r\n") != std::string::npos;
            if (at != std::string::npos) {
                ++converted;
                EXPECT_GT(at, last_at) << "the log keeps the order in which sources were found";
                last_at = at;
                EXPECT_TRUE(moved_line);
                EXPECT_FALSE(fs::exists(source));
                EXPECT_TRUE(fs::exists(moved() / file));
                EXPECT_TRUE(fs::exists(out() / output));
            } else {
                EXPECT_FALSE(moved_line);
                EXPECT_TRUE(fs::exists(source));
                EXPECT_FALSE(fs::exists(moved() / file));
                EXPECT_FALSE(fs::exists(out() / output));
            }
        }
        EXPECT_GE(converted, moved_before_stop) << "a source moved before the stop is not logged";
        EXPECT_EQ(entry_names(out()).size(), converted) << "unfinished outputs are left";
        EXPECT_EQ(moved_count(), converted) << "unfinished copies are left";
    }

    std::vector<std::string> listed;
    UniqueFd gate_; // both ends of the gate
};

TEST_F(SideBySideStop, AtSeveralMomentsEveryFinishedSourceIsLoggedAndNothingMovesAfter) {
    struct Moment {
        const char* what;
        std::size_t moves;
    };
    const Moment moments[] = {
        {"as soon as the workers run", 0},
        {"after 3 moves", 3},
        {"after 12 moves", 12},
        {"after 25 moves", 25},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        make_sources();
        auto child = start_job();
        ASSERT_TRUE(hold_after(moment.moves, 2));
        const std::size_t moved_before_stop = moved_count();
        ::kill(child->pid(), SIGTERM);
        EXPECT_EQ(child->wait(60s), 0);
        check_after_stop(moved_before_stop);
        EXPECT_EQ(moved_count(), moved_before_stop) << "a source held at the gate was converted";
    }
}

// The stop of the hot folder's service (systemctl --user stop sends SIGTERM to the converter
// alone) in the middle of a scan cycle that converts on arrival: what the cycle finished keeps its
// outputs, its moves and its lines, nothing is converted after, and the converter ends with 0.
TEST_F(SideBySideStop, SigtermDuringAScanCycleKeepsWhatItFinished) {
    make_sources();
    settings("[PARAMS]\nimage_type=7\nmove=1\nthreads=2\nscan=1\nscan_delay=60\n"
             "convert_on_arrival=1\n");
    auto child = start_job();
    ASSERT_TRUE(hold_after(7, 2));
    const std::size_t moved_before_stop = moved_count();
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(60s), 0);
    check_after_stop(moved_before_stop);
    EXPECT_EQ(moved_count(), moved_before_stop) << "a source held at the gate was converted";
    EXPECT_EQ(recorded_id(), 0) << "the scan's record is emptied";
    EXPECT_NE(read_file(ini()).find("ID=\n"), std::string::npos) << read_file(ini());
}

TEST_F(SideBySideStop, AStoppedWorkerDoesNotHoldUpTheStop) {
    make_sources();
    auto child = start_job();
    ASSERT_TRUE(hold_after(3, 2));
    const std::vector<pid_t> running = workers();
    ASSERT_EQ(running.size(), 2u);
    // A worker that dies takes nothing with it: neither it nor the converter dies of a closed
    // connection.
    EXPECT_TRUE(testing::ignores_signal(child->pid(), SIGPIPE));
    EXPECT_TRUE(testing::ignores_signal(running.front(), SIGPIPE));
    ::kill(running.front(), SIGSTOP);
    ASSERT_TRUE(eventually([&] { return testing::facts_of(running.front()).state == 'T'; }));
    const std::size_t moved_before_stop = moved_count();
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(30s), 0) << "the converter did not end";
    if (!child->wait(0ms)) {
        ::kill(child->pid(), SIGKILL);
        child->wait();
    }
    check_after_stop(moved_before_stop);
    EXPECT_EQ(moved_count(), moved_before_stop) << "a source held at the gate was converted";
}

TEST_F(SideBySideStop, AStoppedCombinedDocumentLeavesNoPagesAndMovesNothing) {
    make_sources();
    settings("[PARAMS]\nimage_type=10\nadjoin=1\nmove=1\nthreads=2\n[PDF]\nname=all\n");
    auto child = start_job();
    // Five of the pages are made, and the workers wait with the next ones.
    let_through(5);
    ASSERT_TRUE(eventually([&] { return standing_still(2); }));
    EXPECT_EQ(page_count(), 5u);
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(60s), 0);
    EXPECT_TRUE(testing::processes_of(converter().string()).empty())
        << "processes of the converter outlived it";
    const auto left = entry_names(out());
    EXPECT_TRUE(left.empty()) << "page files are left: " << ::testing::PrintToString(left);
    EXPECT_EQ(moved_count(), 0u);
    EXPECT_EQ(entry_names(src()).size(), static_cast<std::size_t>(count));
}

TEST_F(SideBySideStop, OneAtATimeRunsInAWorkerThatUsesHugePages) {
    make_sources(); // small pictures, for which huge pages pay (huge_pages_rule.h)
    settings("[PARAMS]\nimage_type=7\nmove=1\nthreads=1\n");
    auto child = start_job({"GLIBC_TUNABLES=glibc.malloc.arena_max=2"});
    ASSERT_TRUE(hold_after(3, 1)) << "one at a time runs in one worker";
    const std::vector<pid_t> running = workers();
    ASSERT_EQ(running.size(), 1u) << "one at a time runs in one worker";
    // The worker's environment has the tunable added to the job's; the job's own is unchanged.
    // The C library's start-up may cut the list at its colons in place while it reads it, so the
    // worker's list is looked for with either separator.
    const std::string in_worker = testing::proc_text(running.front(), "environ");
    const std::string in_job = testing::proc_text(child->pid(), "environ");
    const std::string job_tunables = "GLIBC_TUNABLES=glibc.malloc.arena_max=2";
    const std::string added = "glibc.malloc.hugetlb=1";
    EXPECT_TRUE(in_worker.find(job_tunables + ':' + added + '\0') != std::string::npos ||
                in_worker.find(job_tunables + '\0' + added + '\0') != std::string::npos)
        << ::testing::PrintToString(in_worker);
    EXPECT_NE(in_job.find('\0' + job_tunables + '\0'), std::string::npos)
        << ::testing::PrintToString(in_job);
    EXPECT_EQ(in_job.find(added), std::string::npos);
    EXPECT_NE(in_worker.find('\0' + ("TMPDIR=" + (dir / "tmp").string()) + '\0'),
              std::string::npos);
    // A stop ends it as it ends workers side by side.
    const std::size_t moved_before_stop = moved_count();
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(60s), 0);
    check_after_stop(moved_before_stop);
    EXPECT_EQ(moved_count(), moved_before_stop) << "a source held at the gate was converted";
}

// The workers of a job of large pictures start with the job's environment as it is: huge
// pages would cost them more than they spare (huge_pages_rule.h).
TEST_F(SideBySideStop, WorkersOfLargePicturesStartWithoutHugePages) {
    make_sources(2000, 1000); // 2 megapixels each
    auto child = start_job({"GLIBC_TUNABLES=glibc.malloc.arena_max=2"});
    ASSERT_TRUE(hold_after(3, 2));
    const std::vector<pid_t> running = workers();
    ASSERT_EQ(running.size(), 2u);
    for (const pid_t worker : running) {
        const std::string in_worker = testing::proc_text(worker, "environ");
        EXPECT_NE(in_worker.find("GLIBC_TUNABLES=glibc.malloc.arena_max=2"), std::string::npos)
            << ::testing::PrintToString(in_worker);
        EXPECT_EQ(in_worker.find("hugetlb"), std::string::npos)
            << ::testing::PrintToString(in_worker);
    }
    const std::size_t moved_before_stop = moved_count();
    ::kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->wait(60s), 0);
    check_after_stop(moved_before_stop);
}

std::string terminal_text(const std::function<void(TerminalProgress&)>& show) {
    std::FILE* file = std::tmpfile();
    {
        TerminalProgress progress(file);
        show(progress);
    }
    std::rewind(file);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, n);
}

TEST(TerminalProgressLine, RewritesOneLine) {
    EXPECT_EQ(terminal_text([](TerminalProgress& progress) {
                  progress.show_file("/p/a.jpg");
                  progress.show_file("/p/b.jpg");
              }),
              "\r\033[K0 done, converting /p/a.jpg\r\033[K1 done, converting "
              "/p/b.jpg\r\033[K2 files handled\n");
}

// A list's total is shown once it is known; each list of a scan counts from its first file.
TEST(TerminalProgressLine, ShowsHowManyOfTheList) {
    EXPECT_EQ(terminal_text([](TerminalProgress& progress) {
                  progress.set_total(2);
                  progress.show_file("/p/a.jpg");
                  progress.show_file("/p/b.jpg");
                  progress.set_total(1);
                  progress.show_file("/p/c.jpg");
              }),
              "\r\033[K0 of 2 done, converting /p/a.jpg\r\033[K1 of 2 done, converting /p/b.jpg"
              "\r\033[K0 of 1 done, converting /p/c.jpg\r\033[K3 files handled\n");
}

} // namespace
} // namespace pixavo
