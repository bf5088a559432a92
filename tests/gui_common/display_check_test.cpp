// The start-up check of the windowed programs (refuse_without_display): without a display to show
// its windows on, each program writes its own message on standard error and ends with its own exit
// code before it does anything else.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::read_file;
using testing::TempDir;

// Both messages are complete lines with their line end, since they are compared with what the
// program really wrote. The first is for no display named, the second for one that is named but
// does not answer.
struct WindowedProgram {
    const char* file;
    std::vector<std::string> args;
    const char* no_display;
    const char* unreachable;
    int exit_code;
};

const WindowedProgram programs[] = {
    {"Pixavo_imgmill",
     {"Y"},
     "Pixavo_imgmill: a run with a window needs a display (DISPLAY or WAYLAND_DISPLAY).\n",
     "Pixavo_imgmill: a run with a window needs a display; the display cannot be reached.\n",
     1},
    {"imgmill_gui",
     {},
     "imgmill_gui: the settings window needs a display (DISPLAY or WAYLAND_DISPLAY).\n",
     "imgmill_gui: the display cannot be reached.\n",
     1},
    {"installer",
     {},
     "installer: the install wizard needs a display (DISPLAY or WAYLAND_DISPLAY).\n",
     "installer: the display cannot be reached.\n",
     1},
};

// `errors` is everything the program wrote on standard error.
struct Outcome {
    int exit_code;
    std::string errors;
};

// The environment is built from nothing, so the display of the session running the tests cannot
// leak in. The directories are fresh for each run, and the output is read before the temporary
// directory is removed.
Outcome run_program(const WindowedProgram& program, const std::vector<std::string>& display) {
    TempDir dir;
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                                         "TMPDIR=" + dir.path().string(),
                                         "XDG_RUNTIME_DIR=" + dir.path().string()};
    environment.insert(environment.end(), display.begin(), display.end());
    ChildProcess child(fs::path(PIXAVO_DIST_DIR) / program.file, program.args, environment,
                       (dir / "stderr.txt").string());
    // -1000 stands for a wait that gave no exit code. It lies outside the 0 to 255 a process can
    // return, so it never equals an expected code.
    const int code = child.wait().value_or(-1000);
    return {code, read_file(dir / "stderr.txt")};
}

// A variable that is set but empty must count the same as one that is not set.
TEST(DisplayCheck, WithoutADisplayEachProgramSaysItsOwnMessage) {
    for (const WindowedProgram& program : programs) {
        for (const std::vector<std::string>& display :
             {std::vector<std::string>{}, {"DISPLAY="}, {"DISPLAY=", "WAYLAND_DISPLAY="}}) {
            SCOPED_TRACE(std::string(program.file) + (display.empty() ? "" : " " + display[0]));
            const Outcome result = run_program(program, display);
            EXPECT_EQ(result.exit_code, program.exit_code);
            EXPECT_EQ(result.errors, program.no_display);
        }
    }
}

TEST(DisplayCheck, OnADisplayThatCannotBeReachedEachProgramSaysItsOwnMessage) {
    // An X server for display :99 listens on this socket; if it exists, the display might be
    // reachable after all.
    if (fs::exists("/tmp/.X11-unix/X99")) {
        GTEST_SKIP() << "display :99 exists here";
    }
    for (const WindowedProgram& program : programs) {
        // One variable at a time, the other left unset. A Wayland name is looked up in
        // XDG_RUNTIME_DIR, which is the run's own new directory, so no such socket is there.
        for (const std::string display :
             {"DISPLAY=:99", "WAYLAND_DISPLAY=pixavo-no-such-display"}) {
            SCOPED_TRACE(std::string(program.file) + " " + display);
            const Outcome result = run_program(program, {display});
            EXPECT_EQ(result.exit_code, program.exit_code) << "an exit code, not an abort";
            // Qt may say more about the display before.
            EXPECT_TRUE(result.errors.ends_with(program.unreachable)) << result.errors;
            // The two messages of Pixavo_imgmill share their beginning, so the whole text is
            // searched for.
            EXPECT_EQ(result.errors.find(program.no_display), std::string::npos) << result.errors;
        }
    }
}

} // namespace
} // namespace pixavo
