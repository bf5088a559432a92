// The install wizard driven page by page: a whole installation into a folder whose name has
// blanks, the destination page's questions, Cancel on every page, a failing installation, the
// keyboard alone from the welcome page to Finish, and the wizard's place on the screen.
#include "installer_fixture.h"

#include "child_process.h"
#include "failure_dialog.h"
#include "install_wizard.h"
#include "scripted_message_boxes.h"
#include "window_centring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

namespace pixavo::testing {
namespace {

// Drives a real InstallWizard through its pages, with the outside world replaced by the fixture:
// scripted answers for message boxes, a counter for failure reports and a fixed result for the
// folder browser. A test builds the wizard from parts(), queues the answers it will need, then
// moves on with next(), back(), reject() or key presses. Leaving the ready page is what installs,
// so the tests look at the disk and the exit code after that step. Separate tests at the end cover
// the installer without a display, the failure dialog, the default folder and the font heights.
class Wizard : public InstallerFixture {
protected:
    // The two callbacks capture the fixture and look at its fields when they are called, so a test
    // may change `browsed` after the wizard has been built. The wizard also keeps a pointer to
    // `boxes`, so it must not outlive the fixture.
    InstallerParts parts() {
        return {source(),
                QString::fromStdString((dir / "default" / "Pixavo_imgmill").string()),
                menus(),
                &boxes,
                [this](QWidget*) { ++failures; },
                [this](QWidget*) { return browsed; }};
    }

    // Walks from the welcome page to the ready page, installing into `folder`.
    void to_ready_page(InstallWizard& wizard, const fs::path& folder, bool group = true) {
        // If `folder` does not exist yet, the caller must have queued a yes answer, because
        // leaving the destination page then asks whether to create it. An ASSERT that fails in
        // here ends this helper only; the calling test runs on.
        wizard.show();
        ASSERT_EQ(wizard.currentId(), welcome_page);
        wizard.next();
        wizard.findChild<QLineEdit*>("folderField")->setText(QString::fromStdString(folder));
        wizard.next();
        ASSERT_EQ(wizard.currentId(), options_page);
        wizard.findChild<QCheckBox*>("createGroupBox")->setChecked(group);
        wizard.next();
        ASSERT_EQ(wizard.currentId(), ready_page);
    }

    bool visible(InstallWizard& wizard, const char* name) {
        // isVisible() is true only if the widget and all its parents are shown, so the answer also
        // depends on the ready page being the current one.
        return wizard.page(ready_page)->findChild<QWidget*>(name)->isVisible();
    }

    // Keys go to the active window; without a window manager to make it active, the wizard asks
    // for it itself.
    static void show_active(InstallWizard& wizard) {
        wizard.show();
        wizard.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    }

    // Before a key is pressed: the button that goes on from the page (Finish on the finish page,
    // Next elsewhere) is shown and is the only default button, and the focus is on a control
    // that is shown, since Enter and Space go to the focused control first.
    static void expect_keys_go_on(InstallWizard& wizard) {
        const QAbstractButton* go_on = wizard.button(
            wizard.currentId() == finish_page ? QWizard::FinishButton : QWizard::NextButton);
        EXPECT_TRUE(go_on->isVisible());
        for (const QPushButton* button : wizard.findChildren<QPushButton*>()) {
            // Both sides are compared for every push button, so this fails if the expected button
            // is not the default and also if another one is.
            EXPECT_EQ(button->isDefault(), button == go_on) << button->text().toStdString();
        }
        const QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isVisible())
            << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    }

    // A key as the keyboard delivers it: to the focused control, which hands what it does not use
    // on to the wizard (Enter in the folder field reaches the default button).
    static void press(Qt::Key key) {
        // The focus is looked up again for each key, since the key before may have changed the
        // page and moved it.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }

    // The programs started by a test get these three variables and not those of the test run. The
    // TMPDIR folder is not made by the fixture; a test that starts a program creates it first.
    std::vector<std::string> environment() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                "TMPDIR=" + (dir / "tmp").string()};
    }

