// The dialog "Select": what the readings list and in which order, the heading, the ticks,
// sorting, OK and Cancel, the help and the double-click.
#include "name_order.h"
#include "picker_fixture.h"
#include "window_centring.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace pixavo::testing {
namespace {

// The order in which a reading finds the files of `folder`: entries in the order of their names,
// subfolders entered at once when `recursive`.
void finding_order(const fs::path& folder, bool recursive,
                   const std::function<bool(const fs::path&)>& listed,
                   std::vector<std::string>& order) {
    // The empty second argument is the end iterator. This form of the constructor throws when the
    // folder cannot be read, so the function is for folders that exist.
    std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), {});
    // The names are ordered with name_before itself; the test EachFolderIsReadInTheOrderOfItsNames
    // writes its order out by hand and so does not lean on this comparison.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return name_before(a.path().filename().native(), b.path().filename().native());
    });
    for (const auto& entry : entries) {
        // is_directory follows links, so a link to a folder lands in this branch, where it is
        // neither entered nor listed as a file.
        if (entry.is_directory()) {
            // Hidden folders, links and the folder named "out", which make_tree sets as the
            // target, are passed over. The skip goes by name alone, so a test that uses this
            // function must not expect files from another folder called out.
            if (recursive && !entry.is_symlink() && entry.path().filename().string()[0] != '.' &&
                entry.path().filename() != "out") {
                // A subfolder's files take the place of its name among its neighbours: with b.jpg,
                // c/1.jpg and d.jpg the order is b, c/1, d.
                finding_order(entry.path(), true, listed, order);
            }
        } else if (listed(entry.path())) {
            order.push_back(entry.path().string());
        }
    }
}

class FileSelectionTest : public PickerTest {
protected:
    fs::path src() const { return dir / "src"; }

    // A tree with every kind of entry a reading must take or leave.
    void make_tree() {
        // The names test the rule from both sides: c.jpgx and the file inside the folder named.jpg
        // are expected in the list, while d.jpe, photo.jpg.bak, .hidden.jpg and the files in .dot
        // and out are not.
        for (const char* name :
             {"a.JPG", "b.Jpeg", "c.jpgx", "m.jpg", "n.jpeg", "d.jpe", "photo.jpg.bak",
              ".hidden.jpg", "noext", "e.png", "sub/f.jpg", "sub/g.jpeg", "sub/deeper/h.JPG",
              "sub/i.jpg", ".dot/j.jpg", "out/k.jpg", "named.jpg/l.jpg"}) {
            file_of_size(src() / name, 3);
        }
        // Files of 0 bytes have the right ending, yet the expected lists leave them out.
        file_of_size(src() / "zero.jpg", 0);
        file_of_size(src() / "sub" / "zero.jpeg", 0);
        // A link to a folder is not entered: a loop cannot trap the reading.
        fs::create_directory_symlink(src(), src() / "sub" / "loop");
        settings("[FOLDERS]\ntarget=" + (src() / "out").string() + "\n");
    }
};

