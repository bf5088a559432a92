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

} // namespace pixavo
