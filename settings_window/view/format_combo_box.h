// The output format list: a drop-down list with an edit field, whose selected entry changes only
// when the user picks an entry (from the list, with the arrow keys or the wheel). What is typed in
// the field selects nothing: leaving the field, or pressing Enter there, shows the selected entry
// again, so the field never shows a format other than the one that is saved.
#pragma once

#include <QComboBox>

namespace pixavo {

class FormatComboBox : public QComboBox {
public:
    explicit FormatComboBox(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showSelectedEntry();
};

} // namespace pixavo
