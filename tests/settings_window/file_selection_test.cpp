// The dialog "Select": what the readings list and in which order, the heading, the ticks,
// sorting, OK and Cancel, the help and the double-click.
#include "name_order.h"
#include "picker_fixture.h"
#include "window_centring.h"

#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>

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

// A reading the test drives. It reports the files of its first step at once, then those of each
// next step when the test lets it go on, and returns after the last step. Stopped while it waits,
// it still reports `late` before it returns, as a reader that sees the stop only after a while
// does.
class ScriptedReading {
public:
    ScriptedReading(std::vector<std::vector<FoundFile>> steps, std::vector<FoundFile> late = {})
        : steps(std::move(steps)), late(std::move(late)) {}

    FolderReader reader() {
        return [this](const FolderReading& reading, std::stop_token stop,
                      const std::function<void(FoundFile)>& found) { read(reading, stop, found); };
    }

    // Waits until the reader has reported `count` steps.
    bool reported(std::size_t count) {
        return wait_until([&] { return stepsReported >= count; });
    }
    // Lets the reader report its next step.
    void goOn() {
        const std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    bool returned() {
        const std::lock_guard lock(mutex);
        return readerReturned;
    }
    bool waitReturned() {
        return wait_until([&] { return readerReturned; });
    }
    FolderReading given() {
        const std::lock_guard lock(mutex);
        return reading;
    }

private:
    void read(const FolderReading& asked, std::stop_token stop,
              const std::function<void(FoundFile)>& found) {
        {
            const std::lock_guard lock(mutex);
            reading = asked;
        }
        for (std::size_t step = 0; step < steps.size(); ++step) {
            for (const FoundFile& file : steps[step]) {
                found(file);
            }
            std::unique_lock lock(mutex);
            stepsReported = step + 1;
            changed.notify_all();
            if (step + 1 == steps.size()) {
                break;
            }
            if (!changed.wait(lock, stop, [&] { return released > step; })) {
                lock.unlock();
                for (const FoundFile& file : late) {
                    found(file);
                }
                break;
            }
        }
        const std::lock_guard lock(mutex);
        readerReturned = true;
        changed.notify_all();
    }

    template <class Condition> bool wait_until(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), condition); // a safety limit only
    }

    const std::vector<std::vector<FoundFile>> steps;
    const std::vector<FoundFile> late;
    std::mutex mutex;
    std::condition_variable_any changed;
    FolderReading reading;
    std::size_t stepsReported = 0;
    std::size_t released = 0;
    bool readerReturned = false;
};

// `count` files as a reader finds them, named after `folder`, `prefix` and their number.
std::vector<FoundFile> numbered_files(const fs::path& folder, const std::string& prefix,
                                      int count) {
    std::vector<FoundFile> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(
            {(folder / (prefix + std::to_string(i) + ".jpg")).string(), std::uint64_t(1000 + i)});
    }
    return files;
}

// The rows a list shows for `files` found in this order: the latest found on top.
std::vector<std::string> rows_for(std::vector<FoundFile> files) {
    std::vector<std::string> rows;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        rows.push_back(file->path + " " + std::to_string(file->size));
    }
    return rows;
}

class FileSelectionTest : public PickerTest {
protected:
    void TearDown() override {
        PickerTest::TearDown();
        // Dialogs closed but not deleted yet end now, and their readings with them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A new reading the test drives, for the next dialog opened.
    ScriptedReading& script(std::vector<std::vector<FoundFile>> steps,
                            std::vector<FoundFile> late = {}) {
        ScriptedReading& reading = readings.emplace_back(std::move(steps), std::move(late));
        readFolder = reading.reader();
        window.reset();
        return reading;
    }

    // Every row as "path size", in display order.
    std::vector<std::string> shown_rows() {
        std::vector<std::string> rows;
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            rows.push_back(
                (list()->topLevelItem(row)->text(0) + " " + list()->topLevelItem(row)->text(1))
                    .toStdString());
        }
        return rows;
    }

    // Escape once the reading has ended is Cancel: the selection list is emptied and the dialog
    // closes.
    void expect_escape_cancels() {
        window->selection().assign({"/old"});
        const QPointer<FileSelectionDialog> closing(dialog);
        QTest::keyClick(list(), Qt::Key_Escape);
        EXPECT_TRUE(window->selection().empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closing.isNull());
        dialog = nullptr;
    }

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

