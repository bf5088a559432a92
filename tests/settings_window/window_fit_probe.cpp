// Opens the settings window as the program does and says how it lies on the screen once it is
// there, for the window fit test, which runs it on screens of several sizes and scales:
//   window_fit_probe <install folder>
// The screen is the platform's: QT_QPA_PLATFORM=offscreen:configfile=<json> sets its size, and
// QT_SCALE_FACTOR its scale. Prints, one per line, in the window's own (scaled) pixels:
//   screen <x> <y> <width> <height>        the screen's geometry
//   available <x> <y> <width> <height>     the part of it windows may take
//   frame <x> <y> <width> <height>         the window with its frame
//   contents <width> <height>              the size the window's contents ask for
//   scrolled <count>                       tab panels that are larger than their view
//   reached <count>                        controls brought into sight in full
//   unreachable <tab> <control>            a control that cannot be brought into sight
#include "view/control_in_view.h"
#include "view/settings_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

void print(const char* what, const QRect& r) {
    std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
}

// Whether `control` can be seen and used: no parent, view or window edge cuts off its height or
// its start, and of its width as much is seen as its contents need (a check box stretched along
// its row needs its box and its text).
bool in_sight(const QWidget& control) {
    const QRect seen = control.visibleRegion().boundingRect();
    return control.isVisible() && seen.top() == 0 && seen.height() == control.height() &&
           seen.left() == 0 &&
           seen.width() >= std::min(control.width(), control.sizeHint().width());
}

// The controls the user works with: those that take the focus from the keyboard.
bool is_control(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) != 0 &&
           qobject_cast<const QScrollBar*>(&widget) == nullptr &&
           qobject_cast<const QAbstractScrollArea*>(&widget) == nullptr && !widget.isWindow() &&
           widget.parentWidget() != nullptr &&
           qobject_cast<const QAbstractScrollArea*>(widget.parentWidget()) == nullptr &&
           qobject_cast<const QComboBox*>(widget.parentWidget()) == nullptr; // a list's own field
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_fit_probe <install folder>\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    pixavo::SettingsWindow window({argv[1], QDir::tempPath().toStdString()});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fputs("window_fit_probe: the window was not shown\n", stderr);
        return 1;
    }
    QApplication::processEvents();

    const QScreen* screen = window.screen();
    print("screen", screen->geometry());
    print("available", screen->availableGeometry());
    print("frame", window.frameGeometry());
    const QSize contents = window.sizeHint().expandedTo(window.minimumSize());
    std::printf("contents %d %d\n", contents.width(), contents.height());

    int scrolled = 0;
    int reached = 0;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            auto* view = qobject_cast<QScrollArea*>(tabs->widget(tab));
            if (view != nullptr && view->widget() != nullptr &&
                (view->widget()->minimumSizeHint().height() > view->viewport()->height() ||
                 view->widget()->minimumSizeHint().width() > view->viewport()->width())) {
                ++scrolled;
            }
            for (QWidget* control : tabs->widget(tab)->findChildren<QWidget*>()) {
                if (!is_control(*control)) {
                    continue;
                }
                // As the window brings a control into sight, for the keyboard and for a refused
                // save.
                pixavo::bring_into_view(*control);
                QApplication::processEvents();
                if (in_sight(*control)) {
                    ++reached;
                } else {
                    std::printf("unreachable %s %s\n", qPrintable(tabs->tabText(tab)),
                                qPrintable(control->objectName()));
                }
            }
        }
    }
    // The controls beside the tabs: the buttons and the menu bar.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        bool inTabs = false;
        for (const QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
            inTabs = inTabs || tabs->isAncestorOf(control);
        }
        if (inTabs || !(is_control(*control) || qobject_cast<QMenuBar*>(control))) {
            continue;
        }
        if (in_sight(*control)) {
            ++reached;
        } else {
            std::printf("unreachable - %s\n", qPrintable(control->objectName()));
        }
    }
    std::printf("scrolled %d\nreached %d\n", scrolled, reached);
    return 0;
}
