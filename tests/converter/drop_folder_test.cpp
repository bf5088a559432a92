// A source folder that others write into: what the converter reads, moves and deletes is the file
// it listed and read, whatever is renamed, rewritten or linked between two of its steps.
#include "child_process.h"
#include "conversion_fixture.h"
#include "jobs/run_job.h"
#include "jobs/source_planning.h"
#include "locations.h"
#include "output_formats.h"
#include "placing/after_conversion.h"
#include "placing/open_source.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::convert_as_job;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string kept_line(const std::string& source) {
    return "The file " + source + " changed during its conversion and was kept\r\n";
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Rewrites a file in place: the same file (device and inode), new content.
void rewrite_in_place(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << content;
}

class DropFolder : public testing::ConversionFixture {
protected:
    JobSettings moving() const {
        JobSettings moved = settings;
        moved.move = 1;
        moved.move_path = (dir / "moved").string();
        return moved;
    }
    JobSettings deleting() const {
        JobSettings deleted = settings;
        deleted.delete_source = 1;
        return deleted;
    }
};

TEST_F(DropFolder, AMovedCopyCarriesPermissionBitsOnly) {
    const std::string source = sample("a.jpg");
    ASSERT_EQ(::chmod(source.c_str(), 06755), 0);
    ASSERT_EQ(mode_of(source), 06755);
    const std::string bytes = read_file(source);
    SourceOpening opening = OpenSource::open(source);
    ASSERT_TRUE(opening.source) << opening.message;

    EXPECT_EQ(move_source(moving(), *opening.source, *log, progress), MoveOutcome::Moved);

    const fs::path moved = dir / "moved/a.jpg";
    EXPECT_EQ(mode_of(moved), 0755u) << "no set-user-id, set-group-id or sticky bit";
    EXPECT_EQ(read_file(moved), bytes);
    EXPECT_FALSE(fs::exists(source));
}

// The file as it was read is what is moved: a source rewritten since stays where it is, and no
// copy of the new content is made.
TEST_F(DropFolder, ASourceRewrittenAfterItsReadingIsKept) {
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "delete");
        const std::string source = sample(move ? "m.jpg" : "d.jpg");
        auto ctx = context(format::png);
        const SourcePlan plan = plan_source(settings, output_formats[format::png], source);
        const auto converted = convert_source(ctx, plan).converted;
        ASSERT_TRUE(converted) << log_text();
        rewrite_in_place(source, "another program, same file");

        const JobSettings after = move ? moving() : deleting();
        ConversionContext finishing{after, &output_formats[format::png], *log, progress};
        finish_source(finishing, plan, *converted);

        EXPECT_EQ(read_file(source), "another program, same file");
        EXPECT_FALSE(fs::exists(dir / "moved" / fs::path(source).filename()));
        EXPECT_TRUE(contains(log_text(), kept_line(source))) << log_text();
    }
}

