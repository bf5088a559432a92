// Help, release notes, the last job log and the About box.
#include "window_fixture.h"

#include "help_viewer.h"
#include "log_viewer.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPointer>

#include <initializer_list>

namespace pixavo::testing {
namespace {

QUrl url_of(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// Waits until the answers of the desktop to the openings so far have arrived.
void wait_for_answers() {
    // Gives the event loop two turns, so an event posted while the first one runs is still
    // delivered by the second. Checks that nothing appeared mean something only after this; before
    // it they would pass simply because no answer had come yet.
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

TEST_F(WindowTest, HelpAndReleaseNotesOpenWithTheDesktopAndSayNothingWhenMissing) {
    open();
    // Refusing every opening drives the windows towards their own viewers, which is where a
    // missing file has to be noticed.
    openerSucceeds = false;
    button("helpButton")->click();
    find<QAction>("helpAction")->trigger();
    find<QAction>("whatsNewAction")->trigger();
    // A refused opening is still recorded, so two requests for the help and one for the notes make
    // three. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], url_of(install() / "Pixavoe_imgmill.html"));
    EXPECT_EQ(opened[1], url_of(install() / "Pixavoe_imgmill.html"));
    EXPECT_EQ(opened[2], url_of(install() / "whatsnew.txt"));
    wait_for_answers();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty()) << "no viewer for a missing file";
}

TEST_F(WindowTest, HelpAndReleaseNotesTheDesktopCannotShowAppearInTheOwnViewers) {
    write_file(install() / "Pixavoe_imgmill.html",
               "<!DOCTYPE html>\n<html><body><h1>Pixavo_imgmill help</h1></body></html>\n");
    // Written with carriage returns on purpose: the notes viewer is expected to give back plain
    // line feeds.
    write_file(install() / "whatsnew.txt", "Version 1.06\r\n- news\r\n");
    open();
    show();

    // Shown by the desktop: nothing of the program's own.
    button("helpButton")->click();
    find<QAction>("whatsNewAction")->trigger();
    wait_for_answers();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());

    // The same window is used on, so the viewers below come from the refusal alone and not from a
    // different setup.
    openerSucceeds = false;
    button("helpButton")->click();
    // The viewer is created only once the refusal has arrived, so the test polls for it, and stops
    // here rather than use a null pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<HelpViewer*>() != nullptr; }));
    // A QPointer turns null when its object is deleted, which lets the end of the test see the
    // deletion without touching freed memory.
    QPointer<HelpViewer> help = window->findChild<HelpViewer*>();
    EXPECT_EQ(help->text().trimmed(), "Pixavo_imgmill help");
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());

    find<QAction>("whatsNewAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<LogViewer*>() != nullptr; }));
    QPointer<LogViewer> notes = window->findChild<LogViewer*>();
    EXPECT_EQ(notes->text(), "Version 1.06\n- news\n");
    EXPECT_TRUE(notes->findChild<QPlainTextEdit*>("logText")->isReadOnly());
    EXPECT_TRUE(help->isVisible()) << "both stay open";
    EXPECT_TRUE(boxes.shown.empty());

    // The list type is spelled out because the two pointers have different types; each converts to
    // the common base.
    for (QDialog* viewer : std::initializer_list<QDialog*>{help, notes}) {
        viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return help.isNull() && notes.isNull(); })) << "deleted";
}

TEST_F(WindowTest, LastLogWithoutAJobLogSaysSo) {
    // The setting names a folder that does hold a log, so the message below proves that the lookup
    // ignores this setting.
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
    // With no log found, the desktop is not asked at all.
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
    button("lastLogButton")->click();
    // The first click left no viewer to find, because the desktop accepted that opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<LogViewer*>() != nullptr; }));
    QPointer<LogViewer> viewer = window->findChild<LogViewer*>();
    EXPECT_EQ(viewer->parentWidget(), window.get());
    EXPECT_EQ(viewer->text(), "###\nconverted files: 3\n");
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>("logText")->isReadOnly(), true);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal()) << "the window stays usable";
    EXPECT_TRUE(window->isEnabled());
    viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); })) << "deleted when closed";
    // The desktop is asked first each time, so the refused second click counts as well: one
    // opening accepted, one refused.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowTest, AboutShowsNameVersionSystemsAndTheSettingsFileOnFourLines) {
    open();
    // Button and menu item are both used before any check, so the two boxes can be compared at the
    // end.
    button("aboutButton")->click();
    find<QAction>("aboutAction")->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    const Message& about = boxes.shown[0].message;
    EXPECT_EQ(about.caption, "Pixavo_imgmill");
    EXPECT_EQ(about.icon, MessageIcon::information);
    const QStringList lines = about.text.split('\n');
    // Must hold before the lines are indexed; an extra or missing line break in the text ends the
    // test here.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Pixavo_imgmill");
    EXPECT_EQ(lines[1], "Version 1.06");
    EXPECT_TRUE(lines[2].contains("Linux"));
    EXPECT_EQ(lines[3], "Settings: " + QString::fromStdString(ini().string()));
    EXPECT_EQ(boxes.shown[1].message.text, about.text);
}

} // namespace
} // namespace pixavo::testing
