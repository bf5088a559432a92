// Hidden files and folders of outputs in the making: unnamed where the file system allows it,
// nothing left by a process that is killed while writing, and what a killed process did leave
// removed by the next job in that folder, never anything of a live process or another user.
#include "child_process.h"
#include "conversion_fixture.h"
#include "file_io.h"
#include "output_formats.h"
#include "placing/file_placement.h"
#include "placing/temporary_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::convert_listed;
using testing::entry_names;
using testing::ForkedChild;
using testing::TempDir;
using testing::write_file;

// The number of a process that has ended and been waited for.
pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(TemporaryName, TellsOurHiddenNamesAndTheirProcess) {
    struct Case {
        const char* name;
        pid_t pid; // 0: not one of ours
    };
    const Case cases[] = {
        {".pixavo-123-abcDE9", 123}, {".img1.jpg.pixavo-77-Zz09aa", 77},
        {"..pixavo-5-abcdef", 5},    {".pixavo-123-abcDE", 0}, // five random characters
        {".pixavo-123-abc-E9", 0},                             // not a letter or digit
        {"pixavo-123-abcdef", 0},                              // not hidden
        {".xpixavo-123-abcdef", 0},                            // the marker is not on its own
        {".pixavo--abcdef", 0},                                // no process
        {".pixavo-0-abcdef", 0},                               // no process
        {".pixavo-12x-abcdef", 0},                             // not a number
        {".pixavo-abcdef", 0},    // made before names carried the process
        {".photo-123-abcdef", 0}, // someone else's
    };
    for (const Case& c : cases) {
        pid_t pid = 0;
        EXPECT_EQ(is_temporary_name(c.name, pid), c.pid != 0) << c.name;
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
    // What the files and folders are really named.
    TempDir dir;
    TemporaryFolder folder;
    ASSERT_TRUE(folder.create(dir.path().string()));
    pid_t pid = 0;
    EXPECT_TRUE(is_temporary_name(fs::path(folder.path()).filename().string(), pid));
    EXPECT_EQ(pid, ::getpid());
    const std::string pattern = hidden_temporary_pattern(dir.path().string(), "img1.jpg");
    EXPECT_TRUE(is_temporary_name(fs::path(pattern).filename().string(), pid));
    EXPECT_EQ(fs::path(pattern).filename().string().rfind(".img1.jpg.pixavo-", 0), 0u);
}

TEST(TemporaryFile, HasNoNameWhereTheFileSystemAllowsItAndLeavesNothing) {
    TempDir dir;
    {
        TemporaryFile temp;
        ASSERT_TRUE(temp.create(dir.path().string()));
        EXPECT_TRUE(write_all(temp.fd(), "data"));
        const UniqueFd probe(::open(dir.path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        EXPECT_EQ(temp.named(), !probe);
    }
    EXPECT_TRUE(entry_names(dir.path()).empty());
}

// A temporary file or folder owns its removal: with a hidden name too, it goes when its owner
// goes (a job that returns early, as at a stop, included), unless it was placed.
TEST(TemporaryFile, ANamedOneIsRemovedWhenDroppedUnlessItWasKept) {
    TempDir dir;
    const std::string folder = dir.path().string();
    {
        TemporaryFile dropped;
        ASSERT_TRUE(dropped.create(folder));
        ASSERT_TRUE(dropped.give_hidden_name(folder));
        EXPECT_TRUE(fs::exists(dropped.path()));
        TemporaryFolder pages;
        ASSERT_TRUE(pages.create(folder));
        write_file(fs::path(pages.path()) / "page-000001.pdf", "a page");
        EXPECT_EQ(entry_names(dir.path()).size(), 2u);
    }
    EXPECT_TRUE(entry_names(dir.path()).empty()) << "what was not placed is gone";

    {
        TemporaryFile placed;
        ASSERT_TRUE(placed.create(folder));
        ASSERT_TRUE(placed.give_hidden_name(folder));
        ASSERT_TRUE(write_all(placed.fd(), "data"));
        const Result<std::string> where = place_new_file(placed, folder + "/out.png", {});
        ASSERT_TRUE(where) << where.error().message;
        EXPECT_FALSE(placed.named());
    }
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"out.png"}));
}