// Sets or clears the immutable mark of a file; false where the file system has no such mark.
bool mark_immutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int marks = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &marks) == 0;
    if (done) {
        marks = on ? (marks | FS_IMMUTABLE_FL) : (marks & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &marks) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

// A move whose source cannot be removed (another user's file in a sticky folder, a read-only
// folder, a file marked immutable) is no move: the log says why, and no copy is left behind, so
// that a hot folder does not pile up copies cycle after cycle.
TEST_F(DropFolder, AMoveWhoseSourceStaysIsLoggedAsNotMovedAndLeavesNoCopy) {
    struct Case {
        const char* what;
        mode_t folder_mode;
        bool immutable; // the source is marked immutable
        bool as_other;  // the move is made as another user (root removes from any folder)
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only folder", 0555, false, true, "Permission denied"},
        {"another user's file in a sticky folder", 01777, false, true, "Operation not permitted"},
        {"an immutable file", 0755, true, false, "Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_other && !testing::can_act_as_other_user() && c.folder_mode != 0555) {
            continue; // only root can make a file of another user's
        }
        const fs::path folder = dir / "kept";
        fs::create_directories(folder);
        const fs::path source = folder / "a.jpg";
        ASSERT_TRUE(make_jpeg(source));
        if (c.immutable && !mark_immutable(source, true)) {
            fs::remove_all(folder);
            continue; // this file system keeps no such mark
        }
        fs::create_directories(dir / "moved");
        fs::permissions(dir.path(), fs::perms::all);
        fs::permissions(dir / "moved", fs::perms::all);
        ::chmod(folder.c_str(), c.folder_mode);
        const fs::path log_file = dir / "mover.log";
        const JobSettings settings_moving = moving();

        for (int cycle = 0; cycle < 3; ++cycle) {
            testing::ForkedChild mover(
                [&] {
                    auto own_log = JobLog::open_append(log_file);
                    SourceOpening opening = OpenSource::open(source.string());
                    if (!own_log || !opening.source) {
                        return 1;
                    }
                    NullProgress quiet;
                    const MoveOutcome outcome =
                        move_source(settings_moving, *opening.source, *own_log, quiet);
                    return own_log->flush() && outcome == MoveOutcome::Kept ? 0 : 1;
                },
                c.as_other && testing::can_act_as_other_user()
                    ? std::optional<uid_t>(testing::nobody)
                    : std::nullopt);
            ASSERT_EQ(mover.wait(), 0);
        }
        const std::string text = read_file(log_file);
        if (c.immutable) {
            mark_immutable(source, false);
        }
        ::chmod(folder.c_str(), 0755);

        EXPECT_TRUE(fs::exists(source));
        EXPECT_TRUE(testing::entry_names(dir / "moved").empty()) << "no copy is left behind";
        const std::string not_moved = "The file " + source.string() + " could not be moved to " +
                                      move_destination(settings_moving, source.string()) +
                                      "\r\n\t" + c.reason + "\r\n";
        EXPECT_EQ(text, not_moved + not_moved + not_moved);
        fs::remove_all(folder);
        fs::remove(log_file);
    }
}

// A folder of the source tree swapped for a link to somebody's private folder between the listing
// and the reading leads to another file: it is neither read nor deleted.
TEST_F(DropFolder, AFolderSwappedForALinkAfterTheListingIsNotFollowed) {
    fs::create_directories(src() / "drop");
    const std::string source = sample("drop/a.jpg");
    const fs::path private_folder = dir / "private";
    fs::create_directories(private_folder);
    ASSERT_TRUE(make_jpeg(private_folder / "a.jpg", 64, 48, 7));
    const std::string private_bytes = read_file(private_folder / "a.jpg");

    SourcePlan plan = plan_source(deleting(), output_formats[format::png], source);
    plan.listed = identity_of(source);
    fs::rename(src() / "drop", src() / "drop.old");
    fs::create_directory_symlink(private_folder, src() / "drop");

    const JobSettings settings_deleting = deleting();
    ConversionContext ctx{settings_deleting, &output_formats[format::png], *log, progress};
    convert_as_job(ctx, plan);

    EXPECT_EQ(read_file(private_folder / "a.jpg"), private_bytes);
    EXPECT_FALSE(fs::exists(out() / "a.png"));
    EXPECT_FALSE(contains(log_text(), "converted")) << log_text();
}

// A source opened for its conversion is a regular file reached without another user's link.
TEST_F(DropFolder, OnlyARegularFileReachedWithoutAnotherUsersLinkOpens) {
    const std::string picture = sample("a.jpg");
    ::mkfifo((src() / "fifo.jpg").c_str(), 0600);
    fs::create_directory(src() / "folder.jpg");
    fs::create_symlink(picture, src() / "own link.jpg");
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {{"a.jpg", true},
                          {"fifo.jpg", false},
                          {"folder.jpg", false},
                          {"own link.jpg", true},
                          {"missing.jpg", false}};
    for (const Case& c : cases) {
        const SourceOpening opening = OpenSource::open((src() / c.name).string());
        EXPECT_EQ(static_cast<bool>(opening.source), c.opens) << c.name << ": " << opening.message;
        EXPECT_FALSE(opening.changed) << c.name;
    }
    if (testing::can_act_as_other_user()) {
        fs::create_symlink(picture, src() / "planted.jpg");
        ASSERT_EQ(::lchown((src() / "planted.jpg").c_str(), testing::nobody, testing::nobody), 0);
        const SourceOpening planted = OpenSource::open((src() / "planted.jpg").string());
        EXPECT_FALSE(planted.source);
        EXPECT_TRUE(contains(planted.message, "link owned by another user")) << planted.message;
    }
}

// Whole jobs in a folder that is both source and target.
class DropFolderJob : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        JobLog::empty_file(job_log_path(environment.temp_folder));
    }

    fs::path src() const { return dir / "src"; }
    std::string log_text() const { return read_file(job_log_path(environment.temp_folder)); }
    void settings(const std::string& params) {
        write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() + "\ntarget=" +
                                                  src().string() + "\n[PARAMS]\n" + params);
    }
    int run() { return run_job(environment, RunArguments{{}}, nullptr).code; }

    TempDir dir;
    JobEnvironment environment;
};

// Two sources whose outputs share a name: neither output replaces the other source.
TEST_F(DropFolderJob, AnOutputNeverReplacesAnotherSourceOfTheJob) {
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        fs::remove_all(src());
        fs::create_directories(src());
        ASSERT_TRUE(make_jpeg(src() / "a.jpg", 64, 48, 1));
        ASSERT_TRUE(make_jpeg(src() / "a.jpeg", 64, 48, 2));
        ASSERT_TRUE(make_jpeg(src() / "b.jpe", 64, 48, 3));
        ASSERT_TRUE(make_jpeg(src() / "b.jpg", 64, 48, 4));
        const std::string a = read_file(src() / "a.jpg");
        const std::string b = read_file(src() / "b.jpg");
        settings(std::string("image_type=4\nthreads=") + threads + "\n");

        ASSERT_EQ(run(), job_end::normal);

        EXPECT_EQ(read_file(src() / "a.jpg"), a) << log_text();
        EXPECT_EQ(read_file(src() / "b.jpg"), b) << log_text();
    }
}

