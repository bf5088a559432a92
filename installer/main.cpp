// installer: puts Pixavo_imgmill into a folder of the user's choice and adds its menu entries.
// Ends with exit code 1 when the wizard closes by itself, 0 when an installation failed or Cancel
// ended it after the destination page.
#include "display_platforms.h"
#include "failure_dialog.h"
#include "install_wizard.h"
#include "locations.h"
#include "message_box.h"

#include <QApplication>
#include <QFileDialog>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const pixavo::DisplayEnvironment environment = pixavo::DisplayEnvironment::current();
    const auto platforms = pixavo::platforms_to_try(environment);
    if (!platforms) {
        std::fputs("installer: the install wizard needs a display (DISPLAY or "
                   "WAYLAND_DISPLAY).\n",
                   stderr);
        return 1;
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
        std::fputs("installer: the display cannot be reached.\n", stderr);
        return 1;
    }

    pixavo::InstallWizard wizard({
        pixavo::program_folder(),
        pixavo::default_install_folder(),
        pixavo::menu_locations(),
        &pixavo::desktop_message_boxes(),
        pixavo::show_failure_dialog,
        [](QWidget* owner) {
            return QFileDialog::getExistingDirectory(owner, "Select the install folder:");
        },
    });
    wizard.exec();
    return wizard.exit_code();
}
