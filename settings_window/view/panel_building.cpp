#include "view/panel_building.h"

#include "view/control_in_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pixavo::panel {
namespace {

// A layout of the kind `Layout` added to the column, indented by `indent` pixels.
template <class Layout> Layout* indented_layout(QBoxLayout* column, int indent) {
    auto* layout = new Layout;
    layout->setContentsMargins(indent, 0, 0, 0);
    column->addLayout(layout);
    return layout;
}

// A new control of the kind `Widget` showing `text`, named `name`.
template <class Widget> Widget* named(const QString& text, const QString& name, QWidget* parent) {
    auto* widget = new Widget(text, parent);
    widget->setObjectName(name);
    return widget;
}

// The view of a tab's panel: it asks for the panel's whole size, however large (a plain scroll
// area asks for at most 36 by 24 lines of text), and takes less only when the window has less.
// It scrolls to the control that has the focus.
class PanelView final : public QScrollArea {
public:
    // A control of the panel that takes the focus, by the Tab key, its mnemonic, a click or the
    // program (a refused save), comes wholly into sight.
    PanelView() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && widget() != nullptr && widget()->isAncestorOf(now)) {
                scroll_to_whole(*this, *now);
            }
        });
    }

    QSize sizeHint() const override {
        const QWidget* panel = widget();
        if (panel == nullptr) {
            return QScrollArea::sizeHint();
        }
        const int frame = 2 * frameWidth();
        return panel->sizeHint().expandedTo(panel->minimumSizeHint()) + QSize(frame, frame);
    }

protected:
    // The Tab key moves the focus, and the focus handler above scrolls; the scroll area's own
    // scrolling after it would centre a control wider than the view and cut off its start.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

QWidget* page(QTabWidget& tabs, const QString& name, const QString& title) {
    auto* view = new PanelView;
    view->setObjectName(name + QStringLiteral("View"));
    view->setFrameShape(QFrame::NoFrame);
    view->setWidgetResizable(true);
    // The Tab key goes from control to control; the view itself is no stop.
    view->setFocusPolicy(Qt::NoFocus);
    auto* widget = new QWidget;
    widget->setObjectName(name);
    view->setWidget(widget);
    // The page's own background, not the view's, behind the panel.
    view->viewport()->setAutoFillBackground(false);
    widget->setAutoFillBackground(false);
    tabs.addTab(view, title);
    return widget;
}

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    return named<QLabel>(text, name, parent);
}

QCheckBox* check(const QString& text, const QString& name, QWidget* parent) {
    return named<QCheckBox>(text, name, parent);
}

QRadioButton* radio(const QString& text, const QString& name, QWidget* parent) {
    return named<QRadioButton>(text, name, parent);
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    return named<QPushButton>(text, name, parent);
}

QComboBox* list(const QString& name, const QStringList& entries, bool editable, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    combo->setMinimumContentsLength(14);
    return combo;
}

QLineEdit* edit(const QString& name, QWidget* parent) {
    auto* widget = new QLineEdit(parent);
    widget->setObjectName(name);
    return widget;
}

QLineEdit* digits(const QString& name, int digits, QWidget* parent) {
    auto* widget = edit(name, parent);
    widget->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), widget));
    const QFontMetrics metrics(widget->font());
    widget->setFixedWidth(metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
    return widget;
}

QPushButton* browse_button(const QIcon& folder, const QString& name, QWidget* parent) {
    auto* widget = new QPushButton(parent);
    widget->setObjectName(name);
    widget->setIcon(folder);
    widget->setIconSize(QSize(16, 16));
    widget->setAutoDefault(false);
    widget->setFixedWidth(30);
    return widget;
}

FolderRow folder_row(QBoxLayout* column, QLabel* label, int indent, const QIcon& folder,
                     const QString& name, const QString& browseName,
                     const QString& browseAccessibleName, QWidget* parent) {
    if (label != nullptr) {
        column->addWidget(label);
    }
    QHBoxLayout* line = row(column, indent);
    FolderRow made;
    line->addWidget(made.field = edit(name, parent));
    if (label != nullptr) {
        label->setBuddy(made.field);
    }
    line->addWidget(made.browse = browse_button(folder, browseName, parent));
    made.browse->setAccessibleName(browseAccessibleName);
    return made;
}

QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    return layout;
}

QHBoxLayout* row(QBoxLayout* column, int indent) {
    return indented_layout<QHBoxLayout>(column, indent);
}

QVBoxLayout* slot(QBoxLayout* column, int indent) {
    return indented_layout<QVBoxLayout>(column, indent);
}

void indented(QBoxLayout* column, QWidget* widget, int indent) {
    row(column, indent)->addWidget(widget);
}

} // namespace pixavo::panel