    ScriptedMessageBoxes boxes;
    int failures = 0;
    // What the folder browser returns; an empty string stands for a browser that was cancelled.
    QString browsed;
};

TEST_F(Wizard, WholeRunInstallsTheSuiteAndItsMenuIntoAFolderWithBlanks) {
    InstallWizard wizard(parts());
    EXPECT_EQ(wizard.windowTitle(), "Pixavo_imgmill - Install wizzard");
    const std::vector<QString> titles = {"Pixavo  -  Setup", "Pixavo  -  Setup",
                                         "Pixavo  -  Install", "Pixavo  -  Setup",
                                         "Pixavo  -  Install          "};
    // The page ids serve as indexes into the titles, so they must run from 0 to 4 in page order.
    for (int id = welcome_page; id <= finish_page; ++id) {
        EXPECT_EQ(wizard.page(id)->title(), titles[static_cast<std::size_t>(id)]);
    }
    EXPECT_EQ(wizard.findChild<QLabel*>("heading")->text(), "PIXAVO_imgmill\n\nVERSION 1.06");
    EXPECT_EQ(wizard.findChild<QLabel*>("exitProgramsText")->text(),
              "It is strongly recommended that you exit all other programs before running this "
              "Setup program.");

    boxes.answer_next({MessageAnswer::yes}); // create the folder
    to_ready_page(wizard, install());
    // at() throws if no box was shown, where an index past the end would be undefined.
    EXPECT_EQ(boxes.shown.at(0).message.text, QString::fromStdString(install().string()) +
                                                  " does not exists.\nDo you want to create it?");
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible()) << "the ready page has no Back";
    EXPECT_TRUE(visible(wizard, "groupLine"));
    EXPECT_EQ(wizard.page(ready_page)->findChild<QLabel*>("groupLine")->text(),
              "Create a group Pixavo_imgmill");
    EXPECT_EQ(wizard.page(ready_page)->findChild<QLabel*>("installFolder")->text().toStdString(),
              install().string());

    wizard.next();
    ASSERT_EQ(wizard.currentId(), finish_page);
    EXPECT_EQ(failures, 0);
    for (const char* name :
         {"heading", "readyFrame", "installFolder", "groupLine", "continueText"}) {
        EXPECT_FALSE(visible(wizard, name)) << name;
    }
    expect_installed_copy(install());
    for (const char* program : {"stopper", "imgmill_gui", "Pixavo_imgmill"}) {
        EXPECT_TRUE(executable(install() / program)) << program;
    }

    // The installed converter runs a job from its new folder.
    fs::copy_file(PIXAVO_SAMPLE_JPEG, dir / "photo.jpg");
    fs::create_directories(dir / "tmp");
    // The installed settings are replaced by ones naming folders that exist here, the test's own,
    // before the converter is started.
    write_file(install() / "Pixavo_imgmill.ini", "[FOLDERS]\nsource=" + dir.path().string() +
                                                     "\ntarget=" + dir.path().string() + "\n");
    ChildProcess converter(install() / "Pixavo_imgmill",
                           {(dir / "photo.jpg").string(), (dir / "photo.png").string()},
                           environment());
    // A wait that yields no exit code becomes -1, so it cannot pass for a success.
    EXPECT_EQ(converter.wait().value_or(-1), 0);
    EXPECT_TRUE(fs::exists(dir / "photo.png"));

    // The menu entries are valid and start the installed programs.
    for (const fs::path& file :
         {applications() / "pixavo_imgmill-pixavo_imgmill-setup.desktop",
          applications() / "pixavo_imgmill-pixavo_imgmill-kill_process.desktop",
          applications() / "pixavo_imgmill-pixavo_imgmill-help.desktop",
          directories() / "pixavo_imgmill-pixavo_imgmill.directory"}) {
        ASSERT_TRUE(fs::exists(file)) << file;
        // The path passes through a shell and is therefore quoted. The validator's messages go to
        // standard error, and system() gives 0 only if the command ran and accepted the file.
        EXPECT_EQ(std::system(("desktop-file-validate '" + file.string() + "' >&2").c_str()), 0);
    }
    EXPECT_TRUE(fs::exists(merged_menus() / "pixavo_imgmill-pixavo_imgmill.menu"));
    const auto setup = exec_arguments(
        entry_value(applications() / "pixavo_imgmill-pixavo_imgmill-setup.desktop", "Exec"));
    // The install path holds two blanks, in "Program Files" and in "Pixavo imgmill". Were it
    // written without quotes, it would fall into at least three arguments here.
    ASSERT_EQ(setup.size(), 1u);
    // Compares the files themselves and not the path texts, so another spelling of the same path
    // would pass too.
    EXPECT_TRUE(fs::equivalent(setup[0], install() / "imgmill_gui"));
    const auto stopper = exec_arguments(
        entry_value(applications() / "pixavo_imgmill-pixavo_imgmill-kill_process.desktop", "Exec"));
    ASSERT_EQ(stopper.size(), 1u);
    ChildProcess stop(stopper[0], {}, environment());
    EXPECT_EQ(stop.wait().value_or(-1), 0) << "the stopper runs and finds no converter";

    // Back and Next again repeat the installation; the ready page's texts stay hidden.
    write_file(install() / "stopper", "damaged");
    wizard.back();
    ASSERT_EQ(wizard.currentId(), ready_page);
    EXPECT_FALSE(visible(wizard, "heading"));
    wizard.next();
    ASSERT_EQ(wizard.currentId(), finish_page);
    // The file was damaged before going back, so equal content proves that the second pass through
    // the ready page copied it again.
    EXPECT_EQ(read_file(install() / "stopper"), read_file(source() / "stopper"));

    // Closing the finished wizard reports nothing.
    wizard.reject();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(wizard.isVisible());
    // Exit code 1 does not mean failure here: a finished wizard ends with it, while a failed
    // installation ends with 0.
    EXPECT_EQ(wizard.exit_code(), 1);
}

