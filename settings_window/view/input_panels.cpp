/*
 * Builds the pages of the tab control with one function per panel and returns the pointers to
 * their controls. The `builders` table ties each panel to its page name and function, and goes to
 * panel::add_panels together with `input_tabs`. Each function lays out its page from top to
 * bottom, stores the controls in the InputPanels it is given, and ends by appending to `controls`
 * the pairs of settings key and widget. No signal is connected here, so a box that governs other
 * controls does not yet enable or disable them.
 */
#include "view/input_panels.h"

#include "view/format_combo_box.h"
#include "view/panel_building.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pixavo {
namespace {

using namespace panel;

void add_paths(QWidget* w, const QIcon& folder, InputPanels& p) {
    auto* c = column(w);
    const FolderRow source =
        folder_row(c, label("Source path:", "sourceLabel", w), step / 2, folder, "sourceEdit",
                   "sourceBrowseButton", "Choose the source folder", w);
    p.source = source.field;
    p.sourceBrowse = source.browse;
    indented(c, p.recurse = check("Recursive search", "recurseCheck", w), step / 2);
    const FolderRow temp =
        folder_row(c, label("Temp path:", "tempPathLabel", w), step / 2, folder, "tempPathEdit",
                   "tempPathBrowseButton", "Choose the temporary folder", w);
    p.tempPath = temp.field;
    p.tempPathBrowse = temp.browse;
    c->addStretch();
    // Registered last, because shown_by copies the pointer as it stands: before the assignments
    // above, the entry would hold null.
    p.controls.push_back(shown_by(settings::source, p.source));
    p.controls.push_back(shown_by(settings::recurse, p.recurse));
    p.controls.push_back(shown_by(settings::temp_path, p.tempPath));
}

// The icon goes unused, but the parameter stays so that the function fits the type the `builders`
// table takes.
void add_behaviour(QWidget* w, const QIcon&, InputPanels& p) {
    auto* c = column(w);
    c->addWidget(p.scan = check("Scan the source folder regularly", "scanCheck", w));
    auto* waitRow = row(c, step);
    auto* waitLabel = label("Wait", "waitLabel", w);
    waitRow->addWidget(waitLabel);
    waitRow->addWidget(p.scanDelay = digits("scanDelayEdit", 5, w));
    waitLabel->setBuddy(p.scanDelay);
    // The sentence is split around the field, and the buddy label alone would name it just "Wait"
    // to a screen reader.
    p.scanDelay->setAccessibleName("Wait minute(s) between each scan");
    waitRow->addWidget(label("minute(s) between each scan", "scanDelayUnitLabel", w));
    waitRow->addStretch();
    indented(c,
             p.convertOnArrival =
                 check("Convert each file as soon as it arrives", "convertOnArrivalCheck", w),
             step);
    indented(c, p.notify = check("Tell the desktop what each scan converted", "notifyCheck", w),
             step);
    p.killNote = label("(To kill the process:\nopen the Pixavo_imgmill group and launch 'Kill "
                       "process')",
                       "killNoteLabel", w);
    // A changed copy of the label's own palette, so the other colours stay; setColor without a
    // colour group applies to the disabled state too.
    QPalette red = p.killNote->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    p.killNote->setPalette(red);
    indented(c, p.killNote, step);
    c->addStretch();
    p.controls.push_back(shown_by(settings::scan, p.scan));
    p.controls.push_back(shown_by(settings::scan_delay, p.scanDelay));
    p.controls.push_back(shown_by(settings::convert_on_arrival, p.convertOnArrival));
    p.controls.push_back(shown_by(settings::notify, p.notify));
}

void add_after_conversion(QWidget* w, const QIcon& folder, InputPanels& p) {
    auto* c = column(w);
    c->addWidget(p.move = radio("Move the JPEG source file to:", "moveRadio", w));
    // No label for this row, as the radio button above serves as its caption; the field therefore
    // gets its accessible name by hand.
    const FolderRow move = folder_row(c, nullptr, step, folder, "movePathEdit",
                                      "movePathBrowseButton", "Choose the move folder", w);
    p.movePath = move.field;
    p.movePath->setAccessibleName("Move path");
    p.movePathBrowse = move.browse;
    indented(c,
             p.reproduceInMove =
                 check("Reproduce the source path into the move one", "reproduceInMoveCheck", w),
             step);
    // The two narrower ways side by side, under the box that switches them on.
    auto* ways = row(c, 2 * step);
    ways->addWidget(p.onlyFromRoot =
                        check("Reproduce only from source root", "onlyFromRootCheck", w));
    ways->addSpacing(step);
    ways->addWidget(p.onlyFromSource =
                        check("Only the folders below the source path", "onlyFromSourceCheck", w));
    ways->addStretch();
    c->addWidget(p.deleteSource = radio("Delete the JPEG source file", "deleteRadio", w));
    c->addWidget(p.nothing = radio("Nothing particular", "nothingRadio", w));
    c->addStretch();
    // The three radio buttons get no entry, so code that goes through `controls` has to show and
    // read that choice separately.
    p.controls.push_back(shown_by(settings::move_path, p.movePath));
    p.controls.push_back(shown_by(settings::reproduce_path_in_move, p.reproduceInMove));
    p.controls.push_back(shown_by(settings::only_from_root, p.onlyFromRoot));
    p.controls.push_back(shown_by(settings::only_from_source, p.onlyFromSource));
}

void add_output(QWidget* w, const QIcon&, InputPanels& p) {
    auto* c = column(w);
    auto* formatLabel = label("Output format:", "formatLabel", w);
    c->addWidget(formatLabel);
    // Kept in `p` as a plain QComboBox, yet typed text is still replaced by the selected entry,
    // since the handlers doing so are virtual.
    p.format = new FormatComboBox(w);
    formatLabel->setBuddy(p.format);
    p.format->setObjectName("formatCombo");
    // Entries go in the order of the key's labels, because the value shown and read back is the
    // entry's index: the label at position 2 must be entry 2. Sorting the list or inserting an
    // entry would shift the meaning of the index.
    p.format->addItems(entry_texts(settings::image_type));
    p.format->setMinimumContentsLength(14);
    auto* formatRow = row(c, step / 2);
    formatRow->addWidget(p.format);
    formatRow->addStretch();
    c->addSpacing(step / 2);
    indented(c,
             p.autoOrient = check("Turn pictures upright (EXIF orientation)", "autoOrientCheck", w),
             step / 2);
    indented(c, p.strip = check("Remove camera data (EXIF, GPS)", "stripCheck", w), step / 2);
    c->addStretch();
    p.controls.push_back(shown_by(settings::image_type, p.format));
    p.controls.push_back(shown_by(settings::auto_orient, p.autoOrient));
    p.controls.push_back(shown_by(settings::strip, p.strip));
}

// How each panel is built, and the name of its page.
constexpr panel::PanelBuilder<InputPanel, InputPanels> builders[] = {
    {InputPanel::paths, "pathsPanel", add_paths},
    {InputPanel::behaviour, "behaviourPanel", add_behaviour},
    {InputPanel::after_conversion, "afterConversionPanel", add_after_conversion},
    {InputPanel::output, "outputPanel", add_output},
};

} // namespace

// The enumerator's value is the index, without a bounds check, so it must stay below the size of
// `input_tabs`. The result is null while the pages have not been filled in.
QWidget* InputPanels::page(InputPanel panel) const {
    return pages[static_cast<std::size_t>(panel)];
}

InputPanels add_input_panels(QTabWidget& tabs, const QIcon& folder) {
    return panel::add_panels<InputPanels>(tabs, folder, input_tabs, builders);
}

} // namespace pixavo
