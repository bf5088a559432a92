/*
 * Shows a job's progress in a non-modal dialog and turns the user's wish to leave into a request.
 * The button, Escape and a close request all reach reject(), which emits the request once and
 * leaves the window up; closeWindow() ends the dialog. The setters write straight to the widgets,
 * so they have to run on the GUI thread.
 */
#include "progress_window.h"

#include "window_centring.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace pixavo {

namespace {

// A text line that takes the window's width and clips what does not fit, so that a long path
// never widens the window.
QLabel* makeLine(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Plain text keeps characters such as < and & in a path from being read as markup.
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

    jobCountLabel = makeLine("jobCountLabel", this);
    jobBar = new QProgressBar(this);
    jobBar->setObjectName("jobBar");
    // A range of 0 to 0 would turn the bar into Qt's busy indicator; 0 to 1 at 0 is an empty bar.
    jobBar->setRange(0, 1);
    jobBar->setValue(0);
    jobBar->setTextVisible(false);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancelButton");
    // Without this, Enter could press Cancel, as a dialog makes its push buttons auto-default.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel);
    layout->addWidget(fileLabel);
    layout->addWidget(statusLabel);
    layout->addWidget(progressBar);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(jobCountLabel);
    layout->addWidget(jobBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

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

QString ProgressWindow::jobCountText() const {
    return jobCountLabel->text();
}

int ProgressWindow::jobBarPosition() const {
    return jobBar->value();
}

bool ProgressWindow::cancelOffered() const {
    return cancelButton->isEnabled();
}

void ProgressWindow::showFile(const QString& path) {
    fileLabel->setText(path);
    // setText only schedules a paint; repaint draws the new path before this call returns.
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

void ProgressWindow::setJobCount(const QString& count, unsigned begun, unsigned total) {
    jobCountLabel->setText(count);
    // A list of no files shows an empty bar.
    jobBar->setRange(0, static_cast<int>(std::min<unsigned>(std::max(total, 1u), INT_MAX)));
    // The range comes first because setValue ignores a value outside it: 12 of 300 would be
    // dropped while the range is still 0 to 1. Counts above INT_MAX are capped so that the cast
    // cannot turn them negative.
    jobBar->setValue(static_cast<int>(std::min<unsigned>(begun, INT_MAX)));
}

void ProgressWindow::closeWindow() {
    done(QDialog::Accepted);
}

void ProgressWindow::reject() {
    // The disabled button doubles as the note that a stop was already asked for. Since
    // QDialog::reject is never called, the dialog stays visible.
    if (!cancelButton->isEnabled()) {
        return;
    }
    cancelButton->setEnabled(false);
    emit cancelRequested();
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as on restoring a minimised window; centring
    // then would move a window the user has placed.
    if (!event->spontaneous()) {
        centre_on_screen(*this);
        raise();
        activateWindow();
    }
}

} // namespace pixavo