TEST_F(Wizard, WithoutCreateAGroupNoMenuIsMade) {
    InstallWizard wizard(parts());
    boxes.answer_next({MessageAnswer::yes});
    to_ready_page(wizard, install(), false);
    EXPECT_FALSE(visible(wizard, "groupLine"));
    wizard.next();
    ASSERT_EQ(wizard.currentId(), finish_page);
    expect_installed_copy(install());
    // These are the two roots that menus() names. The fixture does not create them, so their
    // absence shows that no part of a menu was written.
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(Wizard, AMenuThatCannotBeWrittenDoesNotFailTheInstallation) {
    write_file(dir / "blocked", "a file");
    InstallerParts blocked = parts();
    // Both menu roots lie below a regular file, so making them fails even for root, while the
    // install folder stays writable.
    blocked.menus = {dir / "blocked" / "data", dir / "blocked" / "config"};
    InstallWizard wizard(blocked);
    boxes.answer_next({MessageAnswer::yes});
    to_ready_page(wizard, install());
    wizard.next();
    EXPECT_EQ(wizard.currentId(), finish_page);
    EXPECT_EQ(failures, 0);
    expect_installed_copy(install());
}

TEST_F(Wizard, AFolderThatCannotBeWrittenFailsTheInstallationWithCodeZero) {
    // A path below a regular file can be neither made nor written, whoever runs the test.
    write_file(dir / "blocked", "a file");
    // Listed after "blocked" is written and before the wizard exists, so anything the failed run
    // leaves at this level shows up as a difference.
    const auto before = entry_names(dir.path());
    InstallWizard wizard(parts());
    boxes.answer_next({MessageAnswer::yes});
    // Answering yes gets the wizard past the destination page although the folder cannot be made.
    // The failure comes up only when the ready page is left.
    to_ready_page(wizard, dir / "blocked" / "Pixavo_imgmill");
    wizard.next();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.exit_code(), 0);
    EXPECT_EQ(read_file(dir / "blocked"), "a file");
    EXPECT_EQ(entry_names(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(Wizard, InstallingOverAnEarlierInstallationKeepsTheSettings) {
    fs::create_directories(install());
    // This first run supplies a complete installation; the three files written next differ from
    // the source, so it shows which of them the wizard replaces.
    ASSERT_TRUE(install_files(source(), install()).complete);
    write_file(install() / "Pixavo_imgmill.ini", "[FOLDERS]\nsource=/mine\n");
    write_file(install() / "imgmill_gui", "old");
    write_file(install() / "Pixavo_imgmill", "old");
    InstallWizard wizard(parts());
    // No answer is queued, because the folder is already there and can be written.
    to_ready_page(wizard, install());
    EXPECT_TRUE(boxes.shown.empty()) << "a writable folder needs no question";
    wizard.next();
    ASSERT_EQ(wizard.currentId(), finish_page);
    EXPECT_EQ(read_file(install() / "Pixavo_imgmill.ini"), "[FOLDERS]\nsource=/mine\n");
    EXPECT_EQ(read_file(install() / "imgmill_gui"), read_file(source() / "imgmill_gui"));
    EXPECT_EQ(read_file(install() / "Pixavo_imgmill"), read_file(source() / "Pixavo_imgmill"));
}

TEST_F(Wizard, DestinationPageAsksForAFolderAndCreatesItOnYes) {
    InstallWizard wizard(parts());
    wizard.show();
    wizard.next();
    auto* field = wizard.findChild<QLineEdit*>("folderField");
    EXPECT_EQ(field->text().toStdString(), (dir / "default" / "Pixavo_imgmill").string());

    // An empty field gives an error box with nothing to choose and keeps the page; no answer has
    // to be queued for it.
    field->clear();
    wizard.next();
    EXPECT_EQ(wizard.currentId(), destination_page);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.text, "Please select the install folder");
    EXPECT_EQ(boxes.shown[0].message.caption, "Pixavo_imgmill");
    EXPECT_EQ(boxes.shown[0].message.icon, MessageIcon::error);

    // The repeated slashes tell the typed text from the cleaned path: the question quotes the text
    // as typed, while install_folder ends in "/new/deep/folder".
    const std::string typed = dir.path().string() + "//new///deep//folder";
    field->setText(QString::fromStdString(typed));
    boxes.answer_next({MessageAnswer::no});
    wizard.next();
    EXPECT_EQ(wizard.currentId(), destination_page);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].message.text.toStdString(),
              typed + " does not exists.\nDo you want to create it?");
    EXPECT_EQ(boxes.shown[1].message.buttons, MessageButtons::yes_no);
    EXPECT_EQ(boxes.shown[1].message.icon, MessageIcon::question);
    // Answering no leaves the disk untouched, down to the first missing folder of the path.
    EXPECT_FALSE(fs::exists(dir / "new"));

    boxes.answer_next({MessageAnswer::yes});
    wizard.next();
    EXPECT_EQ(wizard.currentId(), options_page);
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deep" / "folder"));
    EXPECT_EQ(wizard.install_folder.toStdString(), (dir / "new/deep/folder").string());
    EXPECT_TRUE(entry_names(dir / "new" / "deep" / "folder").empty()) << "no probe file left";

    wizard.back();
    browsed.clear(); // the folder browser cancelled
    wizard.findChild<QAbstractButton*>("browseButton")->click();
    // A cancelled browser leaves the field alone. It still holds the text as typed, repeated
    // slashes included, since the cleaning went into install_folder and not back into the field.
    EXPECT_EQ(field->text().toStdString(), typed);
    browsed = QString::fromStdString(dir.path().string());
    wizard.findChild<QAbstractButton*>("browseButton")->click();
    EXPECT_EQ(field->text(), browsed);
}

