/*
 * Shows a local HTML page in a text browser with a Close button, and follows links itself so that
 * it stays within local files.
 */
#include "help_viewer.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace pixavo {

HelpViewer::HelpViewer(const QUrl& page, QWidget* parent) : QDialog(parent) {
    setObjectName("helpViewer");
    setWindowTitle("Pixavo_imgmill");

    helpText = new QTextBrowser(this);
    helpText->setObjectName("helpText");
    // With this off the browser only reports a click, and the handler below decides whether to
    // load the target.
    helpText->setOpenLinks(false);
    connect(helpText, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = helpText->source().resolved(link);
        if (target.isLocalFile()) {
            helpText->setSource(target);
        }
    });
    // toLocalFile() leaves the anchor out, so the check is on the file alone.
    if (QFileInfo::exists(page.toLocalFile())) {
        helpText->setSource(page, QTextDocument::HtmlResource);
    }

    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName("buttonBox");
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(helpText);
    layout->addWidget(buttonBox);

    // About 90 characters of the body text wide and 36 lines high.
    const QFontMetrics metrics(helpText->font());
    resize(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 36);
}

QString HelpViewer::text() const {
    return helpText->toPlainText();
}

QUrl HelpViewer::source() const {
    return helpText->source();
}

} // namespace pixavo
