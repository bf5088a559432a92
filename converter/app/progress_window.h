// The window an interactive job shows while it converts: the file at hand, what is being done with
// it, and a bar for the stage of that file. The user cannot close it; the job closes it at its end.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

namespace pixavo {

class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QString fileText() const;
    QString statusText() const;
    int barPosition() const;

public slots:
    // Shows the full path of the source being converted and paints it at once.
    void showFile(const QString& path);
    void setStatus(const QString& text);
    // Position from 0 to 100.
    void setBar(int position);
    // Ends the window with result 1 (Accepted): the only way it closes.
    void closeWindow();

    // Escape and the window manager's close request land here; they do nothing.
    void reject() override;

signals:
    // Emitted on every call, also when the value does not change.
    void fileShown(const QString& path);
    void statusChanged(const QString& text);
    void barChanged(int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* headingLabel;
    QLabel* fileLabel;
    QLabel* statusLabel;
    QProgressBar* progressBar;
};

} // namespace pixavo
