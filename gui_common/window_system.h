// The window system of a windowed program: its Qt application, opened on the platforms the
// display environment names (display_platforms.h), with the offscreen platform as the last resort,
// so that a display that cannot be reached is reported instead of aborting the program.
#pragma once

#include "display_platforms.h"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

namespace pixavo {

class WindowSystem {
public:
    enum class State {
        shown,       // windows can be seen and answered
        no_display,  // the environment names no display; no application was made
        unreachable, // the display named cannot be reached; the application runs headless
    };

    // Opens the window system for the program's arguments (copied; Qt takes its own options from
    // them). A platform chosen with QT_QPA_PLATFORM, headless or not, counts as shown.
    WindowSystem(int argc, char** argv);
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
    // Ends the threads Qt keeps in its pool for work of its own before the application goes, so
    // that none of them is still ending while the program exits.
    ~WindowSystem();

    State state() const { return state_; }

private:
    std::vector<std::string> texts_;
    std::vector<char*> arguments_;
    int count_ = 0;
    std::optional<QApplication> application_;
    State state_ = State::no_display;
};

// The start-up check of a windowed program: nothing when the windows can be shown; otherwise
// writes the refusal's message for the window system's state to standard error and gives the
// refusal's exit code, for the program to end with.
std::optional<int> refuse_without_display(const WindowSystem& windows,
                                          const DisplayRefusal& refusal);

} // namespace pixavo
