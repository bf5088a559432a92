// The installer's pictures and icons, drawn here.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace pixavo {

// A computer with an opened box, compact discs and a globe (the welcome page).
QPixmap welcome_picture();
// A computer with floppy disks, a compact disc and a box (the other pages).
QPixmap setup_picture();

QIcon program_icon();   // a compact disc with a floppy disk
QPixmap group_icon();   // a folder with a program-group window
QPixmap help_icon();    // a book with a question mark
QPixmap read_me_icon(); // a notepad with a pen
QPixmap failure_icon(); // floppy disks and a computer

} // namespace pixavo
