// The folders that the converter's walks and the file picker leave out of a source tree.
#include "skipped_folders.h"

#include "deep_folders.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FoldersToSkip, AreTheTargetAndTheMoveFolderWhenMoving) {
    struct Case {
        const char* target;
        bool moving;
        const char* move_path;
        std::vector<std::string> skipped;
    };
    // The target comes first and the move folder second. An empty path is left out, and the move
    // folder counts only while moving is on: with moving off "/moved" does not appear, even when
    // there is no target.
    const Case cases[] = {
        {"/out", false, "/moved", {"/out"}},
        {"/out", true, "/moved", {"/out", "/moved"}},
        {"", true, "/moved", {"/moved"}},
        {"/out", true, "", {"/out"}},
        {"", false, "", {}},
        {"", false, "/moved", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folders_to_skip(c.target, c.moving, c.move_path), c.skipped)
            << c.target << " " << c.moving << " " << c.move_path;
    }
}

TEST(SkippedFolders, KnowAFolderInAnySpellingAndNothingElse) {
    TempDir dir;
    fs::create_directories(dir / "src" / "out");
    fs::create_directory_symlink(dir / "src" / "out", dir / "out-link");
    testing::write_file(dir / "file", "");
    // The real folder is given only through its link. The other three entries, an absent path, a
    // plain file and an empty text, must match nothing.
    const SkippedFolders skipped(
        {(dir / "out-link").string(), (dir / "absent").string(), (dir / "file").string(), ""});

    for (const std::string& same :
         {(dir / "src" / "out").string(), (dir / "out-link").string(),
          dir.path().string() + "/src/./out/", dir.path().string() + "//src/../src/out"}) {
        EXPECT_TRUE(skipped.contains(same)) << same;
    }
    // The same question asked with a stat result instead of a path, for callers that already have
    // one.
    struct stat status {};
    ASSERT_EQ(::stat((dir / "src" / "out").c_str(), &status), 0);
    EXPECT_TRUE(skipped.contains(status));

    // The working folder is in this list because of the empty entry above, which must not be taken
    // as a relative path to it.
    for (const std::string& other :
         {(dir / "src").string(), dir.path().string(), (dir / "absent").string(),
          (dir / "file").string(), fs::current_path().string()}) {
        EXPECT_FALSE(skipped.contains(other)) << other;
    }
    ASSERT_EQ(::stat(dir.path().c_str(), &status), 0);
    EXPECT_FALSE(skipped.contains(status));
}

TEST(SkippedFolders, KnowAFolderWhosePathIsLongerThanThePathLimit) {
    TempDir dir;
    // A path beyond the limit cannot be handed to stat in one piece, so the status is taken from
    // the open descriptor. The set must still recognize the folder from its long path, also with a
    // slash at the end.
    const testing::DeepFolders deep(dir.path());
    ASSERT_TRUE(deep.made());
    const SkippedFolders skipped({deep.path()});
    struct stat status {};
    ASSERT_EQ(::fstat(deep.fd(), &status), 0);
    EXPECT_TRUE(skipped.contains(status));
    EXPECT_TRUE(skipped.contains(deep.path() + "/"));
}

} // namespace
} // namespace pixavo
