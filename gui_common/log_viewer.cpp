/*
 * Reads a whole text file once, when the dialog is built, and shows it unwrapped in a fixed-width
 * font; later changes to the file do not appear.
 */
#include "log_viewer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pixavo {

QString readLogText(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Bytes that are not valid UTF-8 become replacement characters instead of failing the read.
    QString text = QString::fromUtf8(in.readAll());
    // "a\r\nb" becomes "a\nb"; a carriage return without a newline after it stays.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

LogViewer::LogViewer(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName("logViewer");
    setWindowTitle("Pixavo_imgmill");

    logText = new QPlainTextEdit(this);
    logText->setObjectName("logText");
    logText->setReadOnly(true);
    logText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set before the metrics below are taken, because the window size is computed from this font.
    logText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logText->setPlainText(readLogText(file));

    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName("buttonBox");
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logText);
    layout->addWidget(buttonBox);

    // Room for the log's widest lines (about 80 columns) and a screenful of them.
    const QFontMetrics metrics(logText->font());
    // 84 character widths leave four beyond the 80 columns for the frame and scroll bar.
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 84, metrics.lineSpacing() * 32);
}

QString LogViewer::text() const {
    return logText->toPlainText();
}

} // namespace pixavo
