/*
 * Builds a small dialog from a picture, a text and a default OK button, and runs it in its own
 * event loop until the user closes it.
 */
#include "failure_dialog.h"

#include "pictures.h"
#include "window_centring.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace pixavo {

// CustomizeWindowHint turns off the default title bar controls, leaving only the title asked for
// here.
FailureDialog::FailureDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("installationFailure");
    setWindowTitle("Pixavo");
    auto* picture = new QLabel(this);
    picture->setPixmap(failure_icon());
    picture->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(failure_text, this);
    text->setObjectName("failureText");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0);
    layout->addWidget(text, 0, 1);
    layout->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);
}

void show_failure_dialog(QWidget* owner) {
    FailureDialog dialog(owner);
    // Sized first, because centre_on_screen() works from the size the dialog has at that moment.
    dialog.adjustSize();
    centre_on_screen(dialog);
    dialog.exec();
}

} // namespace pixavo
