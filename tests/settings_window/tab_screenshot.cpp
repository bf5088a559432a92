// Saves a picture of the settings window with one tab of each tab control brought forward, for the
// pictures of the tabs that the window does not show at start:
//   tab_screenshot <install folder> <input tab label> <output tab label> <picture.png>
// A label names the tab as the window shows it, without its mnemonic ("Behaviour", "PDF").
#include "view/settings_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

// Brings forward the tab of `tabs` labelled `label`; false when it has none.
bool bring_forward(QTabWidget* tabs, const QString& label) {
    for (int index = 0; tabs != nullptr && index < tabs->count(); ++index) {
        if (tabs->tabText(index).remove('&') == label) {
            tabs->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs(
            "usage: tab_screenshot <install folder> <input tab> <output tab> <picture.png>\n",
            stderr);
        return 2;
    }
    QApplication application(argc, argv);
    pixavo::SettingsWindow window({argv[1], QDir::tempPath().toStdString()});
    window.show();
    if (!bring_forward(window.findChild<QTabWidget*>("inputTabs"),
                       QString::fromLocal8Bit(argv[2])) ||
        !bring_forward(window.findChild<QTabWidget*>("outputTabs"),
                       QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "tab_screenshot: no tab %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    QTest::qWait(500);
    return window.grab().save(QString::fromLocal8Bit(argv[4])) ? 0 : 1;
}
