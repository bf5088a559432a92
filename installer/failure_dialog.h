// The dialog that says the installation has failed.
#pragma once

#include <QDialog>

namespace pixavo {

inline constexpr const char* failure_text =
    "The installation of Pixavo_imgmill has failed.\n\nPlease run install again.";

// Captioned "Pixavo", with its picture, the failure text and an OK button; no close box. OK or
// Escape closes it.
class FailureDialog final : public QDialog {
public:
    explicit FailureDialog(QWidget* owner);
};

// Shows the dialog modally over `owner`, centred on the screen, until it is closed.
void show_failure_dialog(QWidget* owner);

} // namespace pixavo
