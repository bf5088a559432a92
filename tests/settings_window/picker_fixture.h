// The file selection dialog opened from a settings window, as the user opens it: the source
// folder typed in, "Recursive search" set, "Select files" pressed.
#pragma once

#include "view/file_selection_dialog.h"
#include "window_fixture.h"

#include <QAction>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeWidget>

#include <ostream>
#include <string>
#include <vector>

// Texts in the checks' messages as they read.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pixavo::testing {

// Writes a file of `size` bytes (sparse when large).
inline void file_of_size(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    { std::ofstream out(file, std::ios::binary); }
    fs::resize_file(file, size);
}

class PickerTest : public WindowTest {
public:
    // Opens the dialog on `folder` and returns it once the reading has ended.
    FileSelectionDialog* pick(const fs::path& folder, bool recursive, bool waitForEnd = true) {
        if (!window) {
            open();
        }
        // An earlier dialog, closed, goes away first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        type(edit("sourceEdit"), QString::fromStdString(folder.string()));
        check("recurseCheck")->setChecked(recursive);
        button("selectFilesButton")->click();
        dialog = window->fileSelection();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr && waitForEnd) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->isReading(); }, 60000));
            QApplication::processEvents();
        }
        return dialog;
    }

    QTreeWidget* list() { return dialog->findChild<QTreeWidget*>("fileList"); }
    QString heading() { return list()->headerItem()->text(0); }

    std::vector<std::string> shown_paths() {
        std::vector<std::string> paths;
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            paths.push_back(list()->topLevelItem(row)->text(0).toStdString());
        }
        return paths;
    }
    std::vector<std::string> shown_sizes() {
        std::vector<std::string> sizes;
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            sizes.push_back(list()->topLevelItem(row)->text(1).toStdString());
        }
        return sizes;
    }
    QTreeWidgetItem* row_of(const fs::path& file) {
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            if (list()->topLevelItem(row)->text(0).toStdString() == file.string()) {
                return list()->topLevelItem(row);
            }
        }
        ADD_FAILURE() << "not listed: " << file;
        return nullptr;
    }
    void trigger(const char* action) {
        auto* found = dialog->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }
    void press(const char* name) {
        auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr) << name;
        found->click();
    }
    // Clicks a column heading, as the user does.
    void click_heading(int column) {
        QHeaderView* header = list()->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }

    FileSelectionDialog* dialog = nullptr;
};

inline QString counts(int files, int selected) {
    return QString("Files: %1    Selected: %2").arg(files).arg(selected);
}

} // namespace pixavo::testing
