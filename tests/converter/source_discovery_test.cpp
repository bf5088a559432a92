#include "child_process.h"
#include "conversion_fixture.h"
#include "deep_folders.h"
#include "jobs/source_discovery.h"
#include "output_formats.h"
#include "skipped_folders.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class SourceDiscovery : public testing::ConversionFixture {
protected:
    // An empty file: the walks look at names, not content.
    void touch(const std::string& relative) {
        const fs::path path = src() / relative;
        fs::create_directories(path.parent_path());
        write_file(path, "");
        age(path);
    }
    // Files older than the scan's settling time.
    static void age(const fs::path& path) {
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    std::vector<std::string> relative(const std::vector<ListedSource>& sources) const {
        std::vector<std::string> out;
        for (const auto& source : sources) {
            out.push_back(fs::path(source.path).lexically_relative(src()).string());
        }
        return out;
    }
    std::vector<std::string> sorted(std::vector<std::string> v) const {
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<std::string> sorted(const std::vector<ListedSource>& sources) const {
        return sorted(paths_of(sources));
    }
    // A scan's walk waits for the moment of its second look: here that moment is noted and the
    // look taken at once, or `between_looks` changes files first.
    WalkRules scan_rules() {
        WalkRules scan;
        scan.leave_unsettled_files = true;
        scan.wait_for_second_look = [this](std::chrono::steady_clock::time_point moment) {
            second_looks.push_back(moment);
            if (between_looks) {
                between_looks();
            }
        };
        return scan;
    }

    JobTally tally;
    WalkRules rules;
    std::vector<std::chrono::steady_clock::time_point> second_looks;
    std::function<void()> between_looks;
};

// A leading dot hides a file or a whole folder from this walk. The folder x.jpg is walked but is
// not itself a source, so inside.jpg is found and empty.jpg adds nothing.
TEST_F(SourceDiscovery, RecursiveWalkFindsJpegsButSkipsDotEntries) {
    for (const char* name :
         {"a.jpg", "b.JPG", "c.Jpeg", "d.JPE", "e.jpg.bak", "f.jfif", "noext", ".hidden.jpg",
          "sub/g.jpg", "sub/deeper/h.jpeg", ".dotdir/i.jpg", "x.jpg/inside.jpg"}) {
        touch(name);
    }
    fs::create_directories(src() / "empty.jpg");             // a folder named like a source
    fs::permissions(src() / "a.jpg", fs::perms::owner_read); // read-only is found too

    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(sorted(relative(tally.collected)),
              (std::vector<std::string>{"a.jpg", "b.JPG", "c.Jpeg", "d.JPE", "sub/deeper/h.jpeg",
                                        "sub/g.jpg", "x.jpg/inside.jpg"}));
    EXPECT_EQ(tally.files, 7u);
}

// collect_folder passes over .hidden.jpg while folder_sources lists it; tree_sources leaves it out
// again but goes down to sub/g.jpg.
TEST_F(SourceDiscovery, FlatWalksDifferInTheirDotRule) {
    for (const char* name : {"a.jpg", ".hidden.jpg", "sub/g.jpg"}) {
        touch(name);
    }
    collect_folder(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), std::vector<std::string>{"a.jpg"});

    // The flat conversion walk lists the dot file as well.
    EXPECT_EQ(sorted(relative(folder_sources(src().string(), rules))),
              (std::vector<std::string>{".hidden.jpg", "a.jpg"}));
    EXPECT_EQ(sorted(relative(tree_sources(src().string(), rules))),
              (std::vector<std::string>{"a.jpg", "sub/g.jpg"}));
}

TEST_F(SourceDiscovery, DepthFirstAtTheMomentAFolderIsReached) {
    for (const char* name :
         {"a/1.jpg", "a/b/2.jpg", "a/b/c/3.jpg", "a/4.jpg", "d/5.jpg", "6.jpg"}) {
        touch(name);
    }
    collect_tree(src().string(), tally, rules);
    const auto found = relative(tally.collected);
    ASSERT_EQ(found.size(), 6u);
    // Whatever order the file system lists entries in, the sources below each folder come as one
    // block: the walk finishes a folder's whole subtree before it goes on with the parent.
    for (const std::string folder : {"a/", "a/b/", "a/b/c/", "d/"}) {
        std::vector<long> at;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].rfind(folder, 0) == 0) {
                at.push_back(static_cast<long>(i));
            }
        }
        ASSERT_FALSE(at.empty()) << folder;
        // Positions without a gap span as many places as there are entries: 1, 2, 3 and 4 give 4 -
        // 1 + 1 = 4. With 1, 2, 4 and 5 the span would be 5 for four entries.
        EXPECT_EQ(at.back() - at.front() + 1, static_cast<long>(at.size()))
            << folder << " in " << ::testing::PrintToString(found);
    }
}

