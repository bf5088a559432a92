/*
 * Checks what becomes of a source picture once it has been converted: moved, deleted or left where
 * it is. The first tests cover the rule that names the destination, then come real moves, name
 * clashes and failed copies through move_source, and last after_conversion, which picks the action
 * from the settings. Most tests build a fixture with one picture, a job log and a recorder of bar
 * positions, run one action, and then compare the files on disk, the text of the log and the
 * recorded positions. The rule behind many of them is that a source may go only when its bytes are
 * safely elsewhere or its deletion was asked for.
 */
#include "child_process.h"
#include "model/job_log.h"
#include "placing/after_conversion.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Remembers every bar position it is given.
class RecordingProgress final : public Progress {
public:
    void show_file(std::string_view) override {}
    void set_status(std::string_view) override {}
    void set_bar(int position) override { bars.push_back(position); }
    void pause(int) override {}

    // Kept in the order of the calls, so a comparison with {95} also proves that the bar was set
    // just once.
    std::vector<int> bars;
};

// Names the four combinations of the two settings flags that move_settings fills in: neither, the
// path flag alone, both, and the root flag alone. The last has to behave like None.
enum class Reproduce { None, WholePath, OwnFolder, FromRootFlagOnly };

JobSettings move_settings(const std::string& move_path, Reproduce reproduce) {
    JobSettings settings;
    settings.move = true;
    settings.move_path = move_path;
    // The path flag decides whether any folders are kept, and the root flag narrows them to the
    // last one. For /photos/2006/a.jpg the first alone gives photos/2006 and both give 2006.
    settings.reproduce_path_in_move =
        reproduce == Reproduce::WholePath || reproduce == Reproduce::OwnFolder;
    settings.only_from_root =
        reproduce == Reproduce::OwnFolder || reproduce == Reproduce::FromRootFlagOnly;
    return settings;
}

// The names in a folder, hidden ones included.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The source as a conversion opens it.
OpenSource opened(const std::string& path) {
    SourceOpening opening = OpenSource::open(path);
    // EXPECT is used because ASSERT works only in functions that return void. The message of a
    // failed open is thus reported before value() is called.
    EXPECT_TRUE(opening.source) << opening.message;
    return std::move(opening.source.value());
}

// What a conversion of the file as it is now would have read.
SourceState state_of(const std::string& path) {
    // Starts as zeros, so the state has defined contents even if the stat does not succeed.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return SourceState::of(info);
}

// Builds the line that the log must hold after a move, with the carriage return and line feed that
// end it.
std::string moved_line(const fs::path& source, const fs::path& destination) {
    return "The file " + source.string() + " has been moved to " + destination.string() + "\r\n";
}

std::string not_moved_line(const fs::path& source, const fs::path& destination) {
    return "The file " + source.string() + " could not be moved to " + destination.string() +
           "\r\n";
}

// A folder with a job log and one source picture to move.
struct MoveFixture {
    // The log is opened inside dir, so dir has to be declared before it. All members, source
    // included, are ready when the body makes the folder and the picture.
    MoveFixture() : log(*JobLog::open_append(dir / "log")) {
        fs::create_directories(dir / "photos/2006");
        write_file(source, "picture bytes");
    }

    // Reads the file and not the log object. Tests that expect no text call flush first, so that a
    // line still held back would show up.
    std::string log_text() const { return read_file(dir / "log"); }

    TempDir dir;
    JobLog log;
    RecordingProgress progress;
    // Two folders deep, so that keeping the whole path and keeping only the last folder give
    // different results.
    fs::path source = dir / "photos/2006/a.jpg";
};

struct DestinationCase {
    Reproduce reproduce;
    const char* move_path;
    const char* source;
    const char* expected;
};

