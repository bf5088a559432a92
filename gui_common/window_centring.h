// Placing a window in the middle of its screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace pixavo {

// Top-left corner that centres a window of `window` size on `screen`: half the difference of the
// sizes on each axis, divided as integers (toward zero), from the screen's own origin. A window
// larger than the screen gets a negative offset.
QPoint centred_position(const QRect& screen, const QSize& window);

// Moves a top-level widget, frame included, to the middle of its screen without resizing it.
void centre_on_screen(QWidget& window);

// Centres a top-level widget for the size and frame it has once it is on the screen, where
// centre_on_screen would use a size that showing the window still changes.
//
// Call it once the window's widgets are built: before show() or exec(), or from the window's own
// showEvent() or from a handler that runs while it is being shown. It
//  - polishes the window and lets the pending layout requests run;
//  - gives a window that is not shown yet, and was not resized by the program, the size that
//    showing it gives (its adjusted size, as show() computes it);
//  - centres the window for that size, frame included;
//  - when the window is then shown, centres it again if its size or its frame (the border and
//    title bar the window manager adds) changed, until the window is first exposed on the screen.
//    After that, moves and resizes are the user's and the program's: nothing is centred again.
// The size is never changed by the centring itself. A window that is already on the screen is
// centred at once for its current size and frame.
void centre_when_settled(QWidget& window);

} // namespace pixavo
