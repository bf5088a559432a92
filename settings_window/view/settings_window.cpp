/*
 * Builds the settings dialog, fills it from the settings file, saves it and starts the converter.
 * The constructor first makes the controls, then loads and shows the values, and only then
 * connects the rules by which controls act on each other. Edits stay in the controls until a save
 * reads them all and passes them to save_settings, which reaches the window through
 * SaveFromWindow. Launching saves first, then hands over the picked files and starts the
 * converter. Folder choice, message boxes and the opening of files go through the services given
 * to the constructor.
 */
#include "view/settings_window.h"

#include "locations.h"
#include "model/settings_loader.h"
#include "model/window_tabs.h"
#include "profile.h"
#include "skipped_folders.h"
#include "view/control_in_view.h"
#include "view/converter_launch.h"
#include "view/file_selection_dialog.h"
#include "view/information.h"
#include "view/panel_building.h"
#include "view/panel_values.h"
#include "view/save_messages.h"
#include "view/window_icons.h"
#include "window_centring.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pixavo {

namespace {

// A tab control whose tab bar may scroll when the window is made smaller than its contents ask
// for, but which asks for room for every tab label: a tab control that scrolls its bar asks for
// a narrow bar only.
class WideTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    // Takes the wider of the usual hint and the tab bar's own hint plus the frame on both sides.
    // With a usual width of 400, a bar of 520 and a frame of 2, the result is 524; the height is
    // left alone.
    QSize sizeHint() const override {
        const QSize own = QTabWidget::sizeHint();
        const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        return {std::max(own.width(), tabBar()->sizeHint().width() + frame), own.height()};
    }
};

} // namespace

// The returned function gives an empty string when the user cancels, which browse() takes as "keep
// the field as it is".
FolderPicker desktop_folder_picker() {
    return [](QWidget* owner, const QString& title) {
        return QFileDialog::getExistingDirectory(
            owner, title, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
            QFileDialog::ShowDirsOnly);
    };
}

// The parameters have the same names as the members and are moved from in the initialiser list.
// Inside the body a plain "places" is therefore the emptied parameter, which is why the member is
// reached through this->.
SettingsWindow::SettingsWindow(WindowPlaces places, WindowServices services, QWidget* parent)
    : QDialog(parent), places(std::move(places)), services(std::move(services)) {
    setObjectName("settingsWindow");
    setWindowTitle("Pixavo_imgmill Monitor");
    setWindowIcon(window_icon());
    // Has to come first: the rest of the constructor fills, selects and connects controls that
    // exist only after this call, and the refusal message below uses this window as its owner.
    buildWindow();

    // A settings file that cannot be read is said and then treated as an absent one; so is one
    // that the user may not trust, which is not even read.
    const SettingsFiles files = settings_files(this->places.program_folder);
    settingsFile = files.file;
    settingsRefusal = files.refusal;
    IniDocument document;
    if (!settingsRefusal.empty()) {
        // The window still opens, with the document left empty. The refusal text is kept in
        // settingsRefusal, and saveSettings turns down every save while it is there.
        showMessage(save_message::refused(settingsRefusal));
    } else if (const auto loaded = load_profile_checked(settingsFile)) {
        document = *loaded;
    } else {
        std::fprintf(stderr, "imgmill_gui: the settings file %s\n", loaded.error().message.c_str());
    }
    const SettingsValues values =
        load_window_settings(document, shown_folder(this->places.temp_folder));
    tooltipFlag = values[settings::tooltips].ticked;
    // Ticking the action emits toggled, which is already connected to toggleTooltips; that writes
    // the same value back into tooltipFlag, so nothing changes.
    tooltipsAction->setChecked(tooltipFlag);
    if (tooltipFlag) {
        showTooltips();
    }
    // Runs before connectEnablingRules, and those rules answer only to clicks, so the enabled
    // state of the dependent controls at opening has to come from this call.
    show_values(values, in, out);
    // The enabling rules need the loaded tick as a starting value, since the flag is later updated
    // only by clicks on the box.
    moveReproduceFlag = values[settings::reproduce_path_in_move].ticked;
    selectOutputPanel(OutputPanel::misc);
    selectInputPanel(InputPanel::paths);

    connectBrowseButtons();
    connectEnablingRules();
    // Connected after the first panels are selected, so that selection does not run
    // placeAdjoinBox; the box stays where the panels were built until the tab changes.
    connect(outputTabs, &QTabWidget::currentChanged, this, &SettingsWindow::placeAdjoinBox);
    // activated comes only from a choice made by the user, not from setting the index in code, so
    // showing loaded values would not switch tabs. A format for which no panel is returned leaves
    // the current tab in front.
    connect(in.format, &QComboBox::activated, this, [this](int format) {
        if (const auto panel = output_panel_of_format(format)) {
            selectOutputPanel(*panel);
        }
    });
}