// Files and folders are sorted together: inside c, the folder D comes between 1.jpg and e.jpg, so
// c/D/2.jpg is listed before c/e.jpg. The lists are compared as the walks give them, without
// sorting.
TEST_F(SourceDiscovery, EachFolderIsTakenInTheOrderOfItsNames) {
    // Made in an order of their own; the file system keeps them in yet another.
    for (const char* name : {"z.jpg", "p7.jpg", "Q/3.jpg", "p3.jpg", "p9.jpg", "c/e.jpg", "p1.jpg",
                             "x.jpg", "p5.jpg", "c/D/2.jpg", "B.jpg", "p8.jpg", "X.jpg", "p2.jpg",
                             "c/1.jpg", "p6.jpg", "a.jpg", "p4.jpg", ".dot.jpg"}) {
        touch(name);
    }
    const std::vector<std::string> nine = {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg",
                                           "p6.jpg", "p7.jpg", "p8.jpg", "p9.jpg"};
    // Case does not count; names that differ only in case come in the order of their bytes.
    std::vector<std::string> tree = {"a.jpg", "B.jpg", "c/1.jpg", "c/D/2.jpg", "c/e.jpg"};
    tree.insert(tree.end(), nine.begin(), nine.end());
    tree.insert(tree.end(), {"Q/3.jpg", "X.jpg", "x.jpg", "z.jpg"});
    std::vector<std::string> folder = {"a.jpg", "B.jpg"};
    folder.insert(folder.end(), nine.begin(), nine.end());
    folder.insert(folder.end(), {"X.jpg", "x.jpg", "z.jpg"});
    std::vector<std::string> with_dots = {".dot.jpg"};
    with_dots.insert(with_dots.end(), folder.begin(), folder.end());

    EXPECT_EQ(relative(tree_sources(src().string(), rules)), tree);
    EXPECT_EQ(relative(folder_sources(src().string(), rules)), with_dots);
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), tree);
    JobTally flat;
    collect_folder(src().string(), flat, rules);
    EXPECT_EQ(relative(flat.collected), folder);
}