TEST(MoveSourceDestination, Cases) {
    // Only the text of the paths matters here; none of these files exists. A slash at the end of
    // the move folder, or two, must not double up in the result, and a source directly in the root
    // has no folder to keep, so it lands in the move folder itself.
    const DestinationCase cases[] = {
        {Reproduce::None, "/m", "/photos/2006/a.jpg", "/m/a.jpg"},
        {Reproduce::WholePath, "/m", "/photos/2006/a.jpg", "/m/photos/2006/a.jpg"},
        {Reproduce::OwnFolder, "/m", "/photos/2006/a.jpg", "/m/2006/a.jpg"},
        {Reproduce::FromRootFlagOnly, "/m", "/photos/2006/a.jpg", "/m/a.jpg"},
        // A move folder ending with '/'.
        {Reproduce::None, "/m/", "/photos/2006/a.jpg", "/m/a.jpg"},
        {Reproduce::WholePath, "/m/", "/photos/2006/a.jpg", "/m/photos/2006/a.jpg"},
        {Reproduce::OwnFolder, "/m//", "/photos/2006/a.jpg", "/m/2006/a.jpg"},
        // A source in the root folder.
        {Reproduce::OwnFolder, "/m", "/a.jpg", "/m/a.jpg"},
        {Reproduce::WholePath, "/m", "/a.jpg", "/m/a.jpg"},
        {Reproduce::OwnFolder, "/m", "/x/y/z/a.jpg", "/m/z/a.jpg"},
        // The name is kept whole, extension and all; nothing is upper-cased.
        {Reproduce::None, "/m", "/photos/a.b.JPEG", "/m/a.b.JPEG"},
        {Reproduce::None, "/m", "/photos.d/noext", "/m/noext"},
        {Reproduce::WholePath, "/m", "//server/share/a.jpg", "/m/server/share/a.jpg"},
        {Reproduce::OwnFolder, "/M", "/Été/back\\slash.jpg", "/M/Été/back\\slash.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_destination(move_settings(c.move_path, c.reproduce), c.source), c.expected)
            << c.move_path << " " << c.source << " case " << static_cast<int>(c.reproduce);
    }
}

TEST(MoveSourceMoves, EachDestinationRuleWithFoldersCreated) {
    struct Case {
        Reproduce reproduce;
        const char* below_move_folder; // where the picture lands, below the move folder
    };
    const Case cases[] = {
        {Reproduce::None, "a.jpg"},
        {Reproduce::FromRootFlagOnly, "a.jpg"},
        {Reproduce::OwnFolder, "2006/a.jpg"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case: with a shared one the picture would be gone after the first
        // move and the log would hold several lines.
        MoveFixture f;
        // Neither of the two levels exists yet, so the move has to create both, and for OwnFolder
        // a third.
        const fs::path move_folder = f.dir / "moved/deeper";
        const JobSettings settings = move_settings(move_folder.string(), c.reproduce);

        EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
                  MoveOutcome::Moved);

        const fs::path expected = move_folder / c.below_move_folder;
        EXPECT_EQ(read_file(expected), "picture bytes") << expected;
        EXPECT_FALSE(fs::exists(f.source));
        EXPECT_EQ(f.log_text(), moved_line(f.source, expected));
        // The listing includes hidden names, so a working file left beside the picture would be
        // seen.
        EXPECT_EQ(names_in(expected.parent_path()), std::vector<std::string>{"a.jpg"})
            << "no temporary file is left";
        EXPECT_EQ(f.progress.bars, std::vector<int>{95});
    }
}

TEST(MoveSourceMoves, WholePathIntoAMissingMoveFolder) {
    MoveFixture f;
    const fs::path move_folder = f.dir / "m/n/o";
    const JobSettings settings = move_settings(move_folder.string() + "/", Reproduce::WholePath);

    EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::Moved);

    // The paths are joined as strings because the / operator of std::filesystem drops its left
    // side when the right side is absolute; the result would be the source path itself.
    const fs::path expected = move_folder.string() + f.source.string();
    EXPECT_EQ(read_file(expected), "picture bytes");
    EXPECT_FALSE(fs::exists(f.source));
    EXPECT_EQ(f.log_text(), moved_line(f.source, expected));
}