// The dialog is created without this window as its parent, so Qt does not delete it along with the
// window. If it has already closed and deleted itself the pointer is null, and deleting null does
// nothing.
SettingsWindow::~SettingsWindow() {
    delete selectionDialog.data();
}

FileSelectionDialog* SettingsWindow::fileSelection() const {
    return selectionDialog.data();
}

// Returns once the dialog is finished, whether accepted or rejected. QDialog::exec would make the
// window modal and so block the separate file selection dialog; a plain show with a local event
// loop does not.
void run_settings_window(SettingsWindow& window) {
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
}

// Besides laying out the window, the calls below set members that the constructor uses straight
// afterwards: the tooltips action, the two tab controls, the buttons and the control sets in and
// out.
void SettingsWindow::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    // Set as the layout's menu bar rather than added as a row, it runs along the top edge outside
    // the layout's margins.
    layout->setMenuBar(buildMenuBar());

    auto* separator = new QFrame(this);
    separator->setObjectName("menuSeparator");
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto* grid = new QGridLayout;
    grid->addWidget(buildInputGroup(), 0, 0);
    grid->addLayout(buildTopButtons(), 0, 1);
    grid->addWidget(buildOutputGroup(), 1, 0);
    grid->addLayout(buildBottomButtons(), 1, 1);
    layout->addLayout(grid);
}

QWidget* SettingsWindow::buildMenuBar() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName("menuBar");

    QMenu* pixavo = bar->addMenu("&Pixavo");
    pixavo->setObjectName("pixavoMenu");
    QAction* whatsNew = pixavo->addAction("&What's new ?");
    whatsNew->setObjectName("whatsNewAction");
    connect(whatsNew, &QAction::triggered, this, &SettingsWindow::openReleaseNotes);
    pixavo->addSeparator();
    QAction* quit = pixavo->addAction("&Quit");
    quit->setObjectName("quitAction");
    // The same slot as the Quit button: the dialog is rejected and nothing is saved.
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    QMenu* misc = bar->addMenu("&Misc");
    misc->setObjectName("miscMenu");
    tooltipsAction = misc->addAction("&Tooltips");
    tooltipsAction->setObjectName("tooltipsAction");
    tooltipsAction->setCheckable(true);
    connect(tooltipsAction, &QAction::toggled, this, &SettingsWindow::toggleTooltips);

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("helpMenu");
    QAction* helpItem = help->addAction("&Help");
    helpItem->setObjectName("helpAction");
    connect(helpItem, &QAction::triggered, this, &SettingsWindow::openHelp);
    QAction* about = help->addAction("&About...");
    about->setObjectName("aboutAction");
    connect(about, &QAction::triggered, this, &SettingsWindow::showAbout);
    return bar;
}

QGroupBox* SettingsWindow::buildInputGroup() {
    auto* group = new QGroupBox("Input setup", this);
    group->setObjectName("inputSetupGroup");
    // Starts from the group's own font so that only the weight differs. Widgets inside the group
    // inherit this font unless they set their own.
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);

    inputTabs = new QTabWidget(group);
    inputTabs->setObjectName("inputTabs");
    inputTabs->setUsesScrollButtons(false); // every tab label in view
    // The explicit setBold(false) is needed: a font on which no weight was set would take the bold
    // weight over from the group.
    QFont normal;
    normal.setBold(false); // only the caption is bold
    inputTabs->setFont(normal);
    in = add_input_panels(*inputTabs, folder_icon());

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(inputTabs);
    return group;
}