// Lowers the limit of open descriptors for its lifetime.
class DescriptorLimit {
public:
    // Changes the soft limit and keeps the hard one, so the destructor can raise the soft limit
    // again without privileges. The smaller value wins: asked for 128, a limit of 1024 becomes 128
    // and one of 64 stays.
    explicit DescriptorLimit(rlim_t most) {
        ::getrlimit(RLIMIT_NOFILE, &before);
        const rlimit lower{std::min(most, before.rlim_cur), before.rlim_max};
        lowered = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    // A copy would restore the limit at its own end, while the first object may still need it low.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before); }
    bool lowered = false;

private:
    rlimit before{};
};

// One descriptor per level would take 20000 of them, against a limit of 128. The list keeps name
// order, so z.jpg in the top folder must still follow the file at the bottom of the chain.
TEST_F(SourceDiscovery, ATreeOfAnyDepthIsWalkedWithFewDescriptors) {
    const testing::TempDir memory(testing::many_folders_parent());
    const fs::path top = memory / "src";
    const testing::FolderChain chain(top, 20000, "m");
    ASSERT_TRUE(chain.made());
    write_file(top / "a.jpg", "");
    write_file(top / "z.jpg", "");
    const std::string bottom = chain.add_file("bottom.jpg");
    const std::vector<std::string> expected = {(top / "a.jpg").string(), bottom,
                                               (top / "z.jpg").string()};
    std::vector<std::string> found;
    {
        // A walk that kept a descriptor open for every level would run out.
        const DescriptorLimit limit(128);
        ASSERT_TRUE(limit.lowered);
        found = paths_of(tree_sources(top.string(), rules));
    }
    EXPECT_EQ(found, expected);
}

// A link counts by its own owner: one that belongs to another user is left out even if it leads to
// a file of ours, while a regular file of that user stays.
TEST_F(SourceDiscovery, ALinkOfAnotherUserIsNotASource) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "links of another user need root to make";
    }
    touch("real.jpg");
    touch("sub/deep.jpg");
    touch("their-file.jpg");
    ASSERT_EQ(::chown((src() / "their-file.jpg").c_str(), testing::nobody, testing::nobody), 0);
    fs::create_symlink(src() / "real.jpg", src() / "ours.jpg");
    struct Planted {
        const char* link;
        fs::path to;
        uid_t owner;
    };
    const Planted planted[] = {
        {"theirs.jpg", src() / "real.jpg", testing::nobody},
        {"sub/theirs.jpg", src() / "sub/deep.jpg", 65533},
        {"theirs-dangling.jpg", src() / "nowhere.jpg", testing::nobody},
        {"sub/theirs-outside.jpg", "/etc/hostname", testing::nobody},
    };
    for (const Planted& p : planted) {
        fs::create_symlink(p.to, src() / p.link);
        // lchown changes the owner of the link itself. chown would follow it, giving away real.jpg
        // or failing on the dangling link.
        ASSERT_EQ(::lchown((src() / p.link).c_str(), p.owner, p.owner), 0) << p.link;
    }
    // Links of our own user and files of another user stay sources.
    const std::vector<std::string> in_folder = {"ours.jpg", "real.jpg", "their-file.jpg"};
    const std::vector<std::string> in_tree = {"ours.jpg", "real.jpg", "sub/deep.jpg",
                                              "their-file.jpg"};
    EXPECT_EQ(relative(tree_sources(src().string(), rules)), in_tree);
    EXPECT_EQ(relative(folder_sources(src().string(), rules)), in_folder);
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), in_tree);
    EXPECT_EQ(tally.files, in_tree.size());
    JobTally flat;
    collect_folder(src().string(), flat, rules);
    EXPECT_EQ(relative(flat.collected), in_folder);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SourceDiscovery, EachSourceComesWithTheIdentityOfItsFile) {
    touch("real.jpg");
    touch("sub/other.jpg");
    fs::create_symlink(src() / "sub/other.jpg", src() / "link.jpg");
    fs::create_symlink(src() / "nowhere", src() / "gone.jpg");
    const auto real = identity_of((src() / "real.jpg").string());
    const auto other = identity_of((src() / "sub/other.jpg").string());
    ASSERT_TRUE(real && other);
    // Both files are empty, so their identities must differ for reasons other than content. With
    // equal ones the checks below could not tell a wrong link target.
    ASSERT_FALSE(*real == *other);
    const std::map<std::string, std::optional<FileIdentity>> expected = {
        {"gone.jpg", std::nullopt}, // a dangling link leads to no file
        {"link.jpg", other},        // a link: the file it leads to
        {"real.jpg", real},
        {"sub/other.jpg", other},
    };
    // A failed ASSERT leaves the lambda and not the test, so the other walks are still checked.
    // The tree gives 4 entries; the flat walk misses sub/other.jpg and gives 3.
    const auto check = [&](const std::vector<ListedSource>& found, bool tree) {
        EXPECT_EQ(found.size(), tree ? 4u : 3u);
        for (const ListedSource& source : found) {
            const std::string name = fs::path(source.path).lexically_relative(src()).string();
            SCOPED_TRACE(name);
            ASSERT_EQ(expected.count(name), 1u);
            const auto& identity = expected.at(name);
            // Both sides must agree on having a value before either is dereferenced.
            ASSERT_EQ(source.identity.has_value(), identity.has_value());
            if (identity) {
                EXPECT_TRUE(*source.identity == *identity);
            }
        }
    };
    check(tree_sources(src().string(), rules), true);
    check(folder_sources(src().string(), rules), false);
    collect_tree(src().string(), tally, rules);
    check(tally.collected, true);
    JobTally flat;
    collect_folder(src().string(), flat, rules);
    check(flat.collected, false);
}

