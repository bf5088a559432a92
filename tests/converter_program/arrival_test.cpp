// Converting on arrival: a scanning converter that watches its source folder (inotify) converts a
// file as soon as it arrives, with a scan delay long enough that only the watch can start the
// cycle; its own outputs and moves start no cycle; a file still open for writing waits until it
// is closed; new folders of a recursive scan are watched. What the watch cannot see is said once
// in the job log and left to the next periodic scan.
#include "arrivals.h"
#include "child_process.h"
#include "file_events.h"
#include "jobs/run_job.h"
#include "locations.h"
#include "model/job_log.h"
#include "process_table.h"
#include "profile.h"
#include "sample_images.h"
#include "scan_loop.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::count_of;
using testing::eventually;
using testing::FileEvents;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The settings every case shares: a scan with an hour between its periodic cycles, converting on
// arrival, each source moved once converted.
const std::string arrival_params =
    "[PARAMS]\nscan=1\nscan_delay=60\nconvert_on_arrival=1\nmove=1\n";
const std::string png = "image_type=7\n";

// The private temporary folder of the converters started with TMPDIR=<root>/tmp.
fs::path private_folder(const fs::path& root) {
    return root / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
}

// The folders of a case, made before the test's watch of them.
struct Folders {
    explicit Folders(const fs::path& root) {
        for (const char* name : {"install", "src", "out", "moved", "staging"}) {
            fs::create_directories(root / name);
        }
        fs::create_directories(private_folder(root));
        fs::permissions(private_folder(root), fs::perms::owner_all);
    }
};

// Removes what `folder` holds.
void empty(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

class Arrival : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(PIXAVO_CONVERTER, install() / "Pixavo_imgmill");
        fs::copy_file(PIXAVO_WINDOW_LIBRARY, install() / "pixavo_imgmill_window.so");
        fs::copy_file(PIXAVO_PDF_LIBRARY, install() / "pixavo_imgmill_pdf.so");
    }
    void TearDown() override {
        if (scanning) {
            ::kill(scanning->pid(), SIGTERM);
            EXPECT_EQ(scanning->wait(60s), 0) << read_file(dir / "stderr.txt");
        }
    }

    fs::path install() const { return dir / "install"; }
    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path moved() const { return dir / "moved"; }
    fs::path staging() const { return dir / "staging"; }
    fs::path temp() const { return private_folder(dir.path()); }
    fs::path job_log() const { return temp() / "pixavo_imgmill.log"; }
    std::string log_text() const { return fs::exists(job_log()) ? read_file(job_log()) : ""; }
    std::size_t cycles() const { return count_of(log_text(), "converted files: "); }

    void settings(const fs::path& target, const std::string& params) {
        write_file(install() / "Pixavo_imgmill.ini",
                   "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + target.string() +
                       "\nmove_path=" + moved().string() + "\n" + params);
    }

    // Starts the scan and waits until its first cycle is over and it waits for arrivals.
    void start_scan() {
        scanning = std::make_unique<ChildProcess>(
            install() / "Pixavo_imgmill", std::vector<std::string>{},
            std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                                     "TMPDIR=" + (dir / "tmp").string()},
            (dir / "stderr.txt").string());
        ASSERT_TRUE(events.until([&] { return cycles() == 1; })) << log_text();
        ASSERT_TRUE(waiting_for_arrivals());
    }

    // True once the converter waits between cycles for files to arrive (in poll on its stop and
    // its watch), after the cycles logged so far. A cycle that something started meanwhile shows
    // in the count of cycles.
    bool waiting_for_arrivals() const {
        return eventually([&] { return testing::polling(scanning->pid(), 2); });
    }

    // A picture moved into `folder`, as a program that delivers pictures does: made beside it,
    // then renamed into it.
    void arrive(const fs::path& folder, const std::string& name, unsigned seed) {
        ASSERT_TRUE(make_jpeg(staging() / name, 64, 48, seed));
        fs::rename(staging() / name, folder / name);
    }

    TempDir dir;
    Folders folders{dir.path()};
    // The job log's folder, and where outputs and moved sources go.
    FileEvents events{{temp(), moved(), out(), src()}};
    std::unique_ptr<ChildProcess> scanning;
};

