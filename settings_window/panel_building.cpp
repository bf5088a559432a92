/*
 * Builds the widgets and layouts that a page of Qt controls is put together from. Widgets get an
 * object name, by which findChild can reach them, and a parent that owns them. A page starts with
 * column, which becomes its layout; row and indented then append to that.
 */
#include "panel_building.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pixavo::panel {

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* widget = new QLabel(text, parent);
    widget->setObjectName(name);
    return widget;
}

QCheckBox* check(const QString& text, const QString& name, QWidget* parent) {
    auto* widget = new QCheckBox(text, parent);
    widget->setObjectName(name);
    return widget;
}

QRadioButton* radio(const QString& text, const QString& name, QWidget* parent) {
    auto* widget = new QRadioButton(text, parent);
    widget->setObjectName(name);
    return widget;
}

QLineEdit* edit(const QString& name, QWidget* parent) {
    auto* widget = new QLineEdit(parent);
    widget->setObjectName(name);
    return widget;
}

QLineEdit* digits(const QString& name, int digits, QWidget* parent) {
    auto* widget = edit(name, parent);
    // Typing is held to digits or an empty field; setText from code bypasses the validator.
    widget->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), widget));
    const QFontMetrics metrics(widget->font());
    // The count sets only the width, not a length limit: 3 gives room for "000" plus 14 pixels,
    // and longer numbers scroll.
    widget->setFixedWidth(metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
    return widget;
}

QPushButton* browse_button(const QIcon& folder, const QString& name, QWidget* parent) {
    auto* widget = new QPushButton(parent);
    widget->setObjectName(name);
    widget->setIcon(folder);
    widget->setIconSize(QSize(16, 16));
    // Otherwise Enter in a dialog could press this button.
    widget->setAutoDefault(false);
    widget->setFixedWidth(30);
    return widget;
}

QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    return layout;
}

QHBoxLayout* row(QBoxLayout* column, int indent) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(indent, 0, 0, 0);
    // The row has no parent until this call gives it to the column.
    column->addLayout(layout);
    return layout;
}

void indented(QBoxLayout* column, QWidget* widget, int indent) {
    row(column, indent)->addWidget(widget);
}

} // namespace pixavo::panel