TEST_F(SourceDiscovery, OwnOutputsAreNeverSources) {
    for (const char* name : {"photo.jpg", "made.jpg", "sub/made-too.jpg", "sub/photo2.jpg"}) {
        touch(name);
    }
    fs::create_hard_link(src() / "made.jpg", src() / "sub/same-file.jpg"); // another name
    fs::create_symlink(src() / "made.jpg", src() / "to-made.jpg");         // a link to it
    WrittenFiles written;
    for (const char* name : {"made.jpg", "sub/made-too.jpg"}) {
        const std::string path = (src() / name).string();
        written.add_output(path, stamp_of(path)->without_change_time());
    }
    rules.written = &written;
    const std::vector<std::string> in_tree = {"photo.jpg", "sub/photo2.jpg"};
    EXPECT_EQ(relative(tree_sources(src().string(), rules)), in_tree);
    EXPECT_EQ(relative(folder_sources(src().string(), rules)),
              std::vector<std::string>{"photo.jpg"});
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), in_tree);
    EXPECT_EQ(tally.files, 2u);
    JobTally flat;
    collect_folder(src().string(), flat, rules);
    EXPECT_EQ(relative(flat.collected), std::vector<std::string>{"photo.jpg"});

    // Without them, every file is a source again.
    rules.written = nullptr;
    EXPECT_EQ(tree_sources(src().string(), rules).size(), 6u);
}

// A hard link to another user's picture leads out of the folder as a link does (where the
// system's fs.protected_hardlinks is off, anybody may make one to a file they cannot write): it
// is not a source. A picture of another user with one name is, and so is one of the user's own
// with two.
TEST_F(SourceDiscovery, AnotherUsersFileWithMoreThanOneNameIsNotASource) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "files of another user need root";
    }
    const fs::path elsewhere = dir / "private";
    fs::create_directories(elsewhere);
    for (const char* name : {"theirs.jpg", "ours.jpg"}) {
        write_file(elsewhere / name, "");
    }
    touch("sub/dropped.jpg");
    // Made by root, whom the system lets link any file; the files are the same as when their
    // owner makes the link.
    fs::create_hard_link(elsewhere / "theirs.jpg", src() / "theirs.jpg");
    fs::create_hard_link(elsewhere / "ours.jpg", src() / "sub/ours.jpg");
    for (const fs::path& path : {elsewhere / "theirs.jpg", src() / "sub/dropped.jpg"}) {
        ASSERT_EQ(::chown(path.c_str(), testing::nobody, testing::nobody), 0);
    }
    for (const fs::path& path : {src() / "theirs.jpg", src() / "sub/ours.jpg"}) {
        age(path);
    }
    ASSERT_EQ(fs::hard_link_count(src() / "theirs.jpg"), 2u);

    const std::vector<std::string> sources = {"sub/dropped.jpg", "sub/ours.jpg"};
    EXPECT_EQ(relative(tree_sources(src().string(), rules)), sources);
    EXPECT_EQ(relative(tree_sources(src().string(), scan_rules())), sources);
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), sources);
    EXPECT_TRUE(folder_sources(src().string(), rules).empty());

    // Once its other name is gone, it is a picture of theirs dropped here like any other.
    fs::remove(elsewhere / "theirs.jpg");
    EXPECT_EQ(relative(folder_sources(src().string(), rules)),
              std::vector<std::string>{"theirs.jpg"});
}

// Following the links would give a.jpg again as alias/a.jpg, and the loop would lead back through
// real without end.
TEST_F(SourceDiscovery, LinksToFoldersAreNotFollowed) {
    touch("real/a.jpg");
    fs::create_directory_symlink(src(), src() / "real" / "loop");       // a loop back to the top
    fs::create_directory_symlink(src() / "real", src() / "alias");      // the same folder twice
    fs::create_symlink(src() / "real" / "a.jpg", src() / "linked.jpg"); // a link to a file counts
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(sorted(relative(tally.collected)),
              (std::vector<std::string>{"linked.jpg", "real/a.jpg"}));
}

// All four walks treat a folder that does not exist as empty and write nothing to the log.
TEST_F(SourceDiscovery, MissingFolderFindsNothing) {
    collect_tree((src() / "absent").string(), tally, rules);
    collect_folder((src() / "absent").string(), tally, rules);
    EXPECT_TRUE(tree_sources((src() / "absent").string(), rules).empty());
    EXPECT_TRUE(folder_sources((src() / "absent").string(), rules).empty());
    EXPECT_EQ(tally.files, 0u);
    EXPECT_TRUE(tally.collected.empty());
    EXPECT_EQ(log_text(), "");
}

