// Small helpers for building the settings window and its panels: tab pages, named controls and
// indented rows.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace pixavo::panel {

// A new tab page named `name`, added last to `tabs` under `title`. The tab holds it in a view
// that scrolls it where the window is made smaller than the page (on a small screen); at its own
// size the page shows as it is, without scroll bars.
QWidget* page(QTabWidget& tabs, const QString& name, const QString& title);

QLabel* label(const QString& text, const QString& name, QWidget* parent);
QCheckBox* check(const QString& text, const QString& name, QWidget* parent);
QRadioButton* radio(const QString& text, const QString& name, QWidget* parent);
QPushButton* button(const QString& text, const QString& name, QWidget* parent);
// A drop-down list of `entries`, about 14 characters wide; an editable one takes typing but adds
// no entry.
QComboBox* list(const QString& name, const QStringList& entries, bool editable, QWidget* parent);
// A one-line text field.
QLineEdit* edit(const QString& name, QWidget* parent);
// A field that takes only the digits 0 to 9 from the keyboard, about `digits` wide.
QLineEdit* digits(const QString& name, int digits, QWidget* parent);
// A small button showing the folder picture.
QPushButton* browse_button(const QIcon& folder, const QString& name, QWidget* parent);

// A folder field and its browse button on a row of their own.
struct FolderRow {
    QLineEdit* field = nullptr;
    QPushButton* browse = nullptr;
};
// Adds `label` (when given) to the column and, below it on a row indented by `indent`, a field
// named `name` that the label names, and a browse button with the folder picture named
// `browseName` and read out as `browseAccessibleName`.
FolderRow folder_row(QBoxLayout* column, QLabel* label, int indent, const QIcon& folder,
                     const QString& name, const QString& browseName,
                     const QString& browseAccessibleName, QWidget* parent);

// The panel's column of rows, with the tab page's margins.
QVBoxLayout* column(QWidget* page);
// A row indented by `indent` pixels from the left of the column.
QHBoxLayout* row(QBoxLayout* column, int indent);
// A place in the column, indented by `indent` pixels, for widgets stacked in it (a control that
// moves between panels).
QVBoxLayout* slot(QBoxLayout* column, int indent);
// Adds a widget on a row of its own, indented by `indent` pixels.
void indented(QBoxLayout* column, QWidget* widget, int indent);

// The row of `panel` in a table of panel builders (rows with `panel` and `build`).
template <class Builders, class Panel>
const auto& panel_builder(const Builders& builders, Panel panel) {
    return *std::find_if(std::begin(builders), std::end(builders),
                         [panel](const auto& each) { return each.panel == panel; });
}

// A title of the tab tables as Qt text.
inline QString title_text(std::string_view title) {
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

// How one panel of a tab control is made: its page's object name and what fills it.
template <class Panel, class Panels> struct PanelBuilder {
    Panel panel;
    const char* name;
    void (*build)(QWidget* page, const QIcon& folder, Panels& panels);
};

// Adds a page to `tabs` for each tab of `tab_table` (rows with `panel` and `title`), in its order,
// and fills it with its panel's row of `builders`; the pages are kept in the panels by panel.
template <class Panels, class Tabs, class Builders>
Panels add_panels(QTabWidget& tabs, const QIcon& folder, const Tabs& tab_table,
                  const Builders& builders) {
    Panels panels;
    for (const auto& tab : tab_table) {
        const auto& builder = panel_builder(builders, tab.panel);
        QWidget* w = page(tabs, builder.name, title_text(tab.title));
        panels.pages[static_cast<std::size_t>(tab.panel)] = w;
        builder.build(w, folder, panels);
    }
    return panels;
}

// Indent steps of the panels, in pixels.
inline constexpr int step = 14;

} // namespace pixavo::panel
