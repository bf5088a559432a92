// The settings window's own pictures, drawn in code: a yellow folder for the browse buttons and
// the window's icon.
#pragma once

#include <QIcon>

namespace pixavo {

// A yellow folder, 16 by 16 pixels.
QIcon folder_icon();

// A small framed picture on a mill wheel's blue, 16 by 16 and 32 by 32 pixels.
QIcon window_icon();

} // namespace pixavo