// The walk must not double the separator: whole strings are compared, so src//sub/a.jpg would
// fail.
TEST_F(SourceDiscovery, TrailingSeparatorGivesTheSamePaths) {
    touch("sub/a.jpg");
    collect_tree(src().string() + "/", tally, rules);
    EXPECT_EQ(paths_of(tally.collected), std::vector<std::string>{(src() / "sub/a.jpg").string()});
}

TEST_F(SourceDiscovery, AScanLeavesAFileThatIsStillBeingWrittenForTheNextCycle) {
    touch("settled.jpg");
    const fs::path growing = src() / "growing.jpg";
    const fs::path fresh = src() / "fresh.jpg";
    write_file(fresh, "just written");
    pixavo::UniqueFd writer(::open(growing.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(writer);
    ASSERT_EQ(::write(writer.get(), "partial", 7), 7);
    age(growing); // old time stamps, but still open for writing

    rules = scan_rules();
    const auto began = std::chrono::steady_clock::now();
    collect_folder(src().string(), tally, rules);
    ASSERT_EQ(second_looks.size(), 1u);
    EXPECT_GE(second_looks.front(), began + std::chrono::seconds(2))
        << "the second look comes at least 2 s after the first";
    // A file written a moment ago that does not change while the walk looks twice is complete.
    EXPECT_EQ(sorted(relative(tally.collected)),
              (std::vector<std::string>{"fresh.jpg", "settled.jpg"}));

    // Next cycle: the writer has finished and both files have settled.
    writer.reset();
    age(growing);
    age(fresh);
    JobTally next;
    collect_folder(src().string(), next, rules);
    EXPECT_EQ(sorted(relative(next.collected)),
              (std::vector<std::string>{"fresh.jpg", "growing.jpg", "settled.jpg"}));

    // Outside a scan nothing is left out.
    write_file(fresh, "rewritten");
    JobTally plain;
    collect_folder(src().string(), plain, WalkRules{});
    EXPECT_EQ(plain.files, 3u);
}

// A target inside the tree is left out together with its subfolders, and so is the move folder
// while moving is on. Otherwise converted or moved pictures would come back as sources.
TEST_F(SourceDiscovery, TargetAndMoveFoldersInsideTheTreeAreNotWalked) {
    for (const char* name :
         {"a.jpg", "out/earlier.jpg", "out/deeper/older.jpg", "moved/m.jpg", "sub/b.jpg"}) {
        touch(name);
    }
    fs::create_directory_symlink(src() / "out", dir / "out-link"); // the target by another name

    struct Case {
        std::string target;
        int move;
        std::string move_path;
        std::vector<std::string> found;
    };
    const std::string out_inside = (src() / "out").string();
    const std::string moved_inside = (src() / "moved").string();
    // The first two rows differ in move alone: with 0 the move path has no effect and moved/m.jpg
    // is found, with 1 it is gone. The path out-link/../moved has to be resolved through the link:
    // out-link leads to src/out, whose parent is src, which gives src/moved. Shortening the text
    // would give dir/moved instead.
    const Case cases[] = {
        {out_inside, 0, moved_inside, {"a.jpg", "moved/m.jpg", "sub/b.jpg"}},
        {out_inside, 1, moved_inside, {"a.jpg", "sub/b.jpg"}},
        {src().string() + "//./out/", 0, "", {"a.jpg", "moved/m.jpg", "sub/b.jpg"}},
        {(dir / "out-link").string(), 0, "", {"a.jpg", "moved/m.jpg", "sub/b.jpg"}},
        // Through the link and up again: the move folder in another spelling.
        {out().string(),
         1,
         (dir / "out-link/../moved").string(),
         {"a.jpg", "out/deeper/older.jpg", "out/earlier.jpg", "sub/b.jpg"}},
        {(src() / "out/deeper").string(),
         0,
         "",
         {"a.jpg", "moved/m.jpg", "out/earlier.jpg", "sub/b.jpg"}},
        // The source folder itself is always walked.
        {src().string(),
         1,
         (dir / "elsewhere").string(),
         {"a.jpg", "moved/m.jpg", "out/deeper/older.jpg", "out/earlier.jpg", "sub/b.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " move=" + std::to_string(c.move) + " " + c.move_path);
        settings.target = c.target;
        settings.move = c.move;
        settings.move_path = c.move_path;
        const WalkRules walk = walk_rules(settings, false);
        EXPECT_EQ(sorted(relative(tree_sources(src().string(), walk))), c.found);
        JobTally collected;
        collect_tree(src().string(), collected, walk);
        EXPECT_EQ(sorted(relative(collected.collected)), c.found);
        EXPECT_EQ(collected.files, c.found.size());
    }
}

TEST_F(SourceDiscovery, SkippedFoldersAreKnownInAnySpelling) {
    fs::create_directories(src() / "out");
    fs::create_directories(src() / "moved");
    fs::create_directory_symlink(src() / "out", dir / "out-link");
    settings.target = (dir / "out-link").string();
    settings.move_path = (src() / "moved").string();

    settings.move = 0;
    std::vector<std::string> skipped = folders_to_skip(settings);
    EXPECT_TRUE(SkippedFolders(skipped).contains((src() / "out").string()));
    EXPECT_TRUE(SkippedFolders(skipped).contains(src().string() + "/./out/"));
    EXPECT_FALSE(SkippedFolders(skipped).contains((src() / "moved").string())) << "no moves";
    EXPECT_FALSE(SkippedFolders(skipped).contains(src().string()));
    EXPECT_FALSE(SkippedFolders(skipped).contains((src() / "absent").string()));

    settings.move = 1;
    skipped = folders_to_skip(settings);
    EXPECT_TRUE(SkippedFolders(skipped).contains((src() / "moved").string()));
    settings.target = (dir / "absent").string();
    EXPECT_FALSE(SkippedFolders(folders_to_skip(settings)).contains((dir / "absent").string()));
}

TEST_F(SourceDiscovery, EveryEntryWithAJpegNameThatIsNotAFolderIsASource) {
    touch("real.jpg");
    fs::create_symlink(src() / "nowhere", src() / "gone.jpg"); // a dangling link
    ASSERT_EQ(::mkfifo((src() / "pipe.jpg").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((src() / "pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", src() / "device.jpg");
    {
        const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (src() / "socket.jpg").string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
    }
    touch("sub/x.jpg");
    fs::create_directory_symlink(src() / "sub",
                                 src() / "folder-link.jpg"); // neither walked nor taken

    const std::vector<std::string> in_folder = {"device.jpg", "gone.jpg", "pipe.jpg", "real.jpg",
                                                "socket.jpg"};
    std::vector<std::string> in_tree = in_folder;
    in_tree.push_back("sub/x.jpg");
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "scan" : "once");
        rules = scan ? scan_rules() : WalkRules{};
        EXPECT_EQ(sorted(relative(tree_sources(src().string(), rules))), in_tree);
        EXPECT_EQ(sorted(relative(folder_sources(src().string(), rules))), in_folder);
        JobTally collected;
        collect_tree(src().string(), collected, rules);
        EXPECT_EQ(collected.files, in_tree.size());
    }
}

TEST_F(SourceDiscovery, SourcesBeyondThePathLimitAreListed) {
    const testing::DeepFolders deep(src() / "deep");
    ASSERT_TRUE(deep.made());
    write_file(dir / "bottom.jpg", "");
    age(dir / "bottom.jpg");
    const std::string bottom = deep.move_in(dir / "bottom.jpg", "bottom.jpg");
    ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));
    touch("after.jpg");

    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "scan" : "once");
        rules = scan ? scan_rules() : WalkRules{};
        const auto found = tree_sources(src().string(), rules);
        EXPECT_EQ(sorted(found),
                  sorted(std::vector<std::string>{bottom, (src() / "after.jpg").string()}));
    }
}

// Sets the modification time of `path` to `seconds` from now.
void modified_in(const fs::path& path, time_t seconds) {
    const timespec times[2] = {{::time(nullptr) + seconds, 0}, {::time(nullptr) + seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A writer of another user that writes one piece of its file each time it is told to and says
// when it has done so; it is ended between two pieces.
class PieceWriter {
public:
    // `piece` runs in the writer's process; false ends it.
    template <class Piece> explicit PieceWriter(Piece piece) {
        int go[2];
        int done[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        child_.emplace(
            [piece, go, done]() mutable {
                char order = 0;
                while (::read(go[0], &order, 1) == 1) {
                    if (!piece() || ::write(done[1], "d", 1) != 1) {
                        return 1;
                    }
                }
                return 0;
            },
            testing::nobody);
        ::close(go[0]);
        ::close(done[1]);
        go_.reset(go[1]);
        done_.reset(done[0]);
    }

    // Has the writer write one piece, and waits until it has.
    bool write_piece() {
        char answer = 0;
        return go_ && ::write(go_.get(), "g", 1) == 1 && ::read(done_.get(), &answer, 1) == 1;
    }
    void stop() { child_->stop(); }

private:
    std::optional<testing::ForkedChild> child_;
    UniqueFd go_;
    UniqueFd done_;
};

TEST_F(SourceDiscovery, AScanTakesAFileOnlyOnceItStaysTheSameAcrossTwoLooks) {
    if (!testing::can_act_as_other_user()) {
        GTEST_SKIP() << "writers of another user need root to start";
    }
    // Another user writes into a shared source folder.
    fs::permissions(dir.path(),
                    fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(src(), fs::perms::all);
    touch("settled.jpg");
    write_file(src() / "future.jpg", "a camera whose clock runs ahead");
    modified_in(src() / "future.jpg", 3600);

    // A copy made a piece at a time, each piece given the original's old time, the file closed in
    // between.
    const std::string copied = (src() / "copying.jpg").string();
    PieceWriter copier([&copied] {
        const char piece[4096] = {};
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        const UniqueFd fd(::open(copied.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        return fd && ::write(fd.get(), piece, sizeof piece) == sizeof piece &&
               ::futimens(fd.get(), old) == 0;
    });
    // A download that keeps its file open and appends.
    const std::string downloaded = (src() / "download.jpg").string();
    int download_fd = -1;
    PieceWriter downloader([&downloaded, download_fd]() mutable {
        const char piece[1024] = {};
        if (download_fd < 0) {
            download_fd =
                ::open(downloaded.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        return download_fd >= 0 && ::write(download_fd, piece, sizeof piece) == sizeof piece;
    });
    // A writer that has stalled: nothing changes, but the file is still open for writing.
    const std::string stalled = (src() / "stalled.jpg").string();
    write_file(stalled, "the first half");
    age(stalled);
    ASSERT_EQ(::chown(stalled.c_str(), testing::nobody, testing::nobody), 0);
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    testing::ForkedChild holder(
        [&stalled, &opened] {
            const int fd = ::open(stalled.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(opened[1], "o", 1) != 1) {
                return 1;
            }
            ::pause(); // until it is ended
            return 0;
        },
        testing::nobody);
    ::close(opened[1]);
    char signal = 0;
    ASSERT_EQ(::read(opened[0], &signal, 1), 1);
    ::close(opened[0]);
    ASSERT_TRUE(copier.write_piece());
    ASSERT_TRUE(downloader.write_piece());

    // Both writers go on while the walk waits for its second look.
    rules = scan_rules();
    between_looks = [&] {
        EXPECT_TRUE(copier.write_piece());
        EXPECT_TRUE(downloader.write_piece());
    };
    collect_folder(src().string(), tally, rules);
    EXPECT_EQ(sorted(relative(tally.collected)),
              (std::vector<std::string>{"future.jpg", "settled.jpg"}));

    // The writers are done: the next cycle takes their files.
    copier.stop();
    downloader.stop();
    holder.stop();
    between_looks = nullptr;
    JobTally next;
    collect_folder(src().string(), next, rules);
    EXPECT_EQ(sorted(relative(next.collected)),
              (std::vector<std::string>{"copying.jpg", "download.jpg", "future.jpg", "settled.jpg",
                                        "stalled.jpg"}));
    EXPECT_EQ(second_looks.size(), 2u);
}

// Looks taken at files when they arrived, before a scan's walk lists them: an equal one at least
// the settling time old is the first of the two looks, so its file is taken without waiting.
TEST_F(SourceDiscovery, AScanCountsAnEqualEarlierLookAsTheFirstOfTheTwoLooks) {
    const fs::path arrived = src() / "arrived";
    const fs::path young = src() / "young";
    const fs::path held = src() / "held";
    for (const fs::path& folder : {arrived, young, held}) {
        fs::create_directories(folder);
    }
    write_file(arrived / "old.jpg", "arrived a while ago");
    write_file(arrived / "changed.jpg", "arrived a while ago");
    write_file(arrived / "unseen.jpg", "no look when it arrived");
    write_file(young / "young.jpg", "arrived just now");
    write_file(held / "settled.jpg", "arrived a while ago");
    write_file(held / "open.jpg", "still written to");
    std::map<std::string, EarlierLook> earlier;
    const auto now = std::chrono::steady_clock::now();
    const auto look_now = [&earlier](const fs::path& file, auto moment) {
        const UniqueFd folder(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        earlier[file.string()] = {look_at(folder.get(), file.filename().string()), moment};
    };
    look_now(arrived / "old.jpg", now - settling_time);
    look_now(arrived / "changed.jpg", now - settling_time);
    write_file(arrived / "changed.jpg", "rewritten after its arrival was seen");
    look_now(young / "young.jpg", now);
    look_now(held / "settled.jpg", now - settling_time);
    look_now(held / "open.jpg", now - settling_time);

    rules = scan_rules();
    rules.earlier_look = [&earlier](const std::string& path) -> std::optional<EarlierLook> {
        const auto found = earlier.find(path);
        return found == earlier.end() ? std::nullopt : std::optional(found->second);
    };
    std::vector<std::string> left;
    rules.left_for_later = [&left](const std::string& path, bool open) {
        left.push_back(fs::path(path).filename().string() + (open ? " open" : " changed"));
    };
    // When the walk looks a second time: never, the settling time after its listing, or at a
    // given moment.
    enum class Second { None, AfterListing, At };
    struct Case {
        const char* name;
        fs::path folder;
        std::function<void()> between_looks;
        std::vector<std::string> taken;
        std::vector<std::string> left;
        Second second;
        std::chrono::steady_clock::time_point second_at = {};
    };
    const Case cases[] = {
        {"an old equal look is taken at once; a changed file and one unseen wait for a second look",
         arrived,
         [&] {
             // Seen by the second look only.
             write_file(arrived / "old.jpg", "rewritten after its walk took it");
             write_file(arrived / "changed.jpg", "rewritten once more");
         },
         {"arrived/old.jpg", "arrived/unseen.jpg"},
         {"changed.jpg changed"},
         Second::AfterListing},
        {"the changed file, unchanged since its listing, is taken after the second look",
         arrived,
         {},
         {"arrived/changed.jpg", "arrived/old.jpg", "arrived/unseen.jpg"},
         {},
         Second::AfterListing},
        {"a young equal look: the second look comes the settling time after it",
         young,
         {},
         {"young/young.jpg"},
         {},
         Second::At,
         now + settling_time},
        {"all looks old and equal: no wait",
         held,
         {},
         {"held/open.jpg", "held/settled.jpg"},
         {},
         Second::None},
        {"an old equal look at a file open for writing is looked at again",
         held,
         {},
         {"held/settled.jpg"},
         {"open.jpg open"},
         Second::At,
         now},
    };
    std::optional<pixavo::UniqueFd> writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.left.empty() && c.left.front() == "open.jpg open") {
            writer.emplace(::open((held / "open.jpg").c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(*writer);
        }
        second_looks.clear();
        left.clear();
        between_looks = c.between_looks;
        const auto began = std::chrono::steady_clock::now();
        JobTally found;
        collect_folder(c.folder.string(), found, rules);
        EXPECT_EQ(sorted(relative(found.collected)), c.taken);
        EXPECT_EQ(left, c.left);
        ASSERT_EQ(second_looks.size(), c.second == Second::None ? 0u : 1u);
        if (c.second == Second::At) {
            EXPECT_EQ(second_looks.front(), c.second_at);
        } else if (c.second == Second::AfterListing) {
            EXPECT_GE(second_looks.front(), began + settling_time);
        }
    }
}

} // namespace
} // namespace pixavo
