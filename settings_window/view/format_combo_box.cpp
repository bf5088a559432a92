#include "view/format_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace pixavo {

FormatComboBox::FormatComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void FormatComboBox::showSelectedEntry() {
    const QString selected = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    if (lineEdit() != nullptr && lineEdit()->text() != selected) {
        lineEdit()->setText(selected);
    }
}

void FormatComboBox::focusOutEvent(QFocusEvent* event) {
    // Before the field's own end of editing, which would select an entry named by the text.
    showSelectedEntry();
    QComboBox::focusOutEvent(event);
}

void FormatComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        showSelectedEntry();
        // Enter confirms nothing here; it goes on to the window (its default button).
        const QSignalBlocker quiet(this);
        QComboBox::keyPressEvent(event);
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace pixavo