QGroupBox* SettingsWindow::buildOutputGroup() {
    auto* group = new QGroupBox("Output setup", this);
    group->setObjectName("outputSetupGroup");
    outputTabs = new WideTabs(group);
    outputTabs->setObjectName("outputTabs");
    // Every tab label is in view in a window of the size the contents ask for; one made smaller
    // (a small screen) shows arrows to reach the last output tabs.
    outputTabs->setUsesScrollButtons(true);
    out = add_output_panels(*outputTabs, folder_icon());

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(outputTabs);
    return group;
}

QLayout* SettingsWindow::buildTopButtons() {
    saveButton = panel::button("&Save && Quit", "saveButton", this);
    // Makes this the button that Enter presses while a field has the focus.
    saveButton->setDefault(true);
    quitButton = panel::button("&Quit", "quitButton", this);
    selectFilesButton = panel::button("Select files", "selectFilesButton", this);
    connect(saveButton, &QPushButton::clicked, this, &SettingsWindow::saveAndQuit);
    connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectFilesButton, &QPushButton::clicked, this, &SettingsWindow::selectFiles);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 0);
    for (QPushButton* each : {saveButton, quitButton, selectFilesButton}) {
        column->addWidget(each);
    }
    // The stretch takes up the spare height, so the buttons stay together at the top of their grid
    // row.
    column->addStretch();
    return column;
}

QLayout* SettingsWindow::buildBottomButtons() {
    launchButton = panel::button("Launch", "launchButton", this);
    helpButton = panel::button("Help", "helpButton", this);
    lastLogButton = panel::button("Last log", "lastLogButton", this);
    aboutButton = panel::button("About", "aboutButton", this);
    connect(launchButton, &QPushButton::clicked, this, &SettingsWindow::launch);
    connect(helpButton, &QPushButton::clicked, this, &SettingsWindow::openHelp);
    connect(lastLogButton, &QPushButton::clicked, this, &SettingsWindow::openLastLog);
    connect(aboutButton, &QPushButton::clicked, this, &SettingsWindow::showAbout);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    for (QPushButton* each : {launchButton, helpButton, lastLogButton, aboutButton}) {
        column->addWidget(each);
    }
    column->addStretch();
    return column;
}

