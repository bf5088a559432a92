// The imgmill_gui program itself: built beside the converter, and without a display it says so
// and ends with its usual exit code.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pixavo::testing {
namespace {

namespace fs = std::filesystem;

TEST(Program, IsBuiltBesideTheConverter) {
    EXPECT_EQ(fs::path(PIXAVO_SETTINGS_WINDOW).parent_path(),
              fs::path(PIXAVO_CONVERTER).parent_path());
    EXPECT_EQ(fs::path(PIXAVO_SETTINGS_WINDOW).filename(), "imgmill_gui");
}

TEST(Program, WithoutADisplaySaysSoAndEndsWithOne) {
    TempDir dir;
    ChildProcess program(
        PIXAVO_SETTINGS_WINDOW, {},
        {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(), "TMPDIR=" + dir.path().string()},
        (dir / "stderr.txt").string());
    EXPECT_EQ(program.wait(), 1);
    EXPECT_NE(read_file(dir / "stderr.txt").find("needs a display"), std::string::npos);
}

} // namespace
} // namespace pixavo::testing
