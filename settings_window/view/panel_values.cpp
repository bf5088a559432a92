/*
 * Moves the settings between a SettingsValues and the controls of both tab controls. show_values
 * and read_values walk the panels' KeyControl lists and leave each single key to show_value and
 * read_value. What does not fit that scheme follows the walk by hand: the after-conversion choice,
 * the size texts, the enabled states and the tooltips flag.
 */
#include "view/panel_values.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace pixavo {
namespace {

// Both conversions go through UTF-8.
QString text_of(const std::string& value) {
    return QString::fromStdString(value);
}

std::string text_of(const QLineEdit* field) {
    return field->text().toStdString();
}

// Calls `each` with every key's controls of both tab controls.
template <class Each>
void for_each_control(const InputPanels& in, const OutputPanels& out, Each each) {
    // Walks by pointer, so `each` gets the panels' own elements and control_of may keep their
    // address.
    for (const KeyControls* controls : {&in.controls, &out.controls}) {
        for (const KeyControl& control : *controls) {
            each(control);
        }
    }
}

} // namespace

void show_values(const SettingsValues& v, InputPanels& in, OutputPanels& out) {
    for_each_control(in, out,
                     [&](const KeyControl& control) { show_value(control, v[*control.key]); });

    // The after-conversion choice, and what it switches off.
    const AfterConversion after = v.after();
    const bool moving = after == AfterConversion::move;
    QRadioButton* chosen = moving                                    ? in.move
                           : after == AfterConversion::delete_source ? in.deleteSource
                                                                     : in.nothing;
    chosen->setChecked(true); // and the others of the group not
    in.movePath->setEnabled(moving);
    in.reproduceInMove->setEnabled(moving);
    // Needs both conditions: with delete_source chosen these stay disabled even if the reproduce
    // box is ticked.
    in.onlyFromRoot->setEnabled(moving && v[settings::reproduce_path_in_move].ticked);
    in.onlyFromSource->setEnabled(moving && v[settings::reproduce_path_in_move].ticked);
    in.scanDelay->setEnabled(v[settings::scan].ticked);
    in.convertOnArrival->setEnabled(v[settings::scan].ticked);
    in.notify->setEnabled(v[settings::scan].ticked);
    out.reproduceFromRoot->setEnabled(v[settings::reproduce_path].ticked);
    out.reproduceFromSource->setEnabled(v[settings::reproduce_path].ticked);

    // The walk leaves the size to these lines.
    out.width->setText(text_of(v.width));
    out.height->setText(text_of(v.height));
}

// Compares addresses, so `key` must be the table's own object, not a copy. Returns null when no
// panel shows the key; the pointer holds until the panels' list changes.
const KeyControl* control_of(const settings::Key& key, const InputPanels& in,
                             const OutputPanels& out) {
    const KeyControl* found = nullptr;
    for_each_control(in, out, [&](const KeyControl& control) {
        if (control.key == &key) {
            found = &control;
        }
    });
    return found;
}

SettingsValues read_values(const InputPanels& in, const OutputPanels& out, bool tooltips) {
    SettingsValues v;
    for_each_control(in, out,
                     [&](const KeyControl& control) { v[*control.key] = read_value(control); });
    // With neither button checked the choice is `nothing`.
    v.set_after(in.move->isChecked()           ? AfterConversion::move
                : in.deleteSource->isChecked() ? AfterConversion::delete_source
                                               : AfterConversion::nothing);
    v.width = text_of(out.width);
    v.height = text_of(out.height);
    v[settings::tooltips].ticked = tooltips;
    return v;
}

} // namespace pixavo
