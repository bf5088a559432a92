// The controls that show the value of one key of the settings table, and moving a value between
// them and ShownValue by the key's kind. The panels name the controls of their keys as they build
// them; the window's load and save then need nothing more of a key than its row.
#pragma once

#include "model/save_settings.h"
#include "model/settings_values.h"
#include "settings_table.h"

#include <QStringList>

#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace pixavo {

struct KeyControl {
    const settings::Key* key = nullptr;
    QAbstractButton* box = nullptr;    // flags; the check box of a switched list
    QLineEdit* field = nullptr;        // texts, folders and numbers (optional ones too); widths
    QLineEdit* height = nullptr;       // the size's second field
    QComboBox* list = nullptr;         // lists and switched lists
    std::vector<QRadioButton*> radios; // a list shown as radio buttons, one for each entry
};

using KeyControls = std::vector<KeyControl>;

// A key shown by a check box, an edit field, a list, a check box that switches a list, or a group
// of radio buttons.
KeyControl shown_by(const settings::Key& key, QAbstractButton* box);
KeyControl shown_by(const settings::Key& key, QLineEdit* field);
KeyControl shown_by(const settings::Key& key, QComboBox* list);
KeyControl shown_by(const settings::Key& key, QAbstractButton* box, QComboBox* list);
KeyControl shown_by(const settings::Key& key, std::vector<QRadioButton*> radios);
// The size, in a width and a height field, which the panels fill themselves.
KeyControl shown_by(const settings::Key& key, QLineEdit* width, QLineEdit* height);

// The control that a refused save puts the focus in: the field (of the size, the one of `part`),
// the check box, the list or the first radio button.
QWidget* focus_control(const KeyControl& control, FieldPart part);

// Shows a value: ticks, texts, the selected entry (none for -1). A switched list is enabled only
// while its check box is ticked.
void show_value(const KeyControl& control, const ShownValue& value);

// The value the controls hold now.
ShownValue read_value(const KeyControl& control);

// The entries of a list key, as its list or its radio buttons show them.
QStringList entry_texts(const settings::Key& key);

} // namespace pixavo