TEST_F(Wizard, CancelReportsTheFailureAndEndsAsThePageSays) {
    struct Case {
        int page;
        int exit_code;
    };
    // Cancel gives 1 up to the destination page and 0 from the options page on, the same 0 that a
    // failed installation gives. The failure is reported once in all four cases.
    for (const Case c : {Case{welcome_page, 1}, Case{destination_page, 1}, Case{options_page, 0},
                         Case{ready_page, 0}}) {
        SCOPED_TRACE(c.page);
        failures = 0;
        InstallWizard wizard(parts());
        wizard.show();
        boxes.answer_next({MessageAnswer::yes});
        // The queued yes is needed only by the cases that go beyond the destination page, where
        // the default folder does not exist at first.
        while (wizard.currentId() != c.page) {
            wizard.next();
        }
        wizard.reject();
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(wizard.exit_code(), c.exit_code);
    }
    EXPECT_FALSE(fs::exists(install()));
}

TEST_F(Wizard, TheKeyboardAloneInstallsFromTheWelcomePageToFinish) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys; // one for each page, welcome to finish
    };
    // The keys are indexed by page id. In the "Space" case, page 0 gets Space, pages 1 and 2 get
    // Return, and pages 3 and 4 get Space again.
    const std::vector<Case> cases = {
        {"Return",
         {Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_Return}},
        {"Enter", {Qt::Key_Enter, Qt::Key_Enter, Qt::Key_Enter, Qt::Key_Enter, Qt::Key_Enter}},
        // Space presses the focused button; the folder field and the check box have the focus
        // on their pages, where Space would type or untick.
        {"Space", {Qt::Key_Space, Qt::Key_Return, Qt::Key_Return, Qt::Key_Space, Qt::Key_Space}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so the question about creating it comes up every time
        // and exactly one box is expected.
        const fs::path folder = dir / "keyboard" / c.name / "Pixavo_imgmill";
        InstallerParts keyboard = parts();
        keyboard.default_folder = QString::fromStdString(folder.string());
        InstallWizard wizard(keyboard);
        // The boxes are shared by all cases; without this the count of one below would include
        // those of the cases before.
        boxes.shown.clear();
        boxes.answer_next({MessageAnswer::yes}); // create the folder
        // A failed ASSERT inside the helper would only leave the helper; the wrapper ends the
        // test, since keys sent to an inactive window would prove nothing.
        ASSERT_NO_FATAL_FAILURE(show_active(wizard));
        for (int id = welcome_page; id <= finish_page; ++id) {
            ASSERT_EQ(wizard.currentId(), id);
            expect_keys_go_on(wizard);
            if (id == destination_page) {
                EXPECT_EQ(QApplication::focusWidget(), wizard.findChild<QLineEdit*>("folderField"));
            }
            // On the finish page this key closes the wizard, so it is hidden when the loop ends.
            press(c.keys[static_cast<std::size_t>(id)]);
        }
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        EXPECT_EQ(wizard.exit_code(), 1);
        EXPECT_EQ(failures, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].message.text.toStdString(),
                  folder.string() + " does not exists.\nDo you want to create it?");
        expect_installed_copy(folder);
        EXPECT_TRUE(fs::exists(applications() / "pixavo_imgmill-pixavo_imgmill-setup.desktop"));
    }
}