TEST(MoveSourceMoves, KeepsContentPermissionBitsAndModificationTime) {
    MoveFixture f;
    std::string content(300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a
        // power of two: a block that is lost, repeated or swapped changes the content. It also
        // contains zero bytes, which a copy that treats the data as C text would stop at.
        content[i] = static_cast<char>((i * 7919) % 251);
    }
    write_file(f.source, content);
    // An uncommon mode, others may read but the group may not, that a new file would hardly get
    // from the usual umask by chance.
    fs::permissions(f.source, fs::perms(0604));
    // About 400 days back, so the time of the copying itself cannot pass for it. It is set after
    // the content is written, as writing would renew it.
    const auto mtime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(f.source, mtime);
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    ASSERT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::Moved);

    const fs::path moved = f.dir / "m/a.jpg";
    EXPECT_EQ(read_file(moved), content);
    EXPECT_EQ(fs::status(moved).permissions() & fs::perms::mask, fs::perms(0604));
    EXPECT_EQ(fs::last_write_time(moved), mtime);
}

TEST(MoveSourceNameClash, TakesTheFirstFreeNameAndLeavesExistingFiles) {
    MoveFixture f;
    fs::create_directories(f.dir / "m");
    // With a.jpg and a (2).jpg taken, the next name is a (3).jpg: counting begins at 2 and the
    // number goes before the extension.
    write_file(f.dir / "m/a.jpg", "earlier a");
    write_file(f.dir / "m/a (2).jpg", "earlier a (2)");
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::Moved);

    EXPECT_EQ(read_file(f.dir / "m/a.jpg"), "earlier a");
    EXPECT_EQ(read_file(f.dir / "m/a (2).jpg"), "earlier a (2)");
    EXPECT_EQ(read_file(f.dir / "m/a (3).jpg"), "picture bytes");
    EXPECT_FALSE(fs::exists(f.source));
    EXPECT_EQ(f.log_text(), moved_line(f.source, f.dir / "m/a (3).jpg"));
    // The numbered names sort first because a blank comes before a dot.
    EXPECT_EQ(names_in(f.dir / "m"), (std::vector<std::string>{"a (2).jpg", "a (3).jpg", "a.jpg"}));
}

