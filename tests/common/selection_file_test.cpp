/*
 * Checks that a list of selected paths survives being written to a file and read back, and what
 * the reader makes of files with gaps, other sections or no content. Each test works in its own
 * temporary folder on one file, p.log, so a later write in a test also shows that the former list
 * is gone.
 */
#include "profile.h"
#include "selection_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace pixavo {
namespace {

using testing::TempDir;
using testing::write_file;
using Paths = std::vector<std::string>;

TEST(SelectionFile, ReadingStopsAtTheFirstAbsentOrEmptyKey) {
    struct Case {
        const char* text;
        Paths expected;
    };
    // Keys count up from 0 and their order in the file does not matter: 0, 1, 3 gives two paths
    // because 2 is absent. Without key 0 the list is empty, which is still a successful read.
    const Case cases[] = {
        {"[FILES]\n0=/p/a.jpg\n1=/p/b.jpg\n3=/p/d.jpg\n", {"/p/a.jpg", "/p/b.jpg"}},
        {"[files]\n1=/p/b.jpg\n0=/p/a.jpg\n", {"/p/a.jpg", "/p/b.jpg"}},
        {"[FILES]\n0=/p/a.jpg\n1=\n2=/p/c.jpg\n", {"/p/a.jpg"}},
        {"[FILES]\n1=/p/b.jpg\n", {}},
        {"[OTHER]\n0=/p/a.jpg\n", {}},
        {"", {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "p.log", c.text);
        const auto paths = read_selection_file(dir / "p.log");
        ASSERT_TRUE(paths) << c.text;
        EXPECT_EQ(*paths, c.expected) << c.text;
    }
    EXPECT_FALSE(read_selection_file(dir / "missing.log"));
}

TEST(SelectionFile, WrittenListReadsBackInOrder) {
    TempDir dir;
    // Blanks at both ends, quotes, brackets, a percent sign and non-ASCII letters must all come
    // back unchanged.
    Paths paths = {"/photos/a.jpg", "/photos/with blank.JPG", " /lead and trail ", "\"q\"",
                   "/Été/写真/[1] 100%.jpeg"};
    for (int i = 0; i < 3000; ++i) {
        paths.push_back("/many/" + std::to_string(i) + ".jpg");
    }
    ASSERT_TRUE(write_selection_file(dir / "p.log", paths));
    EXPECT_EQ(read_selection_file(dir / "p.log"), paths);
    // The section line takes 8 characters and the first entry 16, so 30 reach six characters into
    // the second entry.
    EXPECT_EQ(testing::read_file(dir / "p.log").substr(0, 30), "[FILES]\n0=/photos/a.jpg\n1=/pho");

    // A shorter list replaces the longer one whole.
    ASSERT_TRUE(write_selection_file(dir / "p.log", {"/only.jpg"}));
    EXPECT_EQ(read_selection_file(dir / "p.log"), Paths{"/only.jpg"});
}

TEST(SelectionFile, APathWithALineBreakIsRefusedWhole) {
    TempDir dir;
    EXPECT_FALSE(write_selection_file(dir / "p.log", {"/ok.jpg", "/bad\nname.jpg"}));
    // Either no file or an empty list passes; the good path before the bad one must not have been
    // saved.
    EXPECT_FALSE(read_selection_file(dir / "p.log") &&
                 !read_selection_file(dir / "p.log")->empty());
}

// A selection is not held to the size limit of settings files: a long list is written over a long
// one and read back whole.
TEST(SelectionFile, AListLargerThanASettingsFileIsWrittenAndRead) {
    TempDir dir;
    Paths paths;
    for (int i = 0; i < 80000; ++i) {
        paths.push_back("/a/rather/long/folder/of/photos/taken/on/holiday/" + std::to_string(i) +
                        ".jpg");
    }
    // The first round makes a file above the limit, and the second has to replace a file that is
    // already that large.
    for (int round = 0; round < 2; ++round) {
        paths.push_back("/round/" + std::to_string(round) + ".jpg");
        ASSERT_TRUE(write_selection_file(dir / "p.log", paths));
        ASSERT_GT(std::filesystem::file_size(dir / "p.log"), largest_profile_size);
        EXPECT_EQ(read_selection_file(dir / "p.log"), paths);
    }
}

} // namespace
} // namespace pixavo
