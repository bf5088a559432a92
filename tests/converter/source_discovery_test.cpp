#include "conversion_fixture.h"
#include "source_discovery.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

TEST(SourceDiscoveryNames, JpegExtensions) {
    struct Case {
        const char* name;
        bool jpeg;
    };
    const Case cases[] = {
        {"a.jpg", true},   {"a.JPG", true},   {"a.Jpeg", true},     {"a.JPE", true},
        {"a.b.jpg", true}, {".jpg", true},    {"a.jpg.bak", false}, {"a.jfif", false},
        {"jpg", false},    {"a.jpgx", false}, {"a.png", false},     {"a.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_jpeg_name(c.name), c.jpeg) << c.name;
    }
}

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
    std::vector<std::string> relative(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const auto& p : paths) {
            out.push_back(fs::path(p).lexically_relative(src()).string());
        }
        return out;
    }
    std::vector<std::string> sorted(std::vector<std::string> v) const {
        std::sort(v.begin(), v.end());
        return v;
    }
    JobTally tally;
    WalkRules rules;
};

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
        EXPECT_EQ(at.back() - at.front() + 1, static_cast<long>(at.size()))
            << folder << " in " << ::testing::PrintToString(found);
    }
}

TEST_F(SourceDiscovery, LinksToFoldersAreNotFollowed) {
    touch("real/a.jpg");
    fs::create_directory_symlink(src(), src() / "real" / "loop");       // a loop back to the top
    fs::create_directory_symlink(src() / "real", src() / "alias");      // the same folder twice
    fs::create_symlink(src() / "real" / "a.jpg", src() / "linked.jpg"); // a link to a file counts
    collect_tree(src().string(), tally, rules);
    EXPECT_EQ(sorted(relative(tally.collected)),
              (std::vector<std::string>{"linked.jpg", "real/a.jpg"}));
}

TEST_F(SourceDiscovery, MissingFolderFindsNothing) {
    collect_tree((src() / "absent").string(), tally, rules);
    collect_folder((src() / "absent").string(), tally, rules);
    EXPECT_TRUE(tree_sources((src() / "absent").string(), rules).empty());
    EXPECT_TRUE(folder_sources((src() / "absent").string(), rules).empty());
    EXPECT_EQ(tally.files, 0u);
    EXPECT_TRUE(tally.collected.empty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(SourceDiscovery, TrailingSeparatorGivesTheSamePaths) {
    touch("sub/a.jpg");
    collect_tree(src().string() + "/", tally, rules);
    EXPECT_EQ(tally.collected, std::vector<std::string>{(src() / "sub/a.jpg").string()});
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

    rules.leave_unsettled_files = true;
    collect_folder(src().string(), tally, rules);
    EXPECT_EQ(relative(tally.collected), std::vector<std::string>{"settled.jpg"});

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

} // namespace
} // namespace pixavo