    // Each lives until the dialogs reading it have gone.
    std::list<ScriptedReading> readings;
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

// Escape while the folder is being read ends the reading at once and keeps the rows listed at that
// moment: those the reader found but the dialog had not listed yet, and those it reports after the
// stop, are left out. The dialog stays open; a second Escape is Cancel.
TEST_F(FileSelectionTest, EscapeStopsTheReadingAtOnceAndKeepsTheRowsListed) {
    struct Case {
        const char* name;
        int found;      // reported at once, then the reader waits
        bool allListed; // Escape comes once every file found is listed, or after the first rows
    };
    for (const Case& c : {Case{"every file found is listed", 40, true},
                          Case{"far more found than listed", 20000, false}}) {
        SCOPED_TRACE(c.name);
        const auto found = numbered_files(src(), "p", c.found);
        ScriptedReading& reading = script({found, {}}, numbered_files(src(), "late", 5));
        ASSERT_TRUE(pick(src(), true, false));
        QSignalSpy ended(dialog, &FileSelectionDialog::readingFinished);
        // The reader has found them all before the dialog lists any.
        ASSERT_TRUE(reading.reported(1));
        if (c.allListed) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return list()->topLevelItemCount() == c.found; }, 60000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return list()->topLevelItemCount() > 0; }, 60000));
            EXPECT_LT(list()->topLevelItemCount(), c.found) << "listed a few at a time";
        }
        EXPECT_EQ(reading.given().folder, src().string());
        EXPECT_TRUE(reading.given().recursive);
        ASSERT_FALSE(reading.returned()) << "the reader waits for more";
        ASSERT_TRUE(dialog->isReading());
        EXPECT_EQ(ended.count(), 0);
        const int listed = list()->topLevelItemCount();

        QTest::keyClick(list(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isReading()) << "stopped at once";
        EXPECT_EQ(ended.count(), 1);
        EXPECT_TRUE(dialog->isVisible()) << "Escape stops the reading, not the dialog";
        const std::vector<FoundFile> kept(found.begin(), found.begin() + listed);
        EXPECT_EQ(shown_rows(), rows_for(kept));
        EXPECT_EQ(heading(), counts(listed, listed));

        // The reader sees the stop and reports its late files; nothing is added any more.
        ASSERT_TRUE(reading.waitReturned());
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(shown_rows(), rows_for(kept));
        EXPECT_EQ(heading(), counts(listed, listed));
        EXPECT_EQ(ended.count(), 1) << "the reading ended once";
        EXPECT_FALSE(dialog->isReading());

        expect_escape_cancels();
    }
}

// The reading goes on while the reader finds files, however long it pauses, and ends once it has
// returned and every file it found is listed.
TEST_F(FileSelectionTest, TheReadingLastsUntilEveryFileFoundIsListed) {
    const auto first = numbered_files(src(), "a", 3);
    const auto second = numbered_files(src(), "b", 600); // more than one turn of listing
    ScriptedReading& reading = script({first, second});
    ASSERT_TRUE(pick(src(), false, false));
    QSignalSpy ended(dialog, &FileSelectionDialog::readingFinished);
    bool readingAtTheEnd = true;
    int listedAtTheEnd = -1;
    QString headingAtTheEnd;
    QObject::connect(dialog, &FileSelectionDialog::readingFinished, dialog, [&] {
        readingAtTheEnd = dialog->isReading();
        listedAtTheEnd = list()->topLevelItemCount();
        headingAtTheEnd = heading();
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->topLevelItemCount() == 3; }, 60000));
    EXPECT_FALSE(reading.given().recursive);
    EXPECT_EQ(shown_rows(), rows_for(first));
    EXPECT_EQ(heading(), counts(3, 3));
    EXPECT_TRUE(dialog->isReading()) << "the reader has not returned";
    EXPECT_EQ(ended.count(), 0);

    reading.goOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isReading(); }, 60000));
    EXPECT_TRUE(reading.returned());
    std::vector<FoundFile> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(readingAtTheEnd);
    EXPECT_EQ(listedAtTheEnd, int(all.size())) << "every row listed when the reading ends";
    EXPECT_EQ(headingAtTheEnd, counts(int(all.size()), int(all.size())));
    EXPECT_EQ(shown_rows(), rows_for(all));
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);

    expect_escape_cancels();
}