// A move ended between its copy and the removal of its source leaves a finished copy: the next
// move of that source takes it as its copy. Any other file of that name (other bytes, part of
// them, another user's, a link) is left alone and the copy takes the first free name.
TEST(MoveSourceNameClash, AFinishedCopyOfAnEndedMoveIsTakenAsTheCopy) {
    // The function leave puts something at the destination before the move. Its second path lies
    // outside the move folder, so a helper file made there does not appear in the listing. taken
    // tells whether the move should accept what it finds as its own copy.
    struct Case {
        const char* what;
        std::function<void(const fs::path& at, const fs::path& beside)> leave;
        bool taken;
        bool another_user = false; // only root can make such a file
    };
    const Case cases[] = {
        {"a finished copy",
         [](const fs::path& at, const fs::path&) { write_file(at, "picture bytes"); }, true},
        {"other bytes of the same size",
         [](const fs::path& at, const fs::path&) { write_file(at, "picture BYTES"); }, false},
        {"the first part of the bytes",
         [](const fs::path& at, const fs::path&) { write_file(at, "picture"); }, false},
        {"a file with a second name",
         [](const fs::path& at, const fs::path& beside) {
             // The bytes are right, but the file has two names, so a change made through the other
             // name would alter the copy.
             write_file(beside, "picture bytes");
             fs::create_hard_link(beside, at);
         },
         false},
        {"a link to the same bytes",
         [](const fs::path& at, const fs::path& beside) {
             write_file(beside, "picture bytes");
             fs::create_symlink(beside, at);
         },
         false},
        {"the same bytes in another user's file",
         [](const fs::path& at, const fs::path&) {
             // Content and size match here, so only the owner can tell the file from a finished
             // copy.
             write_file(at, "picture bytes");
             if (testing::can_act_as_other_user()) {
                 ASSERT_EQ(::chown(at.c_str(), testing::nobody, testing::nobody), 0);
             }
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes over this one case; GTEST_SKIP would end the whole test and mark it as skipped
        // although the other cases had run.
        if (c.another_user && !testing::can_act_as_other_user()) {
            continue;
        }
        MoveFixture f;
        fs::create_directories(f.dir / "m");
        const fs::path left = f.dir / "m/a.jpg";
        c.leave(left, f.dir / "beside.jpg");
        // A link is not read, as that would give the bytes of the file it leads to.
        const std::string left_bytes = fs::is_symlink(left) ? std::string() : read_file(left);
        struct stat before {};
        // lstat describes the link itself, where stat would follow it; the inode compared below is
        // then that of the entry in the move folder.
        ASSERT_EQ(::lstat(left.c_str(), &before), 0);
        const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

        EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
                  MoveOutcome::Moved);

        EXPECT_FALSE(fs::exists(f.source));
        struct stat after {};
        ASSERT_EQ(::lstat(left.c_str(), &after), 0);
        // This holds for the accepted copy as well: it is kept as it is and not replaced by a
        // fresh one with equal bytes, which would have another inode.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file left there stays that file";
        if (!fs::is_symlink(left)) {
            EXPECT_EQ(read_file(left), left_bytes);
        }
        // An accepted copy means no second file, and the log names the one that was there.
        // Otherwise the picture goes to a (2).jpg and the log names that.
        if (c.taken) {
            EXPECT_EQ(names_in(f.dir / "m"), std::vector<std::string>{"a.jpg"});
            EXPECT_EQ(f.log_text(), moved_line(f.source, left));
        } else {
            EXPECT_EQ(names_in(f.dir / "m"), (std::vector<std::string>{"a (2).jpg", "a.jpg"}));
            EXPECT_EQ(read_file(f.dir / "m/a (2).jpg"), "picture bytes");
            EXPECT_EQ(f.log_text(), moved_line(f.source, f.dir / "m/a (2).jpg"));
        }
    }
}

TEST(MoveSourceNameClash, SourcesOfOneNameFromTwoFoldersBothKept) {
    MoveFixture f;
    const fs::path other = f.dir / "photos/2007/a.jpg";
    fs::create_directories(other.parent_path());
    write_file(other, "other picture");
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    // The order decides the names: the picture moved first gets a.jpg and the second a (2).jpg.
    // Both moves set the bar, hence two positions.
    EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::Moved);
    EXPECT_EQ(move_source(settings, opened(other.string()), f.log, f.progress), MoveOutcome::Moved);

    EXPECT_EQ(read_file(f.dir / "m/a.jpg"), "picture bytes");
    EXPECT_EQ(read_file(f.dir / "m/a (2).jpg"), "other picture");
    EXPECT_EQ(f.log_text(),
              moved_line(f.source, f.dir / "m/a.jpg") + moved_line(other, f.dir / "m/a (2).jpg"));
    EXPECT_EQ(f.progress.bars, (std::vector<int>{95, 95}));
}

TEST(MoveSourceNameClash, LinksAtTheDestinationAreNeitherReplacedNorFollowed) {
    MoveFixture f;
    fs::create_directories(f.dir / "m");
    write_file(f.dir / "elsewhere.jpg", "not to be touched");
    // One link leads to a real file and the other to nothing. A test for existence that follows
    // links would call the second name free, and opening it for writing could create nowhere.jpg.
    fs::create_symlink(f.dir / "elsewhere.jpg", f.dir / "m/a.jpg");
    fs::create_symlink(f.dir / "nowhere.jpg", f.dir / "m/a (2).jpg");
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::Moved);

    EXPECT_EQ(read_file(f.dir / "elsewhere.jpg"), "not to be touched");
    EXPECT_TRUE(fs::is_symlink(f.dir / "m/a.jpg"));
    EXPECT_TRUE(fs::is_symlink(f.dir / "m/a (2).jpg"));
    // Still absent, so nothing was written through the dangling link.
    EXPECT_FALSE(fs::exists(f.dir / "nowhere.jpg"));
    EXPECT_EQ(read_file(f.dir / "m/a (3).jpg"), "picture bytes");
    EXPECT_EQ(f.log_text(), moved_line(f.source, f.dir / "m/a (3).jpg"));
}

