// The pictures of the file selection dialog, drawn by the program: the toolbar's grid, tick all,
// untick all and printer buttons, and the folder logo and grey rule of the printed list.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace pixavo {

QIcon grid_picture();
QIcon tick_all_picture();   // pages with an arrow pointing right
QIcon untick_all_picture(); // an arrow pointing left with pages
QIcon printer_picture();
QPixmap folder_logo_picture(); // a yellow file folder, 30 by 27
QPixmap rule_picture();        // a grey pattern, 6 by 2

} // namespace pixavo