TEST_F(Arrival, AFileMovedInIsConvertedInOneCycleAndTheConvertersOwnFilesStartNone) {
    struct Case {
        const char* what;
        bool into_source;   // the outputs are written into the watched source folder itself
        std::string params; // the output format
    };
    const Case cases[] = {
        {"PNG outputs beside the source folder", false, "image_type=7\n"},
        {"JPEG outputs into the source folder", true, "image_type=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {src(), out(), moved()}) {
            empty(folder);
        }
        fs::remove(job_log());
        settings(c.into_source ? src() : out(), arrival_params + c.params);
        ASSERT_NO_FATAL_FAILURE(start_scan());

        arrive(src(), "c.jpg", 3);
        ASSERT_TRUE(events.until([&] { return fs::exists(moved() / "c.jpg") && cycles() == 2; }))
            << log_text();
        const std::string converted = (src() / "c.jpg").string() + " converted\r\n";
        EXPECT_EQ(count_of(log_text(), converted), 1u) << log_text();
        // Its output, its temporary files and the source's move all happened in the watched
        // folders during the cycle: the converter waits again without a cycle of its own.
        ASSERT_TRUE(waiting_for_arrivals());
        EXPECT_EQ(cycles(), 2u) << log_text();
        if (c.into_source) {
            EXPECT_EQ(testing::entry_names(src()), std::set<std::string>{"c (2).jpg"});
        } else {
            EXPECT_TRUE(fs::exists(out() / "c.png"));
        }
        // A second arrival is the third cycle.
        arrive(src(), "d.jpg", 4);
        ASSERT_TRUE(events.until([&] { return fs::exists(moved() / "d.jpg") && cycles() == 3; }))
            << log_text();
        ASSERT_TRUE(waiting_for_arrivals());
        EXPECT_EQ(cycles(), 3u) << log_text();
        EXPECT_NE(read_file(dir / "stderr.txt")
                      .find("Pixavo_imgmill: " + src().string() + ": 1 converted, 0 failed\n"),
                  std::string::npos)
            << read_file(dir / "stderr.txt");

        ::kill(scanning->pid(), SIGTERM);
        EXPECT_EQ(scanning->wait(60s), 0);
        scanning.reset();
    }
}

TEST_F(Arrival, AFileKeptOpenIsTakenOnlyOnceItIsClosedAndSettled) {
    settings(out(), arrival_params + png);
    ASSERT_NO_FATAL_FAILURE(start_scan());

    // Half of a picture written into the source folder itself, the file kept open.
    ASSERT_TRUE(make_jpeg(staging() / "whole.jpg", 320, 240, 7));
    const std::string bytes = read_file(staging() / "whole.jpg");
    const fs::path slow = src() / "slow.jpg";
    UniqueFd writing(::open(slow.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(writing);
    const std::size_t half = bytes.size() / 2;
    ASSERT_EQ(::write(writing.get(), bytes.data(), half), static_cast<ssize_t>(half));

    // A cycle that another arrival starts leaves it where it is.
    arrive(src(), "x.jpg", 8);
    ASSERT_TRUE(events.until([&] { return fs::exists(moved() / "x.jpg") && cycles() == 2; }))
        << log_text();
    ASSERT_TRUE(waiting_for_arrivals());
    EXPECT_EQ(cycles(), 2u);
    EXPECT_TRUE(fs::exists(slow));
    EXPECT_FALSE(fs::exists(out() / "slow.png"));
    EXPECT_EQ(log_text().find("slow.jpg"), std::string::npos) << log_text();

    // Written whole and closed: converted by the cycle its closing starts.
    ASSERT_EQ(::write(writing.get(), bytes.data() + half, bytes.size() - half),
              static_cast<ssize_t>(bytes.size() - half));
    writing.reset();
    const std::string converted = slow.string() + " converted\r\n";
    ASSERT_TRUE(events.until([&] {
        return fs::exists(moved() / "slow.jpg") && log_text().find(converted) != std::string::npos;
    })) << log_text();
    EXPECT_TRUE(fs::exists(out() / "slow.png"));
    EXPECT_EQ(count_of(log_text(), converted), 1u) << log_text();
    EXPECT_EQ(log_text().find("cannot be read"), std::string::npos) << log_text();
    EXPECT_EQ(read_file(moved() / "slow.jpg"), bytes);
}

TEST_F(Arrival, NewFoldersOfARecursiveScanAreWatchedAndSkippedOnesAreNot) {
    settings(out(), arrival_params + png + "recurse=1\n");
    ASSERT_NO_FATAL_FAILURE(start_scan());

    // A folder made empty, then filled.
    fs::create_directory(src() / "new");
    fs::create_directory(src() / "new" / "deeper");
    ASSERT_TRUE(waiting_for_arrivals());
    arrive(src() / "new" / "deeper", "n.jpg", 9);
    ASSERT_TRUE(events.until([&] { return fs::exists(out() / "n.png"); })) << log_text();

    // A folder moved in with a picture in it.
    fs::create_directories(staging() / "album");
    ASSERT_TRUE(make_jpeg(staging() / "album" / "p.jpg", 64, 48, 10));
    fs::rename(staging() / "album", src() / "album");
    ASSERT_TRUE(events.until([&] { return fs::exists(out() / "p.png"); })) << log_text();
    ASSERT_TRUE(waiting_for_arrivals());
    const std::size_t so_far = cycles();
    EXPECT_EQ(so_far, 3u) << "the first cycle and one for each arrival: " << log_text();

    // A picture in a folder that the walks skip (its name begins with a dot) starts no cycle:
    // the next cycle is the one the arrival after it starts, which converts only that one.
    fs::create_directory(src() / ".hidden");
    arrive(src() / ".hidden", "h.jpg", 11);
    arrive(src(), "q.jpg", 12);
    ASSERT_TRUE(events.until([&] { return fs::exists(out() / "q.png"); })) << log_text();
    ASSERT_TRUE(waiting_for_arrivals());
    EXPECT_EQ(cycles(), so_far + 1) << log_text();
    EXPECT_TRUE(fs::exists(src() / ".hidden" / "h.jpg"));
}

// The scan loop of a converter process, run here with the real watch and real jobs, so that the
// watch's limit can be lowered and its queue filled while a cycle runs.
class ArrivalLoop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder : {src(), out(), moved()}) {
            fs::create_directories(folder);
        }
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        environment.scan_cycle = true;
        environment.written = &written;
        JobLog::empty_file(job_log());
    }

    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path moved() const { return dir / "moved"; }
    fs::path job_log() const { return job_log_path(environment.temp_folder); }
    std::string log_text() const { return read_file(job_log()); }

    // Runs the scan loop with `arrivals` until the test stops it; `during_cycle` runs at the
    // start of each cycle with its number.
    void run(WatchedArrivals& arrivals, int delay_minutes,
             std::function<void(int)> during_cycle = {}) {
        environment.left_for_later = [&arrivals](const std::string& path, bool open) {
            arrivals.left_for_later(path, open);
        };
        environment.stop = stop.get_token();
        loop = std::jthread([this, &arrivals, delay_minutes, during_cycle] {
            SteadyScanClock clock;
            int cycle = 0;
            run_scan_loop(
                clock, delay_minutes, [] {},
                [&] {
                    if (during_cycle) {
                        during_cycle(++cycle);
                    }
                    return run_job(environment, RunArguments{{}}, nullptr).code;
                },
                stop.get_token(), &arrivals);
        });
    }
    void end() {
        stop.request_stop();
        loop.join();
    }
    void TearDown() override {
        if (loop.joinable()) {
            end();
        }
    }

    TempDir dir;
    WrittenFiles written;
    JobEnvironment environment;
    std::stop_source stop;
    std::jthread loop;
};

