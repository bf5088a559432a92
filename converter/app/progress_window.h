// The window an interactive job shows while it converts: the file at hand, what is being done with
// it, and a bar for the stage of that file; below them how far the job has come ("12 of 300", and a
// bar over the whole job) and a Cancel button. Cancel, Escape and the window's close request only
// ask the job to stop (cancelRequested); the job closes the window at its end.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pixavo {

class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QString fileText() const;
    QString statusText() const;
    int barPosition() const;
    QString jobCountText() const;
    int jobBarPosition() const;
    bool cancelOffered() const; // the Cancel button can still be pressed

public slots:
    // Shows the full path of the source being converted and paints it at once.
    void showFile(const QString& path);
    void setStatus(const QString& text);
    // Position from 0 to 100.
    void setBar(int position);
    // How far the job has come: `count` ("12 of 300"), `begun` of `total` files on the job's bar.
    void setJobCount(const QString& count, unsigned begun, unsigned total);
    // Ends the window with result 1 (Accepted): the only way it closes.
    void closeWindow();

    // Cancel, Escape and the window manager's close request: the first one emits
    // cancelRequested and turns the button off; the window stays until the job closes it.
    void reject() override;

signals:
    // Emitted on every call, also when the value does not change.
    void fileShown(const QString& path);
    void statusChanged(const QString& text);
    void barChanged(int position);
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* headingLabel;
    QLabel* fileLabel;
    QLabel* statusLabel;
    QProgressBar* progressBar;
    QLabel* jobCountLabel;
    QProgressBar* jobBar;
    QPushButton* cancelButton;
};

} // namespace pixavo
