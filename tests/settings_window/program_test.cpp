// The imgmill_gui program itself: built beside the converter, without a display it says so and
// ends with its usual exit code, and a settings file it cannot read is said on standard error.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A settings file that is a FIFO is not waited on: the program says so on standard error and opens
// its window as for a settings file it cannot read, with the defaults.
TEST(Program, SettingsFileThatIsAFifoIsSaidAndNotWaitedOn) {
    TempDir dir;
    const fs::path install = dir / "install";
    fs::create_directory(install);
    fs::copy_file(PIXAVO_SETTINGS_WINDOW, install / "imgmill_gui");
    const fs::path settings = install / "Pixavo_imgmill.ini";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);
    const fs::path errors = dir / "stderr.txt";
    ChildProcess program(install / "imgmill_gui", {},
                         {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                          "TMPDIR=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen",
                          "XDG_RUNTIME_DIR=" + dir.path().string()},
                         errors.string());
    const std::string said = "imgmill_gui: the settings file " + settings.string() +
                             " cannot be read: it is not a regular file";
    EXPECT_TRUE(eventually([&] { return read_file(errors).find(said) != std::string::npos; }))
        << read_file(errors);
    EXPECT_TRUE(program.running()) << "the window is open";
}

} // namespace
} // namespace pixavo::testing
