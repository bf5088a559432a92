// Placing a window in the middle of its screen, and keeping it on the screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace pixavo {

// Top-left corner that centres a window of `window` size on `screen`: half the difference of the
// sizes on each axis, divided as integers (toward zero), from the screen's own origin. A window
// larger than the screen gets a negative offset.
QPoint centred_position(const QRect& screen, const QSize& window);

// Top-left corner of a window frame of `frame` size: centred on `screen` (centred_position), then
// moved the least that keeps it within `available` (the screen without its panels and docks).
// Where the centred frame lies within `available` it stays where centring put it. A frame
// wider or taller than `available` starts at its left or top edge, so that the title bar and the
// menu bar are on the screen.
QPoint placed_position(const QRect& screen, const QRect& available, const QSize& frame);

// The size of a window whose frame adds `frame` around it, shrunk where the frame would be wider
// or taller than `available`; never below `minimum`, never larger than `size`.
QSize fitted_size(const QSize& size, const QMargins& frame, const QSize& available,
                  const QSize& minimum);

// Moves a top-level widget, frame included, to the middle of its screen (placed_position), first
// making it smaller where it does not fit the screen's available area (fitted_size): so its title,
// its menu and as much of it as the screen holds are in view. A window that fits keeps its size.
void centre_on_screen(QWidget& window);

// Centres a top-level widget for the size and frame it has once it is on the screen, where
// centre_on_screen would use a size that showing the window still changes.
//
// Call it once the window's widgets are built: before show() or exec(), or from the window's own
// showEvent() or from a handler that runs while it is being shown. It
//  - polishes the window and lets the pending layout requests run;
//  - gives a window that is not shown yet, and was not resized by the program, the size its
//    contents ask for (its size hint, at least its minimum size), as far as the screen's available
//    area holds it; a window the program sized keeps that size where it fits;
//  - centres the window for that size, frame included (centre_on_screen);
//  - when the window is then shown, sizes and centres it again if its contents, its size or its
//    frame (the border and title bar the window manager adds) changed, until the window is first
//    exposed on the screen. After that, moves and resizes are the user's and the program's:
//    nothing is centred again.
// A window larger than the available area is made smaller, down to its minimum size; a window
// whose minimum is larger still starts at the area's top-left corner. A window that is already on
// the screen is centred at once for its current size and frame.
void centre_when_settled(QWidget& window);

} // namespace pixavo