TEST(MoveSourceNameClash, MovesRacingForOneNameNeverReplaceEachOther) {
    // Eight workers with 40 pictures each make 320 sources, all called a.jpg and all bound for one
    // folder, so nearly every move has to look for another name while others do the same.
    constexpr int workers = 8;
    constexpr int sources_per_worker = 40;
    TempDir dir;
    // The move folder is not made beforehand, so the workers also meet while creating it.
    const JobSettings settings = move_settings((dir / "m").string(), Reproduce::None);
    std::vector<std::string> sources;
    for (int i = 0; i < workers * sources_per_worker; ++i) {
        const fs::path source = dir / std::string("s").append(std::to_string(i)) / "a.jpg";
        fs::create_directories(source.parent_path());
        // Each picture has its own text, which lets the set below tell a lost picture from one
        // that was copied twice.
        write_file(source, "picture " + std::to_string(i));
        sources.push_back(source.string());
    }

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // A log and a progress object for each worker; what the threads share, the settings
            // and the finished list of sources, is only read.
            auto log = JobLog::open_append(dir / ("log" + std::to_string(w)));
            NullProgress progress;
            // Worker w takes its own stretch of the list, for w = 1 the sources 40 to 79, so no
            // source is moved by two threads.
            for (int i = w * sources_per_worker; i < (w + 1) * sources_per_worker; ++i) {
                move_source(settings, opened(sources[i]), *log, progress);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    std::set<std::string> contents;
    for (const auto& name : names_in(dir / "m")) {
        contents.insert(read_file(dir / "m" / name));
    }
    // The number of files alone would not notice one picture stored twice in place of another, so
    // the distinct contents are counted too. The names are read only after all threads have been
    // joined.
    EXPECT_EQ(names_in(dir / "m").size(), sources.size());
    EXPECT_EQ(contents.size(), sources.size()) << "every picture is there once";
    for (const auto& source : sources) {
        EXPECT_FALSE(fs::exists(source)) << source;
    }
}

TEST(MoveSourceCopyFailure, MoveFolderBlockedByAFile) {
    MoveFixture f;
    // A plain file in the place of the folder stops the move even for root, whom missing write
    // permission would not stop.
    write_file(f.dir / "blocked", "a file where the move folder should be");
    const JobSettings settings = move_settings((f.dir / "blocked").string(), Reproduce::OwnFolder);

    EXPECT_EQ(move_source(settings, opened(f.source.string()), f.log, f.progress),
              MoveOutcome::CopyFailed);

    EXPECT_EQ(read_file(f.source), "picture bytes");
    EXPECT_EQ(read_file(f.dir / "blocked"), "a file where the move folder should be");
    // The log names the destination that was wanted, although no folder 2006 could be made there.
    EXPECT_EQ(f.log_text(), not_moved_line(f.source, f.dir / "blocked/2006/a.jpg"));
    EXPECT_EQ(f.progress.bars, std::vector<int>{95});
}

TEST(MoveSourceCopyFailure, MissingSourceLeavesNothingInTheMoveFolder) {
    MoveFixture f;
    fs::create_directories(f.dir / "m");
    const fs::path missing = f.dir / "photos/2006/gone.jpg";
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    // Goes through after_conversion because opened() needs a file that exists. The source is
    // absent, so an empty state is enough; the failure is logged and no empty copy may appear.
    after_conversion(settings, missing.string(), SourceState{}, f.log, f.progress);

    EXPECT_TRUE(names_in(f.dir / "m").empty());
    EXPECT_EQ(f.log_text(), not_moved_line(missing, f.dir / "m/gone.jpg"));
}

// Limits the size of any file this process writes, as a full disk would, while it lives.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because by default SIGXFSZ ends the
    // process; ignored, it leaves the write to fail with EFBIG. The limit holds for the whole
    // process and every file it writes.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        saved_signal_ = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit limit = saved_;
        // Only the soft limit changes. The hard one stays as it was, so the destructor can raise
        // the soft limit again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would put the saved values back when it ends, while the first object still counts on
    // the limit.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undone in reverse: the limit is lifted first, so there is no moment with the low limit and
    // the default action of the signal together.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_signal_);
    }