// A move folder that is also the target: an output never replaces a source that the job moved
// there.
TEST_F(DropFolderJob, AnOutputNeverReplacesAFileTheJobMoved) {
    fs::create_directories(src() / "s1");
    fs::create_directories(src() / "s2");
    ASSERT_TRUE(make_jpeg(src() / "s1/x.jpg", 64, 48, 1));
    ASSERT_TRUE(make_jpeg(src() / "s2/x (2).jpg", 64, 48, 2));
    const std::string original = read_file(src() / "s1/x.jpg");
    const fs::path target = dir / "out";
    fs::create_directories(target);
    write_file(environment.settings_file,
               "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + target.string() +
                   "\nmove_path=" + target.string() +
                   "\n[PARAMS]\nimage_type=4\nrecurse=1\nmove=1\nthreads=1\n");

    ASSERT_EQ(run(), job_end::normal);

    bool kept = false;
    for (const auto& entry : fs::directory_iterator(target)) {
        kept = kept || read_file(entry.path()) == original;
    }
    EXPECT_TRUE(kept) << "the moved original is still there\n" << log_text();
}

// A job ended between a move's copy and the removal of its source leaves the finished copy in the
// move folder: the next job takes it as the copy of that source and adds no "(2)".
TEST_F(DropFolderJob, TheNextJobCompletesAMoveEndedBeforeItsSourceWasRemoved) {
    ASSERT_TRUE(make_jpeg(src() / "p23.jpg"));
    const std::string bytes = read_file(src() / "p23.jpg");
    fs::create_directories(dir / "moved");
    fs::copy_file(src() / "p23.jpg", dir / "moved/p23.jpg");
    fs::create_directories(dir / "out");
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                              "\ntarget=" + (dir / "out").string() +
                                              "\nmove_path=" + (dir / "moved").string() +
                                              "\n[PARAMS]\nimage_type=7\nmove=1\n");

    ASSERT_EQ(run(), job_end::normal);

    EXPECT_FALSE(fs::exists(src() / "p23.jpg"));
    EXPECT_EQ(testing::entry_names(dir / "moved"), std::set<std::string>{"p23.jpg"}) << log_text();
    EXPECT_EQ(read_file(dir / "moved/p23.jpg"), bytes);
    EXPECT_TRUE(contains(log_text(), "The file " + (src() / "p23.jpg").string() +
                                         " has been moved to " + (dir / "moved/p23.jpg").string() +
                                         "\r\n"))
        << log_text();
}

// A hot folder whose outputs land among its sources: later cycles of the process never take the
// files it wrote for sources.
TEST_F(DropFolderJob, LaterJobsNeverConvertTheOutputsOfEarlierOnes) {
    WrittenFiles written;
    environment.written = &written;
    ASSERT_TRUE(make_jpeg(src() / "a.jpg"));
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                              "\ntarget=" + src().string() +
                                              "\nmove_path=" + (dir / "moved").string() +
                                              "\n[PARAMS]\nimage_type=4\nmove=1\n");

    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(run(), job_end::normal);
    }

    EXPECT_EQ(testing::entry_names(src()), std::set<std::string>{"a (2).jpg"}) << log_text();
    EXPECT_EQ(testing::entry_names(dir / "moved"), std::set<std::string>{"a.jpg"});
}

// The line of a source is in the log before the source is removed: with a log that cannot be
// written (a full disk) nothing is deleted, and the job ends with code 1.
TEST_F(DropFolderJob, AJobWhoseLogCannotBeWrittenDeletesNothing) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const fs::path full = dir / "full";
    fs::create_directories(full);
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs here";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{full};
    environment.temp_folder = *private_temp_folder_in(full);
    JobLog::empty_file(job_log_path(environment.temp_folder));
    {
        // Fills the file system.
        std::FILE* filler = std::fopen((full / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        ASSERT_TRUE(make_jpeg(src() / name));
    }
    fs::create_directories(dir / "out");
    write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                              "\ntarget=" + (dir / "out").string() +
                                              "\n[PARAMS]\nimage_type=7\ndelete=1\n");

    const JobEnd end = run_job(environment, RunArguments{{}}, nullptr);
    EXPECT_EQ(end.code, job_end::log_unavailable);
    EXPECT_EQ(end.reason.rfind("the job log " + job_log_path(environment.temp_folder).string() +
                                   " could not be written: ",
                               0),
              0u)
        << end.reason;

    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        EXPECT_TRUE(fs::exists(src() / name)) << name;
    }
}

} // namespace
} // namespace pixavo