// The real reading of a larger tree, many turns of listing long: it ends by itself with every
// file listed, the latest found on top.
TEST_F(FileSelectionTest, AReadingOfManyFilesEndsWithEveryFileListed) {
    constexpr int folders = 12;
    constexpr int files = 150;
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = src() / ("d" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            std::ofstream(folder / ("p" + std::to_string(i) + ".jpg")) << 'x';
        }
    }
    ASSERT_TRUE(pick(src(), true));
    EXPECT_FALSE(dialog->isReading());
    std::vector<std::string> order;
    finding_order(
        src(), true, [](const fs::path&) { return true; }, order);
    ASSERT_EQ(order.size(), std::size_t(folders * files));
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(shown_paths(), order);
    EXPECT_EQ(heading(), counts(folders * files, folders * files));
    expect_escape_cancels();
}

// read_folder itself ends as soon as it is asked to stop.
TEST_F(FileSelectionTest, TheFolderReadingEndsWhenStopped) {
    for (int i = 0; i < 30; ++i) {
        file_of_size(src() / ("sub" + std::to_string(i % 3)) / ("p" + std::to_string(i) + ".jpg"),
                     3);
    }
    std::vector<std::string> order;
    finding_order(
        src(), true, [](const fs::path&) { return true; }, order);
    std::stop_source stop;
    std::vector<std::string> found;
    read_folder({src().string(), true, {}}, stop.get_token(), [&](FoundFile file) {
        found.push_back(file.path);
        if (found.size() == 10) {
            stop.request_stop();
        }
    });
    EXPECT_EQ(found, std::vector<std::string>(order.begin(), order.begin() + 10));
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

// Everything the toolbar and the headings do can be done from the keyboard, with the list in the
// focus: Ctrl+A ticks every row and Ctrl+Shift+A none, Ctrl+1 and Ctrl+2 sort by the first and the
// second column, Space ticks the current row; the keys show in the toolbar's tips and the
// headings'.
TEST_F(FileSelectionTest, TickingAndSortingWorkFromTheKeyboard) {
    file_of_size(src() / "a.jpg", 30);
    file_of_size(src() / "b.jpg", 10);
    file_of_size(src() / "c.jpg", 20);
    ASSERT_TRUE(pick(src(), false));
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    list()->setFocus();
    const std::string a = (src() / "a.jpg").string();
    const std::string b = (src() / "b.jpg").string();
    const std::string c = (src() / "c.jpg").string();
    ASSERT_EQ(shown_paths(), (std::vector<std::string>{c, b, a})) << "as found, newest on top";

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString heading;
        std::vector<std::string> order;
    } keys[] = {
        {"untick all", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, counts(3, 0), {c, b, a}},
        {"tick all", Qt::Key_A, Qt::ControlModifier, counts(3, 3), {c, b, a}},
        {"sort by size", Qt::Key_2, Qt::ControlModifier, counts(3, 3), {b, c, a}},
        {"untick all again",
         Qt::Key_A,
         Qt::ControlModifier | Qt::ShiftModifier,
         counts(3, 0),
         {b, c, a}},
        {"sort by name", Qt::Key_1, Qt::ControlModifier, counts(3, 0), {a, b, c}},
        {"sort by name again", Qt::Key_1, Qt::ControlModifier, counts(3, 0), {a, b, c}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(list(), k.key, k.modifiers);
        EXPECT_EQ(heading(), k.heading);
        EXPECT_EQ(shown_paths(), k.order);
        const Qt::CheckState expected = k.heading == counts(3, 3) ? Qt::Checked : Qt::Unchecked;
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            EXPECT_EQ(list()->topLevelItem(row)->checkState(0), expected) << row;
        }
    }

    // One row ticked by the keyboard, then OK with Enter: that row is the pick.
    QTest::keyClick(list(), Qt::Key_Home);
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(heading(), counts(3, 1));
    EXPECT_EQ(row_of(src() / "b.jpg")->checkState(0), Qt::Checked);

    auto* tick = dialog->findChild<QAction*>("tickAllAction");
    auto* untick = dialog->findChild<QAction*>("untickAllAction");
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(untick, nullptr);
    EXPECT_EQ(tick->toolTip(), "Tick all (Ctrl+A)");
    EXPECT_EQ(untick->toolTip(), "Untick all (Ctrl+Shift+A)");
    EXPECT_TRUE(list()->headerItem()->toolTip(0).contains("Ctrl+1"));
    EXPECT_TRUE(list()->headerItem()->toolTip(1).contains("Ctrl+2"));

    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(window->selection().paths(), std::vector<std::string>{b});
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
