#include "window_system.h"

#include "display_platforms.h"

#include <cstdio>
#include <filesystem>

namespace pixavo {

WindowSystem::WindowSystem(int argc, char** argv) {
    const DisplayEnvironment environment = DisplayEnvironment::current();
    const auto platforms = platforms_to_try(environment);
    if (!platforms) {
        return;
    }
    texts_.assign(argv, argv + argc);
    texts_.push_back("-platform");
    texts_.push_back(*platforms);
    for (std::string& text : texts_) {
        arguments_.push_back(text.data());
    }
    arguments_.push_back(nullptr);
    count_ = static_cast<int>(texts_.size());
    // The windows' class is the program's own file name, whatever link started it, so that a
    // desktop entry's StartupWMClass names it.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        QCoreApplication::setApplicationName(QString::fromStdString(program.filename().string()));
    }
    application_.emplace(count_, arguments_.data());
    state_ = environment.qpa_platform.empty() &&
                     is_headless_platform(QGuiApplication::platformName().toStdString())
                 ? State::unreachable
                 : State::shown;
}

std::optional<int> refuse_without_display(const WindowSystem& windows,
                                          const DisplayRefusal& refusal) {
    switch (windows.state()) {
    case WindowSystem::State::shown:
        return std::nullopt;
    case WindowSystem::State::no_display:
        std::fputs(refusal.no_display, stderr);
        break;
    case WindowSystem::State::unreachable:
        std::fputs(refusal.unreachable, stderr);
        break;
    }
    return refusal.exit_code;
}

} // namespace pixavo