TEST(RemoveStaleTemporaries, RemovesWhatAnEndedProcessOfOursLeftAndNothingElse) {
    TempDir dir;
    const std::string gone = std::to_string(ended_process());
    const std::string live = std::to_string(::getpid());
    const std::set<std::string> stale{".pixavo-" + gone + "-abc123",
                                      ".img1.jpg.pixavo-" + gone + "-xyz789"};
    for (const std::string& name : stale) {
        write_file(dir / name, "partial");
    }
    fs::create_directory(dir / (".pixavo-" + gone + "-Pages1"));
    write_file(dir / (".pixavo-" + gone + "-Pages1") / "page-000001.tif", "page");

    const std::set<std::string> kept{
        ".pixavo-" + live + "-abc123", // a live process's
        "pixavo-" + gone + "-abc123",  // not hidden
        ".pixavo-" + gone + "-abc12",  // not our pattern
        ".photo-" + gone + "-abc123",  // not our pattern
        ".pixavo-" + gone + "-Linked", // a link, not a file or folder
        "a.tif",
    };
    for (const std::string& name : kept) {
        if (name.ends_with("Linked")) {
            fs::create_symlink("a.tif", dir / name);
        } else {
            write_file(dir / name, "keep");
        }
    }
    std::set<std::string> expected = kept;
    if (testing::can_act_as_other_user()) {
        const std::string others = ".pixavo-" + gone + "-Other1";
        write_file(dir / others, "another user's");
        ASSERT_EQ(::chown((dir / others).c_str(), testing::nobody, testing::nobody), 0);
        expected.insert(others);
    }

    EXPECT_EQ(remove_stale_temporaries(dir.path().string()), 3u);
    EXPECT_EQ(entry_names(dir.path()), expected);
    EXPECT_EQ(remove_stale_temporaries((dir / "missing").string()), 0u);
}

TEST(RemoveStaleTemporaries, AProcessKilledWhileWritingLeavesOnlyWhatTheNextLookRemoves) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const UniqueFd ready_read(ready[0]);
    UniqueFd ready_write(ready[1]);
    const std::string folder = dir.path().string();
    // The child makes an output and a document's page folder the way the converter does, and is
    // killed in the middle.
    ForkedChild child([&] {
        TemporaryFile output;
        TemporaryFolder pages;
        if (!output.create(folder) || !write_all(output.fd(), std::string(1 << 16, 'x')) ||
            !pages.create(folder)) {
            return 1;
        }
        write_file(pages.path() + "/page-000001.tif", "page");
        if (!write_all(ready_write.get(), "r")) {
            return 1;
        }
        for (;;) {
            ::pause();
        }
    });
    ASSERT_TRUE(child.started());
    ready_write.reset();
    char byte = 0;
    ASSERT_EQ(::read(ready_read.get(), &byte, 1), 1);
    child.stop();

    const std::set<std::string> left = entry_names(dir.path());
    const UniqueFd probe(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // The page folder stays; the output only where files cannot be made without a name.
    EXPECT_EQ(left.size(), probe ? 1u : 2u);
    for (const std::string& name : left) {
        pid_t pid = 0;
        EXPECT_TRUE(is_temporary_name(name, pid)) << name;
    }
    EXPECT_EQ(remove_stale_temporaries(folder), left.size());
    EXPECT_TRUE(entry_names(dir.path()).empty());
}

class StaleTemporariesOfAJob : public testing::ConversionFixture {};

TEST_F(StaleTemporariesOfAJob, AreRemovedBeforeTheJobFirstWritesInAFolder) {
    const std::string gone = std::to_string(ended_process());
    const std::string stale = ".pixavo-" + gone + "-abc123";
    const std::string live = ".pixavo-" + std::to_string(::getpid()) + "-abc123";
    write_file(out() / stale, "partial");
    write_file(out() / live, "being written");
    const std::string source = sample("a.jpg");

    StaleTemporaries cleaned;
    ConversionContext ctx = context(format::png);
    ctx.stale_temporaries = &cleaned;
    convert_listed(ctx, source);
    EXPECT_EQ(entry_names(out()), (std::set<std::string>{"a.png", live}));

    // Once per job: a folder already looked at is not looked at again.
    write_file(out() / stale, "partial");
    convert_listed(ctx, sample("b.jpg"));
    EXPECT_TRUE(fs::exists(out() / stale));
}

} // namespace
} // namespace pixavo
