/*
 * Ties a settings key to the widgets that show it and moves values both ways between them. The
 * shown_by overloads record the key and the widgets; show_value and read_value then choose the
 * widget by the kind of the key, not by which pointer is set. The overload used must therefore
 * suit the kind: a flag key registered with a line edit leaves `box` unset, and show_value would
 * still use it.
 */
#include "view/key_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <utility>

namespace pixavo {
namespace {

// Ticks the radio button of `index` in a group, or none of them for an index outside it.
void tick_one(const std::vector<QRadioButton*>& group, int index) {
    int at = 0;
    for (QRadioButton* button : group) {
        // An auto-exclusive group refuses to untick its ticked button, so without this an index of
        // -1 could not clear the group.
        button->setAutoExclusive(false);
        button->setChecked(at++ == index);
        button->setAutoExclusive(true);
    }
}

// The index of the ticked radio button of a group; -1 when none is.
int ticked_one(const std::vector<QRadioButton*>& group) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

KeyControl shown_by(const settings::Key& key, QAbstractButton* box) {
    KeyControl control;
    // Only the address is kept, so the key must outlive the KeyControl.
    control.key = &key;
    control.box = box;
    return control;
}

KeyControl shown_by(const settings::Key& key, QLineEdit* field) {
    KeyControl control;
    control.key = &key;
    control.field = field;
    return control;
}

KeyControl shown_by(const settings::Key& key, QComboBox* list) {
    KeyControl control;
    control.key = &key;
    control.list = list;
    return control;
}

KeyControl shown_by(const settings::Key& key, QAbstractButton* box, QComboBox* list) {
    KeyControl control = shown_by(key, list);
    control.box = box;
    return control;
}

KeyControl shown_by(const settings::Key& key, std::vector<QRadioButton*> radios) {
    KeyControl control;
    control.key = &key;
    control.radios = std::move(radios);
    return control;
}

KeyControl shown_by(const settings::Key& key, QLineEdit* width, QLineEdit* height) {
    KeyControl control = shown_by(key, width);
    control.height = height;
    return control;
}

QWidget* focus_control(const KeyControl& control, FieldPart part) {
    if (part == FieldPart::height) {
        return control.height;
    }
    if (control.field != nullptr) {
        return control.field;
    }
    // The box comes before the list: for a switched list it can take the focus even when
    // show_value has disabled the list.
    if (control.box != nullptr) {
        return control.box;
    }
    if (control.list != nullptr) {
        return control.list;
    }
    return control.radios.empty() ? nullptr : control.radios.front();
}

void show_value(const KeyControl& c, const ShownValue& v) {
    using settings::Kind;
    switch (c.key->kind) {
    case Kind::text:
    case Kind::folder:
    case Kind::number:
    case Kind::optional_number:
        c.field->setText(QString::fromStdString(v.text));
        break;
    case Kind::flag:
        c.box->setChecked(v.ticked);
        break;
    case Kind::list:
        // An index of -1 leaves either form with nothing selected, and read_value gives -1 back
        // for it.
        if (c.list != nullptr) {
            c.list->setCurrentIndex(v.index);
        } else {
            tick_one(c.radios, v.index);
        }
        break;
    case Kind::switched_list:
        c.box->setChecked(v.ticked);
        c.list->setCurrentIndex(v.index);
        // Follows the value shown now; a later click on the box does not pass through here.
        c.list->setEnabled(v.ticked);
        break;
    case Kind::size:
        break; // two fields, which the panels fill themselves
    }
}

ShownValue read_value(const KeyControl& c) {
    using settings::Kind;
    ShownValue v;
    switch (c.key->kind) {
    case Kind::text:
    case Kind::folder:
    case Kind::number:
    case Kind::optional_number:
        v.text = c.field->text().toStdString();
        break;
    case Kind::flag:
        v.ticked = c.box->isChecked();
        break;
    case Kind::list:
        v.index = c.list != nullptr ? c.list->currentIndex() : ticked_one(c.radios);
        break;
    case Kind::switched_list:
        v.ticked = c.box->isChecked();
        // Read even when the box is unticked, so the choice in the disabled list is not lost.
        v.index = c.list->currentIndex();
        break;
    // The value goes back as constructed; the caller has to read the two fields itself.
    case Kind::size:
        break;
    }
    return v;
}

QStringList entry_texts(const settings::Key& key) {
    QStringList texts;
    for (const std::string_view label : key.labels) {
        texts << QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    }
    return texts;
}

} // namespace pixavo