TEST_F(FileSelectionTest, ReadingsListTheJpegFilesInReverseOrderOfFinding) {
    make_tree();
    // These are sets in effect: their order does not matter, because finding_order decides it from
    // the folder and the lists just say which files count.
    const std::vector<std::string> flat{"a.JPG", "b.Jpeg", "c.jpgx", "m.jpg", "n.jpeg"};
    const std::vector<std::string> nested{"sub/f.jpg", "sub/g.jpeg", "sub/deeper/h.JPG",
                                          "sub/i.jpg", "named.jpg/l.jpg"};
    struct Case {
        bool recursive;
        std::vector<std::string> listed;
    };
    std::vector<std::string> all = flat;
    all.insert(all.end(), nested.begin(), nested.end());
    for (const Case& c : {Case{false, flat}, Case{true, all}}) {
        SCOPED_TRACE(c.recursive ? "recursive" : "flat");
        std::vector<std::string> expected_set;
        for (const auto& name : c.listed) {
            expected_set.push_back((src() / name).string());
        }
        std::vector<std::string> expected;
        finding_order(
            src(), c.recursive,
            [&](const fs::path& file) {
                return std::find(expected_set.begin(), expected_set.end(), file.string()) !=
                       expected_set.end();
            },
            expected);
        // Guards the expectation itself. If finding_order missed a file named above, the dialog
        // would be compared with a list that is too short.
        ASSERT_EQ(expected.size(), expected_set.size());
        std::reverse(expected.begin(), expected.end());

        ASSERT_TRUE(pick(src(), c.recursive));
        EXPECT_EQ(shown_paths(), expected);
        EXPECT_EQ(heading(), counts(int(expected.size()), int(expected.size())));
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            EXPECT_EQ(list()->topLevelItem(row)->checkState(0), Qt::Checked);
            EXPECT_EQ(list()->topLevelItem(row)->text(1), "3");
        }
        EXPECT_EQ(list()->headerItem()->text(1), "Size");
        EXPECT_EQ(dialog->windowTitle(), "Select");
        press("cancelButton");
        QApplication::processEvents();
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FileSelectionTest, EachFolderIsReadInTheOrderOfItsNames) {
    // Made in an order of their own; the file system keeps them in yet another.
    for (const char* name :
         {"p7.jpg", "c/e.jpg", "p3.jpg", "p9.jpg", "p1.jpg", "x.jpg", "p5.jpg", "c/D/2.jpg",
          "B.jpg", "p8.jpg", "X.jpg", "p2.jpg", "c/1.jpg", "p6.jpg", "a.jpg", "p4.jpg"}) {
        file_of_size(src() / name, 3);
    }
    const std::vector<std::string> nine = {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg",
                                           "p6.jpg", "p7.jpg", "p8.jpg", "p9.jpg"};
    // Case is ignored, so B stands between a and p; X and x differ in nothing else, and then the
    // capital comes first.
    std::vector<std::string> flat = {"a.jpg", "B.jpg"};
    flat.insert(flat.end(), nine.begin(), nine.end());
    flat.insert(flat.end(), {"X.jpg", "x.jpg"});
    // The folder c is read where its name falls, between B.jpg and p1.jpg, and inside it 1.jpg,
    // the folder D and e.jpg follow the same rule.
    std::vector<std::string> tree = {"a.jpg", "B.jpg", "c/1.jpg", "c/D/2.jpg", "c/e.jpg"};
    tree.insert(tree.end(), nine.begin(), nine.end());
    tree.insert(tree.end(), {"X.jpg", "x.jpg"});
    for (const auto& [recursive, names] : {std::pair{false, flat}, std::pair{true, tree}}) {
        SCOPED_TRACE(recursive ? "recursive" : "flat");
        std::vector<std::string> expected;
        for (const auto& name : names) {
            expected.push_back((src() / name).string());
        }
        std::reverse(expected.begin(), expected.end()); // the latest found on top
        ASSERT_TRUE(pick(src(), recursive));
        EXPECT_EQ(shown_paths(), expected);
        press("cancelButton");
        QApplication::processEvents();
    }
}

