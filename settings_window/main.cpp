// imgmill_gui: the settings window of Pixavo_imgmill. Takes no arguments; ends with exit code 1
// whatever the button that closed the window.
#include "locations.h"
#include "message_box.h"
#include "view/settings_window.h"
#include "window_system.h"

namespace {

// Also returned when there is no temporary folder, so a caller cannot tell that ending from a
// normal one by the code.
constexpr int exit_code = 1;

} // namespace

// The window system is set up first and, as the first local, destroyed last, after the window that
// depends on it.
int main(int argc, char** argv) {
    const pixavo::WindowSystem windows(argc, argv);
    if (const auto refused = pixavo::refuse_without_display(
            windows, {"imgmill_gui: the settings window needs a display (DISPLAY or "
                      "WAYLAND_DISPLAY).\n",
                      "imgmill_gui: the display cannot be reached.\n", exit_code})) {
        return *refused;
    }

    // Fetched before the window is built, because the window is given the path. On failure there
    // is no window yet to own the message, hence the nullptr.
    const auto temp_folder = pixavo::private_temp_folder();
    if (!temp_folder) {
        pixavo::desktop_message_boxes().show(
            nullptr, {"Pixavo_imgmill", QString::fromStdString(temp_folder.error().message),
                      pixavo::MessageIcon::error, pixavo::MessageButtons::ok, "tempFolderMessage"});
        return exit_code;
    }
    pixavo::SettingsWindow window({pixavo::program_folder(), *temp_folder});
    pixavo::run_settings_window(window);
    return exit_code;
}
