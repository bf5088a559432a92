#include "view/control_in_view.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>

#include <vector>

namespace pixavo {

int tab_holding(const QTabWidget& tabs, const QWidget& control) {
    for (int tab = 0; tab < tabs.count(); ++tab) {
        if (tabs.widget(tab)->isAncestorOf(&control)) {
            return tab;
        }
    }
    return -1;
}

void scroll_to_whole(QScrollArea& view, const QWidget& control) {
    const QWidget* panel = view.widget();
    if (panel == nullptr || !panel->isAncestorOf(&control)) {
        return;
    }
    // A control larger than the view shows its start: a check box's box, a field's first letters.
    const QRect whole(control.mapTo(panel, QPoint(0, 0)),
                      control.size().boundedTo(view.viewport()->size()));
    view.ensureVisible(whole.center().x(), whole.center().y(), whole.width() / 2 + 1,
                       whole.height() / 2 + 1);
}

void bring_into_view(QWidget& control) {
    // The control's parents up to its window, the nearest first.
    std::vector<QWidget*> ancestors;
    for (QWidget* up = control.isWindow() ? nullptr : control.parentWidget(); up != nullptr;
         up = up->isWindow() ? nullptr : up->parentWidget()) {
        ancestors.push_back(up);
    }
    // The outer tabs first, so that an inner tab control is shown when its tab is chosen.
    for (auto up = ancestors.rbegin(); up != ancestors.rend(); ++up) {
        if (auto* tabs = qobject_cast<QTabWidget*>(*up)) {
            if (const int tab = tab_holding(*tabs, control); tab >= 0) {
                tabs->setCurrentIndex(tab);
            }
        }
    }
    // Then each view, scrolled so that the control is in sight, once its panel is shown.
    for (QWidget* up : ancestors) {
        if (auto* view = qobject_cast<QScrollArea*>(up)) {
            scroll_to_whole(*view, control);
        }
    }
}

} // namespace pixavo