// Called only by the constructor, when the loaded choice is on. Controls have no tooltips
// otherwise, and nothing removes them again while the window is open.
void SettingsWindow::showTooltips() {
    saveButton->setToolTip("Quit and save the parameters");
    quitButton->setToolTip("Quit without saving the parameters");
    selectFilesButton->setToolTip("Select one or more files from the folder\n"
                                  "To convert all the selected folder just click 'Launch'");
    launchButton->setToolTip("Launch the conversion process");
    lastLogButton->setToolTip("Display the last log file, if any");
    in.convertOnArrival->setToolTip(
        "The converter watches the source folder (with 'Recursive search',\n"
        "every folder below it too) and converts each new JPEG file as soon as\n"
        "it has been written, without waiting for the next scan.\n"
        "The scans still come every few minutes: they convert what the watch\n"
        "cannot see, such as files that other machines put on a network share");
    in.notify->setToolTip("After each scan that converted pictures, or failed to convert some,\n"
                          "a desktop notification says how many, with a button that opens\n"
                          "the target folder (or the job log when some failed)");
    in.movePath->setToolTip("When converted, the JPEG files will be moved to that path");
    in.reproduceInMove->setToolTip("The JPEG source path will be reproduced in the move path\n"
                                   "ie:\n"
                                   "if the source file is c:\\jpeg\\test.jpg\n"
                                   "and the move path is  d:\\converted\n"
                                   "the JPEG file will be moved to d:\\converted\\jpeg\\test.jpg");
    in.onlyFromSource->setToolTip(
        "Only the folders below the source path are reproduced in the\n"
        "move path, as they are\n"
        "ie:\n"
        "if the source path is /home/ann/trip,\n"
        "the source file /home/ann/trip/day2/evening/c.jpg\n"
        "and the move path /home/ann/done\n"
        "the JPEG file will be moved to /home/ann/done/day2/evening/c.jpg\n"
        "A file outside the source path goes to the move path itself");
    out.reproduceFromSource->setToolTip(
        "Only the folders below the source path are reproduced in the\n"
        "target path, as they are\n"
        "ie:\n"
        "if the source path is /home/ann/trip,\n"
        "the source file /home/ann/trip/day2/evening/c.jpg\n"
        "and the target path /home/ann/web\n"
        "the new file will be /home/ann/web/day2/evening/c.png (for PNG)\n"
        "A file outside the source path goes to the target path itself");
    out.onlyShrink->setToolTip("Pictures already smaller than the size keep their own size\n"
                               "instead of being enlarged; larger ones are shrunk as usual.\n"
                               "Without 'Keep proportions', no side is made longer than it is");
    // The limits and the meaning of an empty field are plain text here. The limits are repeated in
    // the message for a bad quality, so the two have to be changed together.
    out.jpegQuality->setToolTip("Quality of the JPEG files written, from 1 (smallest files)\n"
                                "to 100 (best pictures); 75 to 85 suits web pages.\n"
                                "Empty: each file keeps the quality of its source photo.\n"
                                "A number outside 1 to 100 is refused when saving");
    out.webpQuality->setToolTip("Quality of the WebP files written, from 1 (smallest files)\n"
                                "to 100 (best pictures; 100 keeps every pixel).\n"
                                "Empty: each file keeps the quality of its source photo.\n"
                                "A number outside 1 to 100 is refused when saving");
    out.webpLossless->setToolTip("Every pixel of the photo is kept; the files are larger.\n"
                                 "The quality then says how hard the file is compressed:\n"
                                 "higher is smaller and slower");
    out.avifQuality->setToolTip("Quality of the AVIF files written, from 1 (smallest files)\n"
                                "to 100 (best pictures).\n"
                                "Empty: the encoder's own quality (50).\n"
                                "A number outside 1 to 100 is refused when saving");
    out.heicQuality->setToolTip("Quality of the HEIC files written, from 1 (smallest files)\n"
                                "to 100 (best pictures).\n"
                                "Empty: the encoder's own quality (50).\n"
                                "A number outside 1 to 100 is refused when saving");
    // The range matches the one in the message for a bad AVIF speed and must be kept the same as
    // that text.
    out.avifSpeed->setToolTip("How fast the AVIF encoder works, from 0 (slowest, smallest\n"
                              "files) to 9 (fastest, larger files).\n"
                              "Empty: the encoder's own speed (6).\n"
                              "A number outside 0 to 9 is refused when saving");
    out.heicSpeed->setToolTip("How fast the HEIC encoder works, from 0 (slowest, smallest\n"
                              "files) to 9 (fastest, larger files): x265's presets from\n"
                              "placebo to ultrafast. Empty: the encoder's own speed\n"
                              "(3, the \"slow\" preset).\n"
                              "A number outside 0 to 9 is refused when saving");
    in.autoOrient->setToolTip("Photos taken with the camera turned are turned upright, as their\n"
                              "EXIF orientation says, before they are resized and written");
    in.strip->setToolTip("The new files carry no camera data: no EXIF (camera, dates, GPS\n"
                         "position, thumbnail), XMP, IPTC or comment; the colour profile stays.\n"
                         "Photos are turned upright, as their orientation was part of that data");
    out.pdfKeepJpeg->setToolTip(
        "Each PDF page holds its JPEG file as it is, not decoded:\n"
        "no quality is lost and the PDF is hardly larger than the photos.\n"
        "Not used when a resize is set; a JPEG file that PDF readers cannot\n"
        "show as it is (arithmetic coding, 12 bits) is converted as before.");
}

