// What a screen reader says for each control of the settings window, through Qt's accessibility
// interface: every field, list and button has a name of its own, and a field with a label beside
// it is named by that label.
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <gtest/gtest.h>

#include <map>

namespace pixavo::testing {
namespace {

QString accessible_name(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The tab page a control is on, or the window itself for those outside the tabs.
QString page_of(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (up->objectName().endsWith("Panel")) {
            return up->objectName();
        }
    }
    return "window";
}

TEST_F(WindowTest, EveryControlHasAnAccessibleNameOfItsOwnOnItsPage) {
    open();
    std::map<std::pair<QString, QString>, QString> named; // page and name -> object name
    const auto check_named = [&](QWidget* widget) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") ||
            qobject_cast<QTabBar*>(widget->parentWidget()) != nullptr) {
            return; // parts of Qt's own widgets
        }
        const QString name = accessible_name(widget);
        EXPECT_FALSE(name.trimmed().isEmpty()) << widget->objectName().toStdString();
        const auto [there, added] =
            named.emplace(std::pair(page_of(widget), name), widget->objectName());
        EXPECT_TRUE(added) << widget->objectName().toStdString() << " and "
                           << there->second.toStdString() << " are both \"" << name.toStdString()
                           << "\"";
    };
    for (auto* widget : window->findChildren<QLineEdit*>()) {
        if (qobject_cast<QComboBox*>(widget->parentWidget()) == nullptr) {
            check_named(widget);
        }
    }
    for (auto* widget : window->findChildren<QComboBox*>()) {
        check_named(widget);
    }
    for (auto* widget : window->findChildren<QAbstractButton*>()) {
        check_named(widget);
    }
}

TEST_F(WindowTest, FieldsAreNamedByTheirLabels) {
    open();
    const struct {
        const char* field;
        const char* label;
    } cases[] = {
        {"sourceEdit", "sourceLabel"},         {"tempPathEdit", "tempPathLabel"},
        {"formatCombo", "formatLabel"},        {"targetEdit", "targetLabel"},
        {"pdfNameEdit", "pdfNameLabel"},       {"pdfDpiEdit", "pdfDpiLabel"},
        {"pngQualityEdit", "pngQualityLabel"}, {"psTypeCombo", "psTypeLabel"},
        {"tiffDpiVEdit", "tiffDpiVLabel"},     {"tiffDpiHEdit", "tiffDpiHLabel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto* field = window->findChild<QWidget*>(c.field);
        auto* label = window->findChild<QLabel*>(c.label);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), field);
        // The label is the field's label relation; a text field takes its name from it too (a
        // list's name is its entry, as on every Linux desktop).
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
        QAccessibleInterface* label_face = QAccessible::queryAccessibleInterface(label);
        bool labelled = false;
        for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
            labelled = labelled || other == label_face;
        }
        EXPECT_TRUE(labelled);
        if (qobject_cast<QLineEdit*>(field) != nullptr) {
            EXPECT_TRUE(accessible_name(field).startsWith(label->text().chopped(1)))
                << accessible_name(field).toStdString();
        }
    }
}

} // namespace
} // namespace pixavo::testing
