// Whole jobs and the sources their walks hand over: which files a later run takes, and how the
// sources that cannot be read are reported and counted.
#include "deep_folders.h"
#include "jobs/run_job.h"
#include "locations.h"
#include "model/job_log.h"
#include "sample_images.h"
#include "temp_dir.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <map>
#include <string>
#include <sys/stat.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class JobSources : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(photos());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        JobLog::empty_file(job_log());
    }

    fs::path photos() const { return dir / "photos"; }
    fs::path job_log() const { return job_log_path(environment.temp_folder); }

    // Every file below `folder` with its size.
    static std::map<std::string, std::uintmax_t> files_below(const fs::path& folder) {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files[entry.path().lexically_relative(folder).string()] = entry.file_size();
            }
        }
        return files;
    }

    // Runs a silent job; a job that is still busy after a minute has been kept waiting by the pipe
    // `unblock` (opening it for writing frees a reader that waits for a writer).
    std::string run_job_log(const fs::path& unblock = {}) {
        auto job = std::async(std::launch::async, [this] {
            return run_job(environment, RunArguments{}, nullptr).code;
        });
        if (job.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            const UniqueFd writer(::open(unblock.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            job.wait();
            ADD_FAILURE() << "the job waited for " << unblock;
        }
        EXPECT_EQ(job.get(), job_end::normal);
        const std::string log = read_file(job_log());
        JobLog::empty_file(job_log());
        return log;
    }

    TempDir dir;
    JobEnvironment environment;
};

TEST_F(JobSources, LaterRunsDoNotTakeTheirOwnOutputsOrMovedFiles) {
    ASSERT_TRUE(make_jpeg(photos() / "a.jpg"));
    fs::create_directories(photos() / "trip");
    ASSERT_TRUE(make_jpeg(photos() / "trip/b.jpg"));
    // JPEG outputs and the moved originals both land inside the source tree.
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + photos().string() +
                                              "\ntarget=" + photos().string() +
                                              "/converted\nmove_path=" + photos().string() +
                                              "/done\n[PARAMS]\nrecurse=1\nimage_type=4\nmove=1\n");

    const std::string first = run_job_log();
    EXPECT_NE(first.find("converted files: 2\r\n"), std::string::npos) << first;
    const auto after_first = files_below(photos());
    EXPECT_EQ(after_first.size(), 4u);
    EXPECT_TRUE(after_first.contains("converted/a.jpg"));
    EXPECT_TRUE(after_first.contains("done/b.jpg"));

    for (int run = 0; run < 2; ++run) {
        const std::string later = run_job_log();
        EXPECT_NE(later.find("converted files: 0\r\n"), std::string::npos) << later;
        EXPECT_EQ(files_below(photos()), after_first);
    }
}

TEST_F(JobSources, SourcesThatCannotBeReadAreReportedAndCounted) {
    ASSERT_TRUE(make_jpeg(photos() / "a.jpg"));
    fs::create_symlink(photos() / "nowhere.jpg", photos() / "gone.jpg");
    const fs::path pipe = photos() / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const testing::DeepFolders deep(photos() / "deep");
    ASSERT_TRUE(deep.made());
    ASSERT_TRUE(make_jpeg(dir / "far.jpg"));
    const std::string far = deep.move_in(dir / "far.jpg", "far.jpg");
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + photos().string() +
                                              "\ntarget=" + (dir / "out").string() +
                                              "\n[PARAMS]\nrecurse=1\nimage_type=7\n");

    const std::string log = run_job_log(pipe);
    EXPECT_NE(log.find(photos().string() + "/a.jpg converted\r\n"), std::string::npos) << log;
    for (const std::string& source : {(photos() / "gone.jpg").string(), pipe.string()}) {
        EXPECT_NE(log.find("The file " + source + " cannot be read by Pixavo\r\n\t"),
                  std::string::npos)
            << source;
    }
    // A source deeper than the path limit is opened one folder at a time and converted.
    EXPECT_NE(log.find(far + " converted\r\n"), std::string::npos);
    EXPECT_EQ(log.find("The file " + far + " cannot be read"), std::string::npos);
    EXPECT_NE(log.find("converted files: 4\r\n"), std::string::npos) << log;
    EXPECT_EQ(files_below(dir / "out").size(), 2u);
}

} // namespace
} // namespace pixavo
