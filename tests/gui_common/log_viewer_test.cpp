/*
 * Opens the log viewer and the help viewer on files written to a temporary directory and compares
 * what they show with what was written. Each viewer gets its file when constructed, and its text
 * can be read without showing it, as the missing files do. Checks on the window itself wait until
 * it is exposed, because fonts and scroll positions count only once it is laid out. The inner
 * widgets are found by object name, so those names must stay as they are.
 */
#include "log_viewer.h"

#include "help_viewer.h"

#include "temp_dir.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace pixavo {
namespace {

TEST(LogViewer, ShowsTheLinesOfACrlfFileReadOnlyInAFixedFont) {
    testing::TempDir dir;
    const auto file = dir / "pixavo_imgmill.log";
    testing::write_file(file, "###\r\nPixavo_imgmill v1.06\r\n\r\n/src/a.jpg converted\r\n");

    LogViewer viewer(QFile::decodeName(file.c_str()));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.windowTitle(), "Pixavo_imgmill");

    auto* text = viewer.findChild<QPlainTextEdit*>("logText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "###\nPixavo_imgmill v1.06\n\n/src/a.jpg converted\n");
    // Four lines, each with a line end, make five blocks: the last is the empty one after the
    // final line end. Counting starts at 0 and includes the blank line, so block 3 is the
    // converted file.
    EXPECT_EQ(text->document()->blockCount(), 5);
    EXPECT_EQ(text->document()->findBlockByNumber(3).text(), "/src/a.jpg converted");
    EXPECT_TRUE(text->isReadOnly());
    // Every character as wide as the next, as in a fixed-width font.
    const QFontMetrics metrics(text->font());
    EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));

    // Sent straight to the text widget, one attempt to add and one to delete; neither may change
    // the text.
    QTest::keyClicks(text, "typed");
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(viewer.text(), "###\nPixavo_imgmill v1.06\n\n/src/a.jpg converted\n");

    auto* buttons = viewer.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(viewer.isVisible());
}

TEST(LogViewer, ShowsNothingForAMissingFile) {
    testing::TempDir dir;
    LogViewer viewer(QFile::decodeName((dir / "missing.log").c_str()));
    EXPECT_EQ(viewer.text(), "");
}

TEST(HelpViewer, ShowsThePageRenderedReadOnlyAtItsAnchor) {
    testing::TempDir dir;
    const auto file = dir / "help.html";
    std::string page = "<!DOCTYPE html>\n<html><body><h1>Pixavo_imgmill</h1>";
    // Enough lines to make the page taller than the window. On a short page the scroll bar would
    // stay at 0 with or without an anchor.
    for (int i = 0; i < 200; ++i) {
        page += "<p>Line " + std::to_string(i) + "</p>";
    }
    page += "<h2 id=\"context-100\">Selecting files</h2><p>Tick the files.</p></body></html>\n";
    testing::write_file(file, page);
    const QUrl top = QUrl::fromLocalFile(QFile::decodeName(file.c_str()));
    QUrl atAnchor = top;
    atAnchor.setFragment("context-100");

    for (const QUrl& url : {top, atAnchor}) {
        HelpViewer viewer(url);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        EXPECT_EQ(viewer.windowTitle(), "Pixavo_imgmill");
        auto* text = viewer.findChild<QTextBrowser*>("helpText");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_TRUE(viewer.text().startsWith("Pixavo_imgmill\nLine 0\n")) << "no markup";
        EXPECT_TRUE(viewer.text().trimmed().endsWith("Selecting files\nTick the files."));
        if (url.hasFragment()) {
            EXPECT_GT(text->verticalScrollBar()->value(), 0) << "scrolled to the anchor";
        } else {
            EXPECT_EQ(text->verticalScrollBar()->value(), 0);
        }
        viewer.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
        EXPECT_FALSE(viewer.isVisible());
    }

    // A missing page leaves the viewer empty, as a missing log does.
    HelpViewer missing(QUrl::fromLocalFile(QFile::decodeName((dir / "none.html").c_str())));
    EXPECT_EQ(missing.text(), "");
}

} // namespace
} // namespace pixavo
