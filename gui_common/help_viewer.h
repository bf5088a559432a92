// A read-only view of an HTML file, for the help when the desktop cannot show it.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;

namespace pixavo {

class HelpViewer : public QDialog {
    Q_OBJECT

public:
    // Shows the local file of `page` rendered, at its anchor when the URL names one; links within
    // local files are followed, others are not. An unreadable file shows as empty.
    explicit HelpViewer(const QUrl& page, QWidget* parent = nullptr);

    // The page as it reads on screen, without its markup.
    QString text() const;
    QUrl source() const;

private:
    QTextBrowser* helpText;
};

} // namespace pixavo
