#include "progress_window.h"

#include "window_centring.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace pixavo {

namespace {

// A text line that takes the window's width and clips what does not fit, so that a long path
// never widens the window.
QLabel* makeLine(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("progressWindow");
    setWindowTitle("Pixavo_imgmill");
    setModal(false);

    headingLabel = new QLabel(tr("Converting..."), this);
    headingLabel->setObjectName("headingLabel");
    fileLabel = makeLine("fileLabel", this);
    statusLabel = makeLine("statusLabel", this);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName("progressBar");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel);
    layout->addWidget(fileLabel);
    layout->addWidget(statusLabel);
    layout->addWidget(progressBar);

    // About sixty average characters wide: room for a usual path.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

QString ProgressWindow::fileText() const {
    return fileLabel->text();
}

QString ProgressWindow::statusText() const {
    return statusLabel->text();
}

int ProgressWindow::barPosition() const {
    return progressBar->value();
}

void ProgressWindow::showFile(const QString& path) {
    fileLabel->setText(path);
    fileLabel->repaint();
    emit fileShown(path);
}

void ProgressWindow::setStatus(const QString& text) {
    statusLabel->setText(text);
    emit statusChanged(text);
}

void ProgressWindow::setBar(int position) {
    progressBar->setValue(position);
    emit barChanged(position);
}

void ProgressWindow::closeWindow() {
    done(QDialog::Accepted);
}

void ProgressWindow::reject() {}

void ProgressWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        centre_on_screen(*this);
        raise();
        activateWindow();
    }
}

} // namespace pixavo