TEST_F(ArrivalLoop, AWatchLimitIsSaidOnceAndThePeriodicScanConvertsWhatArrivesBeyondIt) {
    fs::create_directories(src() / "sub");
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                              "\ntarget=" + out().string() +
                                              "\nmove_path=" + moved().string() + "\n" +
                                              arrival_params + png + "recurse=1\nscan_delay=0\n");
    // One watch: the source folder; its subfolder is beyond the limit.
    WatchedArrivals arrivals(environment.settings_file, job_log(), written, 1);
    FileEvents events({environment.temp_folder, out()});
    run(arrivals, 0);
    const std::string line = arrival_line::over_limit((src() / "sub").string()) + "\r\n";
    ASSERT_TRUE(events.until([&] { return log_text().find(line) != std::string::npos; }))
        << log_text();
    ASSERT_TRUE(make_jpeg(src() / "sub" / "s.jpg", 64, 48, 5));
    const std::string converted = (src() / "sub" / "s.jpg").string() + " converted\r\n";
    ASSERT_TRUE(events.until([&] { return log_text().find(converted) != std::string::npos; }))
        << log_text();
    end();
    EXPECT_EQ(count_of(log_text(), line), 1u) << log_text();
}

TEST_F(ArrivalLoop, AnOverflowedQueueIsSaidOnce) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    limit_file >> limit;
    if (limit <= 0 || limit > 1000000) {
        GTEST_SKIP() << "the queue's limit is not known or too large to fill: " << limit;
    }
    write_file(environment.settings_file,
               "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                   "\nmove_path=" + moved().string() + "\n" + arrival_params + png);
    write_file(src() / "one.txt", "");
    write_file(src() / "two.txt", "");
    WatchedArrivals arrivals(environment.settings_file, job_log(), written);
    FileEvents events({environment.temp_folder});
    // The first cycle changes two files in turn more often than the queue holds events (the
    // system merges only an event that repeats the one before it).
    run(arrivals, 60, [&](int cycle) {
        if (cycle != 1) {
            return;
        }
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        for (long i = 0; i <= limit; ++i) {
            const fs::path& file = src() / (i % 2 == 0 ? "one.txt" : "two.txt");
            ::utimensat(AT_FDCWD, file.c_str(), now, 0);
        }
    });
    const std::string line = arrival_line::overflow() + "\r\n";
    ASSERT_TRUE(events.until([&] { return log_text().find(line) != std::string::npos; }))
        << log_text();
    end();
    EXPECT_EQ(count_of(log_text(), line), 1u);
}

TEST(NetworkFileSystem, AFolderOfThisMachineIsNone) {
    TempDir dir;
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(network_file_system(folder.get()), std::nullopt);
}

} // namespace
} // namespace pixavo
