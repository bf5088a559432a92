#include "path_rules.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct CollapseCase {
    const char* input;
    const char* expected;
};

TEST(CollapseSeparators, Cases) {
    const CollapseCase cases[] = {
        {"", ""},
        {"/", "/"},
        {"////", "/"},
        {"/out/", "/out/"},
        {"/out//", "/out/"},
        {"/out//img1.bmp", "/out/img1.bmp"},
        {"/a///b////c", "/a/b/c"},
        {"a.b/c.d", "a.b/c.d"},
        {"no/doubles/here.jpg", "no/doubles/here.jpg"},
        {"//server/photos", "/server/photos"},          // an ordinary path here
        {"back\\\\slash\\name", "back\\\\slash\\name"}, // backslashes are file-name characters
        {"Été//Photos", "Été/Photos"},                  // nothing is upper-cased
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collapse_separators(c.input), c.expected) << c.input;
        EXPECT_EQ(normal_path_form(c.input), c.expected) << c.input;
    }
}

struct SplitCase {
    const char* path;
    const char* folder;
    const char* base;
    const char* extension;
};

TEST(SplitPath, Cases) {
    const SplitCase cases[] = {
        {"/photos/2004/img1.jpg", "/photos/2004/", "img1", ".jpg"},
        {"/img1.jpeg", "/", "img1", ".jpeg"},
        {"/x/a.b.jpg", "/x/", "a.b", ".jpg"},
        {"/x/noext", "/x/", "noext", ""},
        {"/x.y/noext", "/x.y/", "noext", ""},
        {"/x/.hidden", "/x/", "", ".hidden"},
        {"img1.jpg", "", "img1", ".jpg"},
        {"/x/", "/x/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const PathParts parts = split_path(c.path);
        EXPECT_EQ(parts.drive, "") << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.base, c.base) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(CreateParentFolders, CreatesEveryLevelButTheLast) {
    TempDir dir;
    const fs::path file = dir / "a/b/c/img1.bmp";
    create_parent_folders(collapse_separators(dir.path().string() + "//a/b//c/img1.bmp"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(fs::exists(file));
}

TEST(CreateParentFolders, ExistingLevelsAndAPathWithoutSeparatorChangeNothing) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    create_parent_folders((dir / "a/b/img1.bmp").string());
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/img1.bmp"));

    const auto before = fs::current_path();
    fs::current_path(dir.path());
    create_parent_folders("plainname");
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "plainname"));
}

TEST(CreateParentFolders, AFileInTheWayIsIgnoredSilently) {
    TempDir dir;
    testing::write_file(dir / "taken", "x");
    create_parent_folders((dir / "taken/sub/img1.bmp").string());
    EXPECT_TRUE(fs::is_regular_file(dir / "taken"));
}

TEST(CreateFolderChain, CreatesTheWholePath) {
    TempDir dir;
    create_folder_chain((dir / "photos/out").string());
    EXPECT_TRUE(fs::is_directory(dir / "photos/out"));
    create_folder_chain((dir / "photos/out").string()); // again: nothing changes, nothing fails
    EXPECT_TRUE(fs::is_directory(dir / "photos/out"));
}

} // namespace
} // namespace pixavo