void SettingsWindow::connectBrowseButtons() {
    connect(in.sourceBrowse, &QPushButton::clicked, this,
            [this] { browse(in.source, "Select the JPEG source folder:"); });
    connect(in.tempPathBrowse, &QPushButton::clicked, this,
            [this] { browse(in.tempPath, "Select the Temp path:"); });
    connect(in.movePathBrowse, &QPushButton::clicked, this,
            [this] { browse(in.movePath, "Select the 'move to' folder:"); });
    connect(out.targetBrowse, &QPushButton::clicked, this,
            [this] { browse(out.target, "Select the target folder:"); });
}

// An empty result means that no folder was chosen; the field then keeps its text instead of being
// cleared.
void SettingsWindow::browse(QLineEdit* field, const QString& title) {
    const QString folder = services.pickFolder(this, title);
    if (!folder.isEmpty()) {
        field->setText(folder);
    }
}

// Only disables: ticks and the typed folder stay in the controls and are there again when the move
// option is chosen anew.
void SettingsWindow::disableMoveOptions() {
    in.reproduceInMove->setEnabled(false);
    in.onlyFromRoot->setEnabled(false);
    in.onlyFromSource->setEnabled(false);
    in.movePath->setEnabled(false);
}

// The rules listen to clicked, which setChecked does not emit. Values set by code therefore
// neither enable controls nor move the focus; only the user's own clicks do.
void SettingsWindow::connectEnablingRules() {
    connect(in.move, &QRadioButton::clicked, this, [this](bool checked) {
        if (!checked) {
            disableMoveOptions();
            return;
        }
        in.reproduceInMove->setEnabled(true);
        // The two boxes also depend on "reproduce in move", which may be off. With that box
        // unticked, going from delete back to move enables it and the folder field, but these two
        // stay disabled.
        in.onlyFromRoot->setEnabled(moveReproduceFlag);
        in.onlyFromSource->setEnabled(moveReproduceFlag);
        in.movePath->setEnabled(true);
        in.movePath->setFocus();
    });
    // Choosing one of these unticks the move button without a clicked signal from it, so the move
    // button's own rule would not notice. They need connections of their own to switch the move
    // controls off.
    for (QRadioButton* other : {in.deleteSource, in.nothing}) {
        connect(other, &QRadioButton::clicked, this, [this](bool checked) {
            if (checked) {
                disableMoveOptions();
            }
        });
    }
    // Keeps the flag in step with the box, for the move rule above to read when the move option is
    // chosen again.
    connect(in.reproduceInMove, &QCheckBox::clicked, this,
            [this](bool checked) { moveReproduceFlag = checked; });
    // For each box at most one dependent control asks for the focus; a second one would take it
    // away from the first.
    enableWhileTicked(in.reproduceInMove, in.onlyFromRoot, FocusOnTick::yes);
    enableWhileTicked(in.reproduceInMove, in.onlyFromSource, FocusOnTick::no);
    enableWhileTicked(in.scan, in.scanDelay, FocusOnTick::yes);
    enableWhileTicked(in.scan, in.convertOnArrival, FocusOnTick::no);
    enableWhileTicked(in.scan, in.notify, FocusOnTick::no);
    enableWhileTicked(out.tiffCompress, out.tiffCompression, FocusOnTick::no);
    enableWhileTicked(out.reproducePath, out.reproduceFromRoot, FocusOnTick::yes);
    enableWhileTicked(out.reproducePath, out.reproduceFromSource, FocusOnTick::no);
    // Only the own folder, or the folders below the source path: one of the two at most.
    untickEachOther(in.onlyFromRoot, in.onlyFromSource);
    untickEachOther(out.reproduceFromRoot, out.reproduceFromSource);
}

// Connects both directions. Unticking by code emits no clicked signal, so the two rules cannot set
// each other off. Ticking one clears the other, while unticking one leaves both off, which is
// allowed.
void SettingsWindow::untickEachOther(QAbstractButton* one, QAbstractButton* other) {
    for (const auto& [ticked, unticked] : {std::pair{one, other}, std::pair{other, one}}) {
        connect(ticked, &QAbstractButton::clicked, this, [unticked](bool checked) {
            if (checked) {
                unticked->setChecked(false);
            }
        });
    }
}

