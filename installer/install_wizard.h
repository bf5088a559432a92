// The install wizard: welcome, destination, options, ready and finish pages.
#pragma once

#include "program_group.h"

#include <QString>
#include <QWizard>

#include <filesystem>
#include <functional>

namespace pixavo {

class MessageBoxes;

struct InstallerParts {
    std::filesystem::path source_folder;            // where the files to install are
    QString default_folder;                         // shown first on the destination page
    MenuLocations menus;                            // where the program group goes
    MessageBoxes* boxes = nullptr;                  // the questions on the destination page
    std::function<void(QWidget*)> report_failure;   // the failure dialog
    std::function<QString(QWidget*)> choose_folder; // "Browse..."; empty when cancelled
};

// The default install folder: ~/Pixavo_imgmill, or /opt/Pixavo_imgmill for root.
QString default_install_folder();

enum PageId { welcome_page, destination_page, options_page, ready_page, finish_page };

class InstallWizard final : public QWizard {
public:
    explicit InstallWizard(InstallerParts parts);

    // 1 when the wizard closed by itself; 0 when an installation failed or Cancel ended it from
    // the options, ready or finish page.
    int exit_code() const { return exit_code_; }

    QString install_folder;
    bool create_group = false;
    bool installed = false; // an installation has completed

    const InstallerParts& parts() const { return parts_; }
    void end_with_code_zero();
    bool run_installation(QWidget* page);

    void reject() override;

private:
    void page_changed(int id);

    InstallerParts parts_;
    int exit_code_ = 1;
};

// The height in pixels of a font of size `size` on a screen of `dots_per_inch` vertical dots per
// logical inch: size × dots / 110, rounded.
int font_pixel_height(int dots_per_inch, int size);

} // namespace pixavo
