// A read-only view of a text file, for the job log or the release notes when the desktop cannot
// show them.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace pixavo {

class LogViewer : public QDialog {
    Q_OBJECT

public:
    // Reads `file` now; an unreadable file shows as empty.
    explicit LogViewer(const QString& file, QWidget* parent = nullptr);

    QString text() const;

private:
    QPlainTextEdit* logText;
};

// The text of a file with CRLF line ends turned into the newlines a text widget expects.
QString readLogText(const QString& file);

} // namespace pixavo