private:
    rlimit saved_{};
    void (*saved_signal_)(int) = SIG_DFL;
};

TEST(MoveSourceCopyFailure, AWriteFailureRemovesThePartialCopy) {
    MoveFixture f;
    // 3 MiB against a limit of 1 MiB, so the copy has begun and has written part of the data when
    // it fails.
    const std::string content(3 << 20, 'x');
    write_file(f.source, content);
    fs::create_directories(f.dir / "m");
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    MoveOutcome outcome;
    {
        // Lives only for the move: the block ends before the checks, so that they run without the
        // limit.
        const FileSizeLimit limit(1 << 20);
        outcome = move_source(settings, opened(f.source.string()), f.log, f.progress);
    }

    EXPECT_EQ(outcome, MoveOutcome::CopyFailed);
    // The part already written has to be gone, or a later look at the folder would find a broken
    // picture there.
    EXPECT_TRUE(names_in(f.dir / "m").empty());
    EXPECT_EQ(read_file(f.source), content);
    EXPECT_EQ(f.log_text(), not_moved_line(f.source, f.dir / "m/a.jpg"));
    EXPECT_EQ(f.progress.bars, std::vector<int>{95});
}

TEST(AfterConversion, MoveOnly) {
    MoveFixture f;
    const JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_FALSE(fs::exists(f.source));
    EXPECT_EQ(read_file(f.dir / "m/a.jpg"), "picture bytes");
    EXPECT_EQ(f.log_text(), moved_line(f.source, f.dir / "m/a.jpg"));
    EXPECT_EQ(f.progress.bars, std::vector<int>{95});
}

TEST(AfterConversion, DeleteOnly) {
    MoveFixture f;
    // The move folder is still named in the settings while moving is off; the check that it was
    // not created shows that the path alone starts nothing.
    JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);
    settings.move = false;
    settings.delete_source = true;

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_FALSE(fs::exists(f.source));
    EXPECT_FALSE(fs::exists(f.dir / "m"));
    f.log.flush();
    EXPECT_EQ(f.log_text(), "");
    // Deleting does not touch the bar; only a move sets it.
    EXPECT_TRUE(f.progress.bars.empty());
}

TEST(AfterConversion, NeitherLeavesTheSource) {
    MoveFixture f;
    JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);
    settings.move = false;

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_EQ(read_file(f.source), "picture bytes");
    EXPECT_FALSE(fs::exists(f.dir / "m"));
    f.log.flush();
    EXPECT_EQ(f.log_text(), "");
}

TEST(AfterConversion, MoveAndDeleteMovesOnce) {
    MoveFixture f;
    JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::OwnFolder);
    // The move has already taken the source away, so the delete setting must not lead to a second
    // attempt, which would show as another line in the log.
    settings.delete_source = true;

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_FALSE(fs::exists(f.source));
    EXPECT_EQ(read_file(f.dir / "m/2006/a.jpg"), "picture bytes");
    EXPECT_EQ(names_in(f.dir / "m/2006"), std::vector<std::string>{"a.jpg"});
    f.log.flush();
    EXPECT_EQ(f.log_text(), moved_line(f.source, f.dir / "m/2006/a.jpg"));
}

TEST(AfterConversion, MoveAndDeleteKeepsTheSourceWhenTheCopyFails) {
    MoveFixture f;
    write_file(f.dir / "blocked", "");
    JobSettings settings = move_settings((f.dir / "blocked").string(), Reproduce::None);
    // Deleting is on as well, and this is the dangerous combination: if the delete went ahead
    // after the failed copy, the only picture would be lost.
    settings.delete_source = true;

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_EQ(read_file(f.source), "picture bytes");
    f.log.flush();
    EXPECT_EQ(f.log_text(), not_moved_line(f.source, f.dir / "blocked/a.jpg"));
}

