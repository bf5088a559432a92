// A settings window in a test: an install folder of its own (settings file beside the programs),
// a private temporary folder, and the user played by the test at the message boxes, the desktop
// and the folder browser.
#pragma once

#include "scripted_message_boxes.h"
#include "temp_dir.h"
#include "view/settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace pixavo::testing {

namespace fs = std::filesystem;

// Every key of an INI file as "SECTION/key" with its value, read line by line.
inline std::map<std::string, std::string> ini_entries(const fs::path& file) {
    std::map<std::string, std::string> entries;
    std::ifstream in(file);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            entries[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return entries;
}

inline std::set<std::string> ini_keys(const fs::path& file) {
    std::set<std::string> keys;
    for (const auto& [key, value] : ini_entries(file)) {
        keys.insert(key);
    }
    return keys;
}

class WindowTest : public ::testing::Test {
public: // the tables of cases reach the helpers too
    void SetUp() override {
        fs::create_directories(install());
        fs::create_directories(temp());
    }
    void TearDown() override { window.reset(); }

    fs::path install() const { return dir / "install"; }
    // The private temporary folder that TMPDIR=<dir>/tmp gives.
    fs::path temp() const {
        return dir / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    }
    fs::path ini() const { return install() / "Pixavo_imgmill.ini"; }
    std::string temp_shown() const { return temp().string() + "/"; }

    void settings(const std::string& text) { write_file(ini(), text); }

    // Builds the window from the settings file as it is now, its file selection dialog reading
    // with `readFolder`. Without an opener of its own the test plays the desktop: it notes each
    // URL and answers `openerSucceeds` later, as the desktop does.
    SettingsWindow& open(UrlOpener opener = {}) {
        if (!opener) {
            opener = [this](const QUrl& url, QObject& context, OpenOutcome outcome) {
                opened.push_back(url);
                QTimer::singleShot(
                    0, &context,
                    [outcome = std::move(outcome), ok = openerSucceeds] { outcome(ok); });
            };
        }
        WindowServices services{boxes, std::move(opener),
                                [this](QWidget*, const QString& title) {
                                    browserTitles.push_back(title);
                                    return pickedFolder;
                                },
                                readFolder};
        window = std::make_unique<SettingsWindow>(
            WindowPlaces{install(), placesTemp.value_or(temp())}, services);
        return *window;
    }

    // Shows the window and makes it the active one, so that focus changes can be seen.
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <class T> T* find(const char* name) {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    QCheckBox* check(const char* name) { return find<QCheckBox>(name); }
    QRadioButton* radio(const char* name) { return find<QRadioButton>(name); }
    QComboBox* combo(const char* name) { return find<QComboBox>(name); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    QTabWidget* inputTabs() { return find<QTabWidget>("inputTabs"); }
    QTabWidget* outputTabs() { return find<QTabWidget>("outputTabs"); }

    // Picks an entry of a list as the user does: with the arrow keys from its neighbour.
    void choose(QComboBox* list, int index) {
        if (index > 0) {
            list->setCurrentIndex(index - 1);
            QTest::keyClick(list, Qt::Key_Down);
        } else {
            list->setCurrentIndex(1);
            QTest::keyClick(list, Qt::Key_Up);
        }
        ASSERT_EQ(list->currentIndex(), index);
    }

    // Clicks a check box or radio button on its box, as the user does.
    void click(QAbstractButton* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // Types into a field, replacing its text.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    TempDir dir;
    ScriptedMessageBoxes boxes;
    std::vector<QUrl> opened;
    bool openerSucceeds = true;
    std::vector<QString> browserTitles;
    QString pickedFolder;
    // How the file selection dialog reads the source folder; a test may drive a reading itself.
    FolderReader readFolder = read_folder;
    std::unique_ptr<SettingsWindow> window;
    // The private temporary folder the window is given, when not temp().
    std::optional<fs::path> placesTemp;
};

} // namespace pixavo::testing
