// The settings window: every setting of the converter on two tab controls, the commands that save
// them and start the converter, and the information commands.
#pragma once

#include "desktop_open.h"
#include "message_box.h"
#include "model/folder_reading.h"
#include "model/save_settings.h"
#include "model/selection_list.h"
#include "model/settings_values.h"
#include "view/input_panels.h"
#include "view/output_panels.h"

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace pixavo {

class FileSelectionDialog;

// Where the window finds its files: the programs' folder (settings file, converter, help, release
// notes) and the private temporary folder (job log, selection file).
struct WindowPlaces {
    std::filesystem::path program_folder;
    std::filesystem::path temp_folder;
};

// Asks the user for a folder; an empty text when the user cancels.
using FolderPicker = std::function<QString(QWidget* owner, const QString& title)>;

// The desktop's folder browser, starting at the desktop.
FolderPicker desktop_folder_picker();

// What the window asks the desktop for; tests give their own.
struct WindowServices {
    MessageBoxes& boxes = desktop_message_boxes();
    UrlOpener opener = desktop_opener();
    FolderPicker pickFolder = desktop_folder_picker();
    // How the file selection dialog reads the source folder.
    FolderReader readFolder = read_folder;
};

class SettingsWindow : public QDialog {
    Q_OBJECT

public:
    // Loads the settings file of `places.program_folder` (an absent file shows the defaults) and
    // opens on the "Paths" and "Misc" tabs. A settings file the user may not trust is said in a
    // message box, and the window shows the defaults and never saves into that file.
    explicit SettingsWindow(WindowPlaces places, WindowServices services = {},
                            QWidget* parent = nullptr);
    // Closes the file selection dialog, which fills this window's selection list.
    ~SettingsWindow() override;

    // The files picked for the next launch; "Select files" empties it.
    SelectionList& selection() { return picked; }
    // The file selection dialog while it is open: a window of its own, without an owner, so that
    // this window stays usable beside it.
    FileSelectionDialog* fileSelection() const;

    // Brings the tab of a panel forward, wherever its tab control holds it.
    void selectInputPanel(InputPanel panel);
    void selectOutputPanel(OutputPanel panel);

    // Checks and writes every setting; false (after saying why) when a check failed.
    bool saveSettings();

signals:
    // "Select files" has emptied the selection list; the file selection dialog opens here.
    void fileSelectionRequested();
    // "Launch" has started the converter with this process identifier.
    void converterStarted(qint64 pid);

protected:
    // Centres the window on its screen when it is first shown.
    void showEvent(QShowEvent* event) override;

private slots:
    void saveAndQuit();
    void launch();
    void selectFiles();
    void openHelp();
    void openReleaseNotes();
    void openLastLog();
    void showAbout();
    void toggleTooltips(bool on);

private:
    void buildWindow();
    QWidget* buildMenuBar();
    QGroupBox* buildInputGroup();
    QGroupBox* buildOutputGroup();
    QLayout* buildTopButtons();
    QLayout* buildBottomButtons();
    void connectBrowseButtons();
    void connectEnablingRules();
    // A click on `box` enables `dependent` while the box is ticked; a tick may put the focus there.
    enum class FocusOnTick { no, yes };
    void enableWhileTicked(QAbstractButton* box, QWidget* dependent, FocusOnTick focus);
    // Ticking either box unticks the other.
    void untickEachOther(QAbstractButton* one, QAbstractButton* other);
    void placeAdjoinBox(int outputTab);
    void showTooltips();
    void browse(QLineEdit* field, const QString& title);
    void disableMoveOptions();

    class SaveFromWindow;

    // Puts the focus in a field of a key's controls, its tabs brought forward.
    void focusField(const settings::Key& key, FieldPart part);
    MessageAnswer showMessage(const Message& message);

    WindowPlaces places;
    WindowServices services;
    std::filesystem::path settingsFile;
    std::string settingsRefusal; // why settingsFile is neither loaded nor saved; empty: it is
    SelectionList picked;
    QPointer<FileSelectionDialog> selectionDialog;
    bool tooltipFlag = false;
    bool moveReproduceFlag = false;
    bool centred = false;

    QTabWidget* inputTabs = nullptr;
    QTabWidget* outputTabs = nullptr;
    InputPanels in;
    OutputPanels out;
    QPushButton* saveButton = nullptr;
    QPushButton* quitButton = nullptr;
    QPushButton* selectFilesButton = nullptr;
    QPushButton* launchButton = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* lastLogButton = nullptr;
    QPushButton* aboutButton = nullptr;
    QAction* tooltipsAction = nullptr;
};

// Shows the window and runs the program's event loop until the window is closed. The window is
// modal to no other window: the file selection dialog, a window of its own, is usable beside it,
// and it beside the dialog.
void run_settings_window(SettingsWindow& window);

} // namespace pixavo