TEST_F(FileSelectionTest, AMissingFolderGivesAnEmptyListAndOkPicksNothing) {
    for (const fs::path& folder : {dir / "missing", fs::path()}) {
        // Drops the window of the last round, so pick has to start with a new one for the empty
        // path too.
        window.reset();
        ASSERT_TRUE(pick(folder, true));
        EXPECT_EQ(list()->topLevelItemCount(), 0);
        EXPECT_EQ(heading(), counts(0, 0));
        // The old pick is set after the dialog has opened, because opening already empties the
        // selection. What is checked is that OK with no rows clears it.
        window->selection().assign({"/old"});
        press("okButton");
        EXPECT_TRUE(window->selection().empty());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FileSelectionTest, EscapeStopsALongReadingAndKeepsWhatWasFound) {
    // Enough files that the reading is still going when the first of them are shown.
    constexpr int folders = 150;
    constexpr int files = 200;
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = src() / ("d" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            // One byte is written because empty files are not listed. The temporary stream closes
            // the file at the end of the statement, so the 150 * 200 = 30000 files do not stay
            // open.
            std::ofstream(folder / ("p" + std::to_string(i) + ".jpg")) << 'x';
        }
    }
    ASSERT_TRUE(pick(src(), true, false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return list()->topLevelItemCount() > 0; }, 60000));
    // Noted before the key press, because Escape ends the reading and the answer would then be
    // false. The check for an incomplete list below depends on it.
    const bool wasReading = dialog->isReading();
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isReading());
    EXPECT_TRUE(dialog->isVisible()) << "Escape stops the reading, not the dialog";
    const auto shown = shown_paths();
    if (wasReading) {
        EXPECT_LT(shown.size(), std::size_t(folders * files));
    }
    // What is listed is the beginning of the whole reading, latest found on top.
    std::vector<std::string> order;
    finding_order(
        src(), true, [](const fs::path&) { return true; }, order);
    // finding_order gives the complete order, and its first shown.size() entries are what a
    // stopped reading must have found. With 500 rows shown, these are the first 500, turned round
    // to put the latest on top.
    std::vector<std::string> found(order.begin(), order.begin() + shown.size());
    std::reverse(found.begin(), found.end());
    EXPECT_EQ(shown, found);
    EXPECT_EQ(heading(), counts(int(shown.size()), int(shown.size())));

    // Once nothing is read, Escape is Cancel.
    window->selection().assign({"/old"});
    const QPointer<FileSelectionDialog> closing(dialog);
    QTest::keyClick(list(), Qt::Key_Escape);
    QApplication::processEvents();
    // The dialog goes through a deferred delete, which processEvents alone does not carry out
    // here, so the event is sent by hand. The QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->selection().empty());
    EXPECT_TRUE(closing.isNull());
}

TEST_F(FileSelectionTest, TicksKeepTheHeadingTrue) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        file_of_size(src() / name, 5);
    }
    ASSERT_TRUE(pick(src(), false));
    EXPECT_EQ(heading(), counts(3, 3));
    row_of(src() / "b.jpg")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(heading(), counts(3, 2)) << "a single tick counts at once";
    trigger("untickAllAction");
    EXPECT_EQ(heading(), counts(3, 0));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list()->topLevelItem(row)->checkState(0), Qt::Unchecked);
    }
    row_of(src() / "c.jpg")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(heading(), counts(3, 1));
    trigger("tickAllAction");
    EXPECT_EQ(heading(), counts(3, 3));
    row_of(src() / "a.jpg")->setCheckState(0, Qt::Unchecked);
    QTest::keyClick(list(), Qt::Key_Return); // Enter is OK
    EXPECT_EQ(window->selection().size(), 2u);
    EXPECT_FALSE(dialog->isVisible());

    ASSERT_TRUE(pick(src(), false));
    trigger("untickAllAction");
    press("okButton");
    EXPECT_TRUE(window->selection().empty()) << "nothing ticked picks nothing";
}

// A name with a line break cannot go into the list handed to the converter: its row is shown,
// unticked, cannot be ticked by the user or by "tick all", and says why.
TEST_F(FileSelectionTest, ANameTheSelectionCannotHoldIsShownButCannotBeTicked) {
    for (const char* name : {"a.jpg", "line\nbreak.jpg", "carriage\rreturn.jpg", "c.jpg"}) {
        file_of_size(src() / name, 5);
    }
    ASSERT_TRUE(pick(src(), false));
    ASSERT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_EQ(heading(), counts(4, 2));
    for (const char* name : {"line\nbreak.jpg", "carriage\rreturn.jpg"}) {
        QTreeWidgetItem* row = row_of(src() / name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->checkState(0), Qt::Unchecked) << name;
        EXPECT_FALSE(row->flags() & Qt::ItemIsUserCheckable) << name;
        EXPECT_TRUE(row->toolTip(0).contains("line break")) << row->toolTip(0).toStdString();

        // The user's Space on the row ticks nothing.
        list()->setCurrentItem(row);
        // Space toggles the box of the current row in a list, so the row is made current first;
        // the missing flag ItemIsUserCheckable is what stops it.
        QTest::keyClick(list(), Qt::Key_Space);
        EXPECT_EQ(row->checkState(0), Qt::Unchecked) << name;
    }
    trigger("untickAllAction");
    EXPECT_EQ(heading(), counts(4, 0));
    trigger("tickAllAction");
    EXPECT_EQ(heading(), counts(4, 2));
    EXPECT_EQ(row_of(src() / "line\nbreak.jpg")->checkState(0), Qt::Unchecked);

    press("okButton");
    // No column was clicked, so the rows are still in reverse order of finding: c before a.
    EXPECT_EQ(window->selection().paths(),
              (std::vector<std::string>{(src() / "c.jpg").string(), (src() / "a.jpg").string()}));
}

