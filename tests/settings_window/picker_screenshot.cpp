// Saves a picture of the file selection dialog, opened as the user opens it from a settings
// window on `folder` with "Recursive search" ticked, grid lines on and one row unticked:
//   picker_screenshot <install folder> <folder> <picture.png>
#include "view/file_selection_dialog.h"
#include "view/settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: picker_screenshot <install folder> <folder> <picture.png>\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    pixavo::SettingsWindow window({argv[1], QDir::tempPath().toStdString()});
    window.show();
    window.findChild<QLineEdit*>("sourceEdit")->setText(QString::fromLocal8Bit(argv[2]));
    window.findChild<QCheckBox*>("recurseCheck")->setChecked(true);
    window.findChild<QPushButton*>("selectFilesButton")->click();
    auto* dialog = window.fileSelection();
    if (dialog == nullptr || !QTest::qWaitFor([dialog] { return !dialog->isReading(); }, 60000)) {
        return 1;
    }
    auto* list = dialog->findChild<QTreeWidget*>("fileList");
    if (list->topLevelItemCount() > 1) {
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        list->setCurrentItem(list->topLevelItem(0));
    }
    QTest::qWait(500);
    return dialog->grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
