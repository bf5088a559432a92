// Small helpers for building the settings window's panels: named controls and indented rows.
#pragma once

#include <QString>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace pixavo::panel {

QLabel* label(const QString& text, const QString& name, QWidget* parent);
QCheckBox* check(const QString& text, const QString& name, QWidget* parent);
QRadioButton* radio(const QString& text, const QString& name, QWidget* parent);
// A one-line text field.
QLineEdit* edit(const QString& name, QWidget* parent);
// A field that takes only the digits 0 to 9 from the keyboard, about `digits` wide.
QLineEdit* digits(const QString& name, int digits, QWidget* parent);
// A small button showing the folder picture.
QPushButton* browse_button(const QIcon& folder, const QString& name, QWidget* parent);

// The panel's column of rows, with the tab page's margins.
QVBoxLayout* column(QWidget* page);
// A row indented by `indent` pixels from the left of the column.
QHBoxLayout* row(QBoxLayout* column, int indent);
// Adds a widget on a row of its own, indented by `indent` pixels.
void indented(QBoxLayout* column, QWidget* widget, int indent);

// Indent steps of the panels, in pixels.
inline constexpr int step = 14;

} // namespace pixavo::panel