// The dialog is a window of its own: the settings window, run as the program runs it, stays usable
// while the dialog is open, and a second "Select files" replaces the dialog.
TEST_F(FileSelectionTest, TheDialogHasNoOwnerAndTheSettingsWindowStaysUsable) {
    file_of_size(src() / "a.jpg", 5);
    open();
    QPointer<FileSelectionDialog> first;
    bool ranInside = false;
    // The timer fires once run_settings_window has started the event loop, so these steps run
    // inside that call. They use local variables by reference, which stay alive because the call
    // is made from the same function.
    QTimer::singleShot(0, [&] {
        ranInside = true;
        type(edit("sourceEdit"), QString::fromStdString(src().string()));
        button("selectFilesButton")->click();
        first = window->fileSelection();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(first.data()));
        EXPECT_EQ(first->parentWidget(), nullptr) << "no owner";
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing is blocked";

        // The user goes on in the settings window.
        QCheckBox* recurse = check("recurseCheck");
        const bool before = recurse->isChecked();
        click(recurse);
        EXPECT_NE(recurse->isChecked(), before);

        button("selectFilesButton")->click();
        // The replaced dialog is deleted with a deferred delete; sending it now lets the next line
        // see that it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull()) << "the earlier dialog gave way";
        EXPECT_NE(window->fileSelection(), nullptr);
        button("quitButton")->click();
    });
    run_settings_window(*window);
    EXPECT_TRUE(ranInside);
    EXPECT_FALSE(window->isVisible());
    QPointer<FileSelectionDialog> last(window->fileSelection());
    // The dialog has no parent widget, so Qt's ownership does not remove it; the window has to do
    // it.
    window.reset();
    EXPECT_TRUE(last.isNull()) << "the dialog ends with the window";
}

// The dialog opens in the middle of the screen for the size it is shown with, once its menu bar,
// toolbar and list have settled.
TEST_F(FileSelectionTest, OpensInTheMiddleOfTheScreen) {
    file_of_size(src() / "a.jpg", 5);
    open();
    show();
    ASSERT_TRUE(pick(src(), false));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QRect screen = dialog->screen()->geometry();
    // The frame is read anew on each call, as its size can change while the dialog settles; a
    // position worked out once would belong to an earlier size.
    const auto centred = [&] {
        return dialog->frameGeometry().topLeft() ==
               centred_position(screen, dialog->frameGeometry().size());
    };
    (void)QTest::qWaitFor(centred); // the check below says what was reached
    EXPECT_EQ(dialog->frameGeometry().topLeft(),
              centred_position(screen, dialog->frameGeometry().size()))
        << "frame " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
}

