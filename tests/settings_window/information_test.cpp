// Help, release notes, the last job log and the About box.
#include "window_fixture.h"

#include "log_viewer.h"
#include "modal_answerer.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPlainTextEdit>

namespace pixavo::testing {
namespace {

QUrl url_of(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

TEST_F(WindowTest, HelpAndReleaseNotesOpenWithTheDesktopAndSayNothingOnFailure) {
    open();
    openerSucceeds = false;
    button("helpButton")->click();
    find<QAction>("helpAction")->trigger();
    find<QAction>("whatsNewAction")->trigger();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], url_of(install() / "Pixavoe_imgmill.html"));
    EXPECT_EQ(opened[1], url_of(install() / "Pixavoe_imgmill.html"));
    EXPECT_EQ(opened[2], url_of(install() / "whatsnew.txt"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowTest, LastLogWithoutAJobLogSaysSo) {
    settings("[FOLDERS]\ntemp_path=" + dir.path().string() + "\n");
    write_file(dir / "pixavo_imgmill.log", "a log in the temp path setting is not looked at");
    open();
    button("lastLogButton")->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const Message& shown = boxes.shown[0].message;
    EXPECT_EQ(shown.caption, "Pixavo");
    EXPECT_EQ(shown.text, "No log file found in your temp folder");
    EXPECT_EQ(shown.icon, MessageIcon::information);
    EXPECT_EQ(shown.buttons, MessageButtons::ok);
    EXPECT_EQ(boxes.shown[0].owner, window.get());
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowTest, LastLogOpensTheJobLogOrShowsItInTheOwnViewer) {
    write_file(temp() / "pixavo_imgmill.log", "###\r\nconverted files: 3\r\n");
    open();
    button("lastLogButton")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], url_of(temp() / "pixavo_imgmill.log"));

    openerSucceeds = false;
    show();
    ModalAnswerer answerer({[&](QWidget* modal) {
        auto* viewer = qobject_cast<LogViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), window.get());
        EXPECT_EQ(viewer->text(), "###\nconverted files: 3\n");
        EXPECT_EQ(viewer->findChild<QPlainTextEdit*>("logText")->isReadOnly(), true);
        viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    }});
    button("lastLogButton")->click();
    EXPECT_EQ(answerer.answered(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowTest, AboutShowsNameVersionAndSystemsOnThreeLines) {
    open();
    button("aboutButton")->click();
    find<QAction>("aboutAction")->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    const Message& about = boxes.shown[0].message;
    EXPECT_EQ(about.caption, "Pixavo_imgmill");
    EXPECT_EQ(about.icon, MessageIcon::information);
    const QStringList lines = about.text.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Pixavo_imgmill");
    EXPECT_EQ(lines[1], "Version 1.06");
    EXPECT_TRUE(lines[2].contains("Linux"));
    EXPECT_EQ(boxes.shown[1].message.text, about.text);
}

} // namespace
} // namespace pixavo::testing