void SettingsWindow::enableWhileTicked(QAbstractButton* box, QWidget* dependent,
                                       FocusOnTick focus) {
    // The pointers are captured by value because the function's parameters are gone when a click
    // arrives.
    connect(box, &QAbstractButton::clicked, this, [dependent, focus](bool checked) {
        dependent->setEnabled(checked);
        // The focus follows the enabling, since a disabled widget does not accept it. Unticking
        // only disables the dependent control and keeps its content.
        if (checked && focus == FocusOnTick::yes) {
            dependent->setFocus();
        }
    });
}

// The DCX and TIFF panels share one adjoin box, which moves to whichever of them is shown. Going
// from DCX to TIFF, the slot becomes the TIFF one, the box is not found in it, and it is taken out
// of the DCX slot and added there. Its tick goes with it, so both formats have one common choice.
void SettingsWindow::placeAdjoinBox(int outputTab) {
    const auto onShownTab = [this, outputTab](OutputPanel panel) {
        return tab_holding(*outputTabs, *out.page(panel)) == outputTab;
    };
    const bool dcx = onShownTab(OutputPanel::dcx);
    QVBoxLayout* slot = dcx                             ? out.dcxAdjoinSlot
                        : onShownTab(OutputPanel::tiff) ? out.tiffAdjoinSlot
                                                        : nullptr;
    // On other tabs the box stays in the slot where it was last.
    if (slot == nullptr) {
        return;
    }
    out.adjoin->setText(dcx ? dcx_adjoin_text : tiff_adjoin_text);
    // indexOf gives -1 when the box is not in this slot. If it is already there, only its text is
    // set and nothing is moved.
    if (slot->indexOf(out.adjoin) < 0) {
        QVBoxLayout* other = slot == out.dcxAdjoinSlot ? out.tiffAdjoinSlot : out.dcxAdjoinSlot;
        other->removeWidget(out.adjoin);
        out.adjoin->setParent(slot->parentWidget());
        slot->addWidget(out.adjoin);
        // Changing a widget's parent hides it, so without this call the box would be missing from
        // its new tab.
        out.adjoin->show();
    }
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Together with the flag this limits centring to the first show by the program, so a
    // place the user has since chosen is kept.
    if (!centred && !event->spontaneous()) {
        centred = true;
        centre_when_settled(*this);
    }
}

void SettingsWindow::selectInputPanel(InputPanel panel) {
    inputTabs->setCurrentIndex(tab_holding(*inputTabs, *in.page(panel)));
}

void SettingsWindow::selectOutputPanel(OutputPanel panel) {
    outputTabs->setCurrentIndex(tab_holding(*outputTabs, *out.page(panel)));
}

// Does nothing when no panel shows the key or when its control offers nothing to focus for the
// wanted part.
void SettingsWindow::focusField(const settings::Key& key, FieldPart part) {
    const KeyControl* control = control_of(key, in, out);
    QWidget* target = control != nullptr ? focus_control(*control, part) : nullptr;
    if (target == nullptr) {
        return;
    }
    // Typing goes where the user sees it: the field's tabs come forward, whichever the save chose.
    bring_into_view(*target);
    target->setFocus();
}

MessageAnswer SettingsWindow::showMessage(const Message& message) {
    return services.boxes.show(this, message);
}

// The window as a save sees it.
class SettingsWindow::SaveFromWindow final : public SaveView {
public:
    // Holds only a reference, so the window has to outlive it; saveSettings creates it on the
    // stack for a single save.
    explicit SaveFromWindow(SettingsWindow& window) : window(window) {}