TEST_F(FileSelectionTest, SortingThenOkPicksTheTickedRowsInDisplayOrder) {
    // Sizes compare as numbers, also beyond 32 bits; paths without regard to case.
    const std::uintmax_t huge = (std::uintmax_t(5) << 30) + 7;
    file_of_size(src() / "b.jpg", 30);
    file_of_size(src() / "A.jpg", 200);
    file_of_size(src() / "c.JPG", 9);
    file_of_size(src() / "Big.jpeg", huge);
    ASSERT_TRUE(pick(src(), false));
    // The size is 5368709127, above 4294967296. Cut to 32 bits it would be 1073741831, which still
    // sorts last among these files, so the sorting below could not show the loss and the text is
    // checked.
    EXPECT_EQ(row_of(src() / "Big.jpeg")->text(1).toStdString(), std::to_string(huge))
        << "a file over 4 GiB shows its whole size";

    click_heading(1);
    const std::vector<std::string> bySize{(src() / "c.JPG").string(), (src() / "b.jpg").string(),
                                          (src() / "A.jpg").string(),
                                          (src() / "Big.jpeg").string()};
    EXPECT_EQ(shown_paths(), bySize);
    EXPECT_EQ(shown_sizes(), (std::vector<std::string>{"9", "30", "200", std::to_string(huge)}));
    click_heading(1);
    EXPECT_EQ(shown_paths(), bySize) << "a second click sorts ascending again";

    click_heading(0);
    // Without regard to case, b.jpg comes before Big.jpeg because the full stop sorts before i. A
    // comparison of bytes would put Big.jpeg ahead of b.jpg.
    const std::vector<std::string> byName{(src() / "A.jpg").string(), (src() / "b.jpg").string(),
                                          (src() / "Big.jpeg").string(),
                                          (src() / "c.JPG").string()};
    EXPECT_EQ(shown_paths(), byName);
    click_heading(0);
    EXPECT_EQ(shown_paths(), byName);

    // Back to the order by size, since the order by name would pick A before c: the expected c, A,
    // Big shows that OK follows the rows as displayed.
    click_heading(1);
    row_of(src() / "b.jpg")->setCheckState(0, Qt::Unchecked);
    press("okButton");
    EXPECT_EQ(window->selection().paths(),
              (std::vector<std::string>{bySize[0], bySize[2], bySize[3]}));

    // "Select files" again and Cancel (its button, the menu, the close box): the earlier pick is
    // gone.
    const std::vector<std::function<void()>> cancels{[this] { press("cancelButton"); },
                                                     [this] { trigger("closeAction"); },
                                                     [this] { dialog->close(); }};
    // The functions capture `this` and not a dialog, so each acts on the dialog that the latest
    // pick opened.
    for (const auto& cancel : cancels) {
        window->selection().assign({bySize[0]});
        ASSERT_TRUE(pick(src(), false));
        EXPECT_TRUE(window->selection().empty()) << "emptied when the dialog opens";
        press("okButton");
        ASSERT_TRUE(pick(src(), false));
        cancel();
        EXPECT_TRUE(window->selection().empty());
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(FileSelectionTest, DoubleClickOpensTheFileAndHelpOpensContext100) {
    file_of_size(src() / "a.jpg", 5);
    file_of_size(src() / "b.jpg", 5);
    ASSERT_TRUE(pick(src(), false));
    QTreeWidgetItem* b = row_of(src() / "b.jpg");
    list()->setCurrentItem(b);
    const QRect cell = list()->visualItemRect(b);
    // The view accepts a double-click on the item it last saw pressed, so a press and a release go
    // first. The cell is in viewport coordinates, so the events go to the viewport and not to the
    // list itself.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(),
              QUrl::fromLocalFile(QString::fromStdString((src() / "b.jpg").string())));

    opened.clear();
    press("helpButton");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), (install() / "Pixavoe_imgmill.html").string());
    EXPECT_EQ(opened[0].fragment(), "context-100") << "the help file's anchor for context 100";
    // The opened address points into the install folder of the test, while the anchor is looked
    // for in the help file found two levels up from the sample picture, in the folder data.
    const fs::path shipped =
        fs::path(PIXAVO_SAMPLE_JPEG).parent_path().parent_path() / "data" / "Pixavoe_imgmill.html";
    EXPECT_NE(read_file(shipped).find("id=\"" + opened[0].fragment().toStdString() + "\""),
              std::string::npos)
        << "the anchor is in the help file";

    // Grid lines are on from the opening; the button shows it and switches them off and on.
    auto* grid = dialog->findChild<QAction*>("gridAction");
    // The property of the list and the state of the button are checked in pairs, because one could
    // change without the other.
    EXPECT_TRUE(list()->property("gridLines").toBool());
    EXPECT_TRUE(grid->isChecked());
    trigger("gridAction");
    EXPECT_FALSE(list()->property("gridLines").toBool());
    EXPECT_FALSE(grid->isChecked());
    trigger("gridAction");
    EXPECT_TRUE(list()->property("gridLines").toBool());
    EXPECT_TRUE(grid->isChecked()) << "stays pressed";
}

} // namespace
} // namespace pixavo::testing
