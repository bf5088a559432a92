// installer: puts Pixavo_imgmill into a folder of the user's choice and adds its menu entries.
// Ends with exit code 1 when the wizard closes by itself, 0 when an installation failed or Cancel
// ended it after the destination page.
#include "failure_dialog.h"
#include "install_wizard.h"
#include "locations.h"
#include "message_box.h"
#include "window_system.h"

#include <QFileDialog>

int main(int argc, char** argv) {
    const pixavo::WindowSystem windows(argc, argv);
    if (const auto refused = pixavo::refuse_without_display(
            windows, {"installer: the install wizard needs a display (DISPLAY or "
                      "WAYLAND_DISPLAY).\n",
                      "installer: the display cannot be reached.\n", 1})) {
        return *refused;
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
