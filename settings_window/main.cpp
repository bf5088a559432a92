// imgmill_gui: the settings window of Pixavo_imgmill. Takes no arguments; ends with exit code 1
// whatever the button that closed the window.
#include "display_platforms.h"
#include "locations.h"
#include "message_box.h"
#include "settings_window.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int exit_code = 1;

} // namespace

int main(int argc, char** argv) {
    const pixavo::DisplayEnvironment environment = pixavo::DisplayEnvironment::current();
    const auto platforms = pixavo::platforms_to_try(environment);
    if (!platforms) {
        std::fputs("imgmill_gui: the settings window needs a display (DISPLAY or "
                   "WAYLAND_DISPLAY).\n",
                   stderr);
        return exit_code;
    }
    std::vector<char*> arguments(argv, argv + argc);
    std::string option = "-platform";
    std::string list = *platforms;
    arguments.push_back(option.data());
    arguments.push_back(list.data());
    arguments.push_back(nullptr);
    int count = argc + 2;
    QApplication application(count, arguments.data());
    if (environment.qpa_platform.empty() &&
        pixavo::is_headless_platform(QGuiApplication::platformName().toStdString())) {
        std::fputs("imgmill_gui: the display cannot be reached.\n", stderr);
        return exit_code;
    }

    const auto temp_folder = pixavo::private_temp_folder();
    if (!temp_folder) {
        pixavo::desktop_message_boxes().show(
            nullptr, {"Pixavo_imgmill", QString::fromStdString(temp_folder.error()),
                      pixavo::MessageIcon::error, pixavo::MessageButtons::ok, "tempFolderMessage"});
        return exit_code;
    }
    pixavo::SettingsWindow window({pixavo::program_folder(), *temp_folder});
    window.exec();
    return exit_code;
}