TEST_F(Wizard, EnterOrSpaceOnTheReadyPageInstalls) {
    struct Case {
        const char* name;
        Qt::Key key;
    };
    for (const Case c : {Case{"Return", Qt::Key_Return}, Case{"Enter", Qt::Key_Enter},
                         Case{"Space", Qt::Key_Space}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / "ready" / c.name;
        InstallWizard wizard(parts());
        // The window is made active before the walk, so the focus is settled on the ready page
        // when the key comes.
        ASSERT_NO_FATAL_FAILURE(show_active(wizard));
        boxes.answer_next({MessageAnswer::yes});
        to_ready_page(wizard, folder);
        expect_keys_go_on(wizard);
        press(c.key);
        ASSERT_EQ(wizard.currentId(), finish_page);
        EXPECT_EQ(failures, 0);
        expect_installed_copy(folder);
    }
}

TEST_F(Wizard, PagesReachedWithBackStillGoOnWithEnter) {
    // The welcome page, from the destination page, and the ready page, from the finish page,
    // where Enter installs again.
    InstallWizard wizard(parts());
    ASSERT_NO_FATAL_FAILURE(show_active(wizard));
    wizard.next();
    wizard.back();
    ASSERT_EQ(wizard.currentId(), welcome_page);
    expect_keys_go_on(wizard);
    press(Qt::Key_Return);
    EXPECT_EQ(wizard.currentId(), destination_page);

    wizard.findChild<QLineEdit*>("folderField")->setText(QString::fromStdString(install()));
    boxes.answer_next({MessageAnswer::yes});
    // The one queued yes serves the destination page, the only page on this way that asks. The
    // last step of the loop installs, so the file damaged next is a freshly copied one.
    while (wizard.currentId() != finish_page) {
        wizard.next();
    }
    write_file(install() / "stopper", "damaged");
    wizard.back();
    ASSERT_EQ(wizard.currentId(), ready_page);
    expect_keys_go_on(wizard);
    press(Qt::Key_Return);
    ASSERT_EQ(wizard.currentId(), finish_page);
    EXPECT_EQ(read_file(install() / "stopper"), read_file(source() / "stopper"));
    EXPECT_EQ(failures, 0);
}

TEST_F(Wizard, OpensInTheMiddleOfTheScreenForTheSizeItIsShownWith) {
    InstallWizard wizard(parts());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    const QRect screen = wizard.screen()->geometry();
    // The position is worked out anew at each call, because the frame's size can change while the
    // window system adds its borders.
    const auto centred = [&] { return centred_position(screen, wizard.frameGeometry().size()); };
    // Whatever the window system still does to the window settles before the comparison.
    static_cast<void>(
        QTest::qWaitFor([&] { return wizard.frameGeometry().topLeft() == centred(); }));
    EXPECT_EQ(wizard.frameGeometry().topLeft(), centred());
}

TEST(InstallerProgram, WithoutADisplaySaysSoAndEndsWithOne) {
    // The environment holds PATH alone, so no variable naming a display reaches the installer,
    // even when the tests themselves run on one.
    ChildProcess installer(fs::path(PIXAVO_DIST_DIR) / "installer", {}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(installer.wait().value_or(-1), 1);
    EXPECT_NE(installer.error_output().find("needs a display"), std::string::npos);
}

TEST(FailureDialogWindow, SaysTheInstallationFailedAndClosesWithOkOrEscape) {
    // A closed dialog cannot show the second way of closing, so each round makes a new one.
    for (const bool escape : {false, true}) {
        FailureDialog dialog(nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Pixavo");
        EXPECT_EQ(dialog.findChild<QLabel*>("failureText")->text(),
                  "The installation of Pixavo_imgmill has failed.\n\nPlease run install again.");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
        auto* ok = dialog.findChild<QPushButton*>("okButton");
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        if (escape) {
            // The key goes to the dialog itself and not to the button, so this does not depend on
            // where the focus is.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            ok->click();
        }
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DefaultFolder, IsInTheHomeFolderOrUnderOptForRoot) {
    const char* home = std::getenv("HOME");
    // The effective user decides. Without HOME the expected path is "/Pixavo_imgmill", directly
    // below the root folder.
    const std::string expected = ::geteuid() == 0
                                     ? "/opt/Pixavo_imgmill"
                                     : std::string(home != nullptr ? home : "") + "/Pixavo_imgmill";
    EXPECT_EQ(default_install_folder().toStdString(), expected);
}

// For example, 12 * 96 / 110 is 10.47 and gives 10, while 32 * 96 / 110 is 27.93 and gives 28.
// That case and 9 at 96 dots (7.85, so 8) would fail if the fraction were cut off.
TEST(FontHeights, AreSizeTimesDotsOver110Rounded) {
    EXPECT_EQ(font_pixel_height(96, 12), 10);
    EXPECT_EQ(font_pixel_height(96, 32), 28);
    EXPECT_EQ(font_pixel_height(96, 9), 8);
    EXPECT_EQ(font_pixel_height(120, 12), 13);
}

} // namespace
} // namespace pixavo::testing