TEST(AfterConversion, DeleteOfAMissingSourceIsSilent) {
    TempDir dir;
    // Kept in memory and read once at the end, so one check covers both deletes: the absent source
    // and the successful one each log nothing.
    JobLog log = JobLog::in_memory();
    JobSettings settings;
    settings.delete_source = true;
    NullProgress progress;
    after_conversion(settings, (dir / "gone.jpg").string(), SourceState{}, log, progress);
    write_file(dir / "here.jpg", "x");
    delete_source(opened((dir / "here.jpg").string()), log);
    EXPECT_FALSE(fs::exists(dir / "here.jpg"));
    EXPECT_EQ(log.take_text(), "");
}

// A picture that arrives under the name of a converted source before the source is removed (a
// hot folder) is not the file that was converted, and stays.
TEST(AfterConversion, RemovesOnlyTheFileThatWasConverted) {
    // Both ways of removing a source are tried, plain deletion and a move with deletion on.
    for (const bool move : {false, true}) {
        MoveFixture f;
        JobSettings settings = move_settings((f.dir / "m").string(), Reproduce::None);
        settings.move = move;
        settings.delete_source = true;
        // Taken before the swap, as a conversion would have done; taken after it, the state would
        // describe the new picture and the test would prove nothing.
        const SourceState converted = state_of(f.source.string());
        write_file(f.dir / "new.jpg",
                   "a new picture"); // made while the source exists: another file
        // The rename puts another file under the same path, so the name alone no longer tells
        // which picture was converted.
        fs::rename(f.dir / "new.jpg", f.source);

        after_conversion(settings, f.source.string(), converted, f.log, f.progress);

        EXPECT_EQ(read_file(f.source), "a new picture") << "move " << move;
    }
}

TEST(AfterConversion, AFailedDeleteIsLoggedWithItsReason) {
    TempDir dir;
    const fs::path folder = dir / "read-only";
    fs::create_directories(folder);
    const fs::path source = folder / "a.jpg";
    write_file(source, "picture bytes");
    // The child may run as another user and has to create the log in this folder, so everybody may
    // write here.
    fs::permissions(dir.path(), fs::perms::all);
    // Removing a file needs write permission in its folder, not on the file; without it the delete
    // fails with "Permission denied".
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    JobSettings settings;
    settings.delete_source = true;
    const fs::path log_file = dir / "job.log";

    // Root may delete from a read-only folder: the delete is then made as another user.
    testing::ForkedChild deleting(
        [&] {
            // Opened in the child, so that the log belongs to the user who writes it. A failed
            // open or flush becomes exit code 1, which the parent sees in wait().
            auto log = JobLog::open_append(log_file);
            NullProgress progress;
            if (!log) {
                return 1;
            }
            after_conversion(settings, source.string(), state_of(source.string()), *log, progress);
            return log->flush() ? 0 : 1;
        },
        testing::can_act_as_other_user() ? std::optional<uid_t>(testing::nobody) : std::nullopt);
    EXPECT_EQ(deleting.wait(), 0);
    const std::string text = read_file(log_file);

    // Given back before the checks, so that the temporary folder can be cleared away whatever they
    // find.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(text,
              "The file " + source.string() + " could not be deleted\r\n\tPermission denied\r\n");
}

// With the move folder the source's own folder, a moved source is already where it goes.
TEST(AfterConversion, AMoveOntoTheSourceItselfLeavesItInPlace) {
    MoveFixture f;
    // The destination works out to the very path of the source. Treated as a name clash it would
    // become a (2).jpg, and treated as a finished copy the source would be removed and nothing
    // left.
    JobSettings settings = move_settings(f.source.parent_path().string(), Reproduce::None);
    settings.delete_source = true;

    after_conversion(settings, f.source.string(), state_of(f.source.string()), f.log, f.progress);

    EXPECT_EQ(read_file(f.source), "picture bytes");
    EXPECT_EQ(names_in(f.source.parent_path()), std::vector<std::string>{"a.jpg"});
    f.log.flush();
    // The move is logged as done, with the same path on both sides.
    EXPECT_EQ(f.log_text(), moved_line(f.source, f.source));
}

} // namespace
} // namespace pixavo
