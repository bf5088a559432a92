/*
 * Paints the installer's pictures with QPainter when they are asked for, so no image files have to
 * be installed or loaded. Each public function gets a filled pixmap from blank(), opens a painter
 * on it and adds shapes, partly through the draw_ helpers. Later shapes cover earlier ones, so the
 * order of the calls decides what lies in front. The helpers place a shape by x, y and one size in
 * pixels, and they leave their pen and brush set on the painter.
 */
#include "pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace pixavo {
namespace {

// The coordinates in welcome_picture() and setup_picture() are fixed numbers chosen within this
// size, so a change here means moving the shapes too.
constexpr int picture_width = 150;
constexpr int picture_height = 240;

// The fill has to come before any painting, because a new QPixmap starts with undefined contents.
QPixmap blank(int width, int height, const QColor& background) {
    QPixmap pixmap(width, height);
    pixmap.fill(background);
    return pixmap;
}

// `size` is the width of the case; the base sticks out by a tenth on both sides and below. With
// size 80 the case is 80 by 60, the screen 64 by 44, and the base 96 by 20, starting 64 below y,
// so the whole takes 84 pixels in height.
void draw_computer(QPainter& painter, int x, int y, int size) {
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(200, 200, 190));
    painter.drawRect(x, y, size, size * 3 / 4);
    painter.setBrush(QColor(30, 80, 150));
    painter.drawRect(x + size / 10, y + size / 10, size * 8 / 10, size * 55 / 100);
    painter.setBrush(QColor(200, 200, 190));
    painter.drawRect(x - size / 10, y + size * 8 / 10, size * 12 / 10, size / 4);
}

// The hole is a fifth of the size and starts at four tenths, which centres it: for size 30 it is 6
// wide with 12 on either side.
void draw_disc(QPainter& painter, int x, int y, int size) {
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(QColor(220, 220, 235));
    painter.drawEllipse(x, y, size, size);
    painter.setBrush(Qt::white);
    painter.drawEllipse(x + size * 4 / 10, y + size * 4 / 10, size / 5, size / 5);
}

void draw_floppy(QPainter& painter, int x, int y, int size, const QColor& colour) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colour);
    painter.drawRect(x, y, size, size);
    painter.setBrush(QColor(190, 190, 190));
    painter.drawRect(x + size / 4, y, size / 2, size / 3);
    painter.setBrush(Qt::white);
    painter.drawRect(x + size / 6, y + size / 2, size * 2 / 3, size / 2 - 1);
}

// The flaps of an open box reach outside the given rectangle: for size 50 they need 12 pixels
// above y and 10 on each side.
void draw_box(QPainter& painter, int x, int y, int size, bool open) {
    painter.setPen(QPen(QColor(110, 70, 20), 2));
    painter.setBrush(QColor(205, 160, 90));
    painter.drawRect(x, y, size, size * 7 / 10);
    if (open) {
        painter.drawLine(x, y, x - size / 5, y - size / 4);
        painter.drawLine(x + size, y, x + size + size / 5, y - size / 4);
    }
}

void draw_globe(QPainter& painter, int x, int y, int size) {
    painter.setPen(QPen(QColor(20, 90, 40), 1));
    painter.setBrush(QColor(80, 150, 220));
    painter.drawEllipse(x, y, size, size);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(x + size / 4, y, size / 2, size);
    painter.drawLine(x, y + size / 2, x + size, y + size / 2);
}

} // namespace

// The computer ends at y 179 and the first disc starts at 175, so the discs are drawn later to lie
// over its base.
QPixmap welcome_picture() {
    QPixmap pixmap = blank(picture_width, picture_height, QColor(0, 128, 128));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_globe(painter, 45, 15, 60);
    draw_computer(painter, 35, 95, 80);
    draw_box(painter, 20, 190, 50, true);
    draw_disc(painter, 85, 175, 30);
    draw_disc(painter, 105, 200, 30);
    return pixmap;
}

QPixmap setup_picture() {
    QPixmap pixmap = blank(picture_width, picture_height, QColor(0, 0, 128));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_computer(painter, 35, 40, 80);
    draw_floppy(painter, 15, 150, 32, QColor(40, 40, 40));
    draw_floppy(painter, 30, 165, 32, QColor(150, 30, 30));
    draw_disc(painter, 80, 150, 36);
    draw_box(painter, 70, 190, 50, false);
    return pixmap;
}

QIcon program_icon() {
    QPixmap pixmap = blank(32, 32, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_disc(painter, 1, 1, 24);
    draw_floppy(painter, 16, 16, 15, QColor(40, 40, 40));
    return QIcon(pixmap);
}

QPixmap group_icon() {
    QPixmap pixmap = blank(32, 32, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(140, 110, 30), 1));
    painter.setBrush(QColor(232, 195, 90));
    painter.drawRect(1, 7, 29, 22);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(30, 78, 154), 1));
    painter.drawRect(8, 12, 17, 12);
    // One wider than the rectangle above, because an outline drawn with a one pixel pen covers 17
    // + 1 pixels, while fillRect() covers exactly its width.
    painter.fillRect(8, 12, 18, 3, QColor(30, 78, 154));
    return pixmap;
}

QPixmap help_icon() {
    QPixmap pixmap = blank(32, 32, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(27, 77, 30), 1));
    painter.setBrush(QColor(46, 125, 50));
    painter.drawRect(4, 2, 24, 28);
    painter.setBrush(Qt::white);
    painter.drawRect(7, 2, 21, 25);
    QFont font = painter.font();
    font.setBold(true);
    // A size in pixels keeps the question mark the same on screens of any resolution.
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRect(7, 2, 21, 25), Qt::AlignCenter, "?");
    return pixmap;
}

QPixmap read_me_icon() {
    QPixmap pixmap = blank(32, 32, Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 250, 200));
    painter.drawRect(4, 4, 20, 26);
    for (int y = 10; y < 28; y += 4) {
        painter.drawLine(7, y, 21, y);
    }
    painter.setPen(QPen(QColor(30, 30, 160), 3));
    painter.drawLine(28, 3, 18, 20);
    return pixmap;
}

QPixmap failure_icon() {
    QPixmap pixmap = blank(32, 32, Qt::transparent);
    QPainter painter(&pixmap);
    draw_computer(painter, 12, 2, 18);
    draw_floppy(painter, 1, 14, 12, QColor(40, 40, 40));
    draw_floppy(painter, 6, 19, 12, QColor(150, 30, 30));
    return pixmap;
}

} // namespace pixavo