    void select_input_panel(InputPanel panel) override { window.selectInputPanel(panel); }
    void select_output_panel(OutputPanel panel) override { window.selectOutputPanel(panel); }
    void focus_field(const settings::Key& key, FieldPart part) override {
        window.focusField(key, part);
    }
    // True stands for agreement: Yes to creating a folder, or OK to deleting the sources. No,
    // Cancel and any other answer give false. For a message with OK alone, pressing it gives true
    // as well.
    bool tell(const SaveNotice& notice) override {
        const MessageAnswer answer = window.showMessage(save_notice_message(notice));
        return answer == MessageAnswer::yes || answer == MessageAnswer::ok;
    }

private:
    SettingsWindow& window;
};

// Gives false when nothing may be saved, without reading the controls; otherwise the result of
// save_settings. Both saveAndQuit and launch go on only when it is true.
bool SettingsWindow::saveSettings() {
    if (!settingsRefusal.empty()) {
        showMessage(save_message::refused(settingsRefusal));
        return false;
    }
    SaveFromWindow view(*this);
    // The tooltip choice is passed separately because it lives in the menu and not in a panel
    // control.
    return save_settings(read_values(in, out, tooltipFlag), settingsFile,
                         shown_folder(places.temp_folder), view);
}

// After a failed or declined save the window stays open with the controls as they are, so the user
// can correct them and try again.
void SettingsWindow::saveAndQuit() {
    if (saveSettings()) {
        accept();
    }
}

// Each step runs only if the one before succeeded: save, hand over the selection, start the
// converter. With a refused settings file the user sees two messages, the refusal and then that
// nothing was saved. The window stays open in every case.
void SettingsWindow::launch() {
    if (!saveSettings()) {
        showMessage(launch_message::not_saved());
        return;
    }
    // Also called when no file has been picked, with an empty list of paths.
    if (!hand_over_selection(selection_file_path(places.temp_folder), picked.paths())) {
        showMessage(launch_message::cannot_launch());
        return;
    }
    // A converter that cannot be started is not reported.
    if (const auto pid = start_converter(places.program_folder)) {
        emit converterStarted(*pid);
    }
}

void SettingsWindow::selectFiles() {
    // Earlier picks are dropped as soon as the button is pressed, so closing the new dialog
    // without picking does not bring them back.
    picked.clear();
    emit fileSelectionRequested();
    FolderReading reading;
    // The folder, the recursion and the skipped folders come from the controls as they stand now,
    // so changes that are not yet saved count for the list.
    reading.folder = in.source->text().toStdString();
    reading.recursive = in.recurse->isChecked();
    // The converter never takes its own outputs or moved files for sources; neither does the list.
    reading.skipped_folders = folders_to_skip(
        out.target->text().toStdString(), in.move->isChecked(), in.movePath->text().toStdString());
    // A dialog still open from an earlier press gives way to the new one.
    if (selectionDialog) {
        // The old dialog was set to delete itself on closing, and rejecting it counts as closing,
        // so it needs no delete here.
        selectionDialog->reject();
    }
    selectionDialog =
        new FileSelectionDialog(std::move(reading), picked, services.opener,
                                help_file(places.program_folder), services.readFolder);
    // Lets the dialog free itself when the user closes it; the destructor deals only with one that
    // is still there.
    selectionDialog->setAttribute(Qt::WA_DeleteOnClose);
    selectionDialog->setWindowIcon(windowIcon());
    centre_when_settled(*selectionDialog);
    selectionDialog->show();
}

void SettingsWindow::openHelp() {
    open_or_view(*this, file_url(help_file(places.program_folder)), services.opener,
                 OwnViewer::html);
}

void SettingsWindow::openReleaseNotes() {
    open_or_view(*this, file_url(release_notes_file(places.program_folder)), services.opener,
                 OwnViewer::plain_text);
}

void SettingsWindow::openLastLog() {
    open_job_log(*this, job_log_path(places.temp_folder), services.opener, services.boxes,
                 no_job_log_message());
}

// Serves both the menu entry and the About button, and passes on the path of the settings file in
// use.
void SettingsWindow::showAbout() {
    showMessage(about_message(settingsFile));
}

void SettingsWindow::toggleTooltips(bool on) {
    // Takes effect the next time the window opens, once saved.
    tooltipFlag = on;
}

} // namespace pixavo
