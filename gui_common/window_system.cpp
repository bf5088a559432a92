#include "window_system.h"

#include "display_platforms.h"

#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

namespace {

// How many threads of this process run for Qt's pool, by the name Qt gives them.
int pooled_threads() {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        std::ifstream name(task->path() / "comm");
        std::string text;
        std::getline(name, text);
        count += text == "Thread (pooled)" ? 1 : 0;
    }
    return count;
}

} // namespace

WindowSystem::~WindowSystem() {
    if (!application_) {
        return;
    }
    // The pool's threads are detached: waitForDone() returns once their work is over, a moment
    // before the system has ended them. The program goes on only once they are gone, so that no
    // thread is still ending (its thread-local data half freed) while the program exits; a
    // sanitized build's leak check, which reads every thread's data, fails on such a thread.
    QThreadPool::globalInstance()->waitForDone();
    constexpr auto longest = std::chrono::seconds(2);
    const auto until = std::chrono::steady_clock::now() + longest;
    while (pooled_threads() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
