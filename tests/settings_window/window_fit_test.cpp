// The settings window on small and large screens, at scale factors 1 and 2: it opens wholly within
// the screen's available area, every control of every tab can be brought into sight (scrolled to
// where the window had to be made smaller), and where the window fits it is centred at the size
// its contents ask for, without scrolling. Each case runs the real window in a process of its own,
// on an offscreen screen of the case's size.
#include "child_process.h"
#include "temp_dir.h"
#include "window_centring.h"

#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Rectangles in the checks' messages as width x height + left + top.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace pixavo::testing {
namespace {

namespace fs = std::filesystem;

struct FitCase {
    const char* name;
    QRect screen; // in the screen's own pixels
    int scale;    // QT_SCALE_FACTOR
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

// What the probe said about the window.
struct Probe {
    std::map<std::string, std::vector<int>> numbers;
    std::vector<std::string> unreachable;
    std::string errors;

    QRect rect(const std::string& what) const {
        const auto found = numbers.find(what);
        if (found == numbers.end() || found->second.size() != 4) {
            ADD_FAILURE() << "the probe did not say " << what;
            return {};
        }
        const std::vector<int>& n = found->second;
        return {n[0], n[1], n[2], n[3]};
    }
    int number(const std::string& what) const {
        const auto found = numbers.find(what);
        if (found == numbers.end() || found->second.empty()) {
            ADD_FAILURE() << "the probe did not say " << what;
            return -1;
        }
        return found->second.front();
    }
    QSize size(const std::string& what) const {
        const auto found = numbers.find(what);
        if (found == numbers.end() || found->second.size() != 2) {
            ADD_FAILURE() << "the probe did not say " << what;
            return {};
        }
        return {found->second[0], found->second[1]};
    }
};

Probe run_probe(const FitCase& c, const fs::path& dir) {
    const fs::path install = dir / "install";
    fs::create_directories(install);
    fs::copy_file(fs::path(PIXAVO_DIST_DIR) / "Pixavo_imgmill.ini", install / "Pixavo_imgmill.ini");
    const fs::path config = dir / "screen.json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": " << c.screen.x()
                          << ", \"y\": " << c.screen.y() << ", \"width\": " << c.screen.width()
                          << ", \"height\": " << c.screen.height()
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    ChildProcess probe(PIXAVO_WINDOW_FIT_PROBE, {install.string()},
                       {"PATH=/usr/bin:/bin", "HOME=" + dir.string(), "TMPDIR=" + dir.string(),
                        "XDG_RUNTIME_DIR=" + dir.string(),
                        "QT_QPA_PLATFORM=offscreen:configfile=" + config.string(),
                        "QT_SCALE_FACTOR=" + std::to_string(c.scale)},
                       (dir / "stderr.txt").string());
    std::istringstream output(probe.remaining_output());
    EXPECT_EQ(probe.wait(), 0);
    Probe said;
    std::ifstream errors(dir / "stderr.txt");
    said.errors.assign(std::istreambuf_iterator<char>(errors), {});
    std::string line;
    while (std::getline(output, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "unreachable") {
            said.unreachable.push_back(line);
            continue;
        }
        int n = 0;
        while (words >> n) {
            said.numbers[what].push_back(n);
        }
    }
    return said;
}

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, OpensOnTheScreenWithEveryControlInReach) {
    const FitCase& c = GetParam();
    TempDir dir;
    const Probe said = run_probe(c, dir.path());
    const QRect screen = said.rect("screen");
    const QRect available = said.rect("available");
    const QRect frame = said.rect("frame");
    const QSize contents = said.size("contents");
    // Scaling keeps a screen's origin and divides its size.
    EXPECT_EQ(screen, QRect(c.screen.topLeft(), c.screen.size() / c.scale))
        << "the screen the case asked for: " << said.errors;

    EXPECT_TRUE(available.contains(frame))
        << ::testing::PrintToString(frame) << " on " << ::testing::PrintToString(available);
    EXPECT_TRUE(said.unreachable.empty()) << said.unreachable.front();
    EXPECT_GT(said.number("reached"), 50) << "the controls of every tab were looked at";

    // The border around the window; the window's own size is the frame's without it.
    const QSize border(frame.width() - contents.width(), frame.height() - contents.height());
    if (contents.width() + 8 <= available.width() && contents.height() + 8 <= available.height()) {
        // Room enough: as on any normal screen, the size the contents ask for, in the middle of
        // the screen, nothing to scroll.
        EXPECT_LE(border.width(), 8);
        EXPECT_LE(border.height(), 8);
        EXPECT_EQ(frame.topLeft(), centred_position(screen, frame.size()));
        EXPECT_EQ(said.number("scrolled"), 0);
    } else {
        // Made smaller to fit: some panels scroll in their tabs.
        EXPECT_GT(said.number("scrolled"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFit,
    ::testing::Values(FitCase{"Screen1280x720Scale1", QRect(0, 0, 1280, 720), 1},
                      FitCase{"Screen1280x720Scale2", QRect(0, 0, 1280, 720), 2},
                      FitCase{"Screen1366x768Scale1", QRect(0, 0, 1366, 768), 1},
                      FitCase{"Screen1366x768Scale2", QRect(0, 0, 1366, 768), 2},
                      FitCase{"Screen1920x1080Scale1", QRect(0, 0, 1920, 1080), 1},
                      FitCase{"Screen1920x1080Scale2", QRect(0, 0, 1920, 1080), 2},
                      FitCase{"Screen2560x1440Scale2", QRect(0, 0, 2560, 1440), 2},
                      FitCase{"Screen1366x768AwayFromTheOriginScale2", QRect(1920, 0, 1366, 768),
                              2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pixavo::testing
