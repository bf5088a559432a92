/*
 * Paints small pictures in code, so no image files have to be loaded for them. The button pictures
 * start from the transparent 18 by 17 canvas of blank() and come back as icons; the other two have
 * their own sizes and stay pixmaps. A picture is painted anew at each call, and the order of the
 * drawing calls matters, since later shapes cover earlier ones.
 */
#include "view/picker_pictures.h"

#include <QPainter>
#include <QPolygon>

namespace pixavo {

namespace {

constexpr int picture_width = 18;
constexpr int picture_height = 17;

// A new QPixmap holds undefined pixels until it is filled, so the fill has to come before any
// painting.
QPixmap blank(int width = picture_width, int height = picture_height) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

// The outline adds a pixel to each side: a page at (10, 5) covers x 10 to 17, the canvas's last
// column.
void page(QPainter& painter, int x, int y) {
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(x, y, 7, 9);
    painter.drawLine(x + 2, y + 3, x + 5, y + 3);
    painter.drawLine(x + 2, y + 6, x + 5, y + 6);
}

void arrow(QPainter& painter, int from, int to, int y) {
    painter.setPen(QPen(QColor(0, 90, 200), 2));
    painter.drawLine(from, y, to, y);
    // The head's strokes run back from the tip: from 11 to 17 they end at x 14, from 7 to 1 at x
    // 4.
    const int back = to > from ? -3 : 3;
    painter.drawLine(to, y, to + back, y - 3);
    painter.drawLine(to, y, to + back, y + 3);
}

} // namespace

QIcon grid_picture() {
    QPixmap picture = blank();
    QPainter painter(&picture);
    painter.setPen(QColor(70, 70, 70));
    for (int x = 2; x <= 16; x += 7) {
        painter.drawLine(x, 2, x, 15);
    }
    for (int y = 2; y <= 15; y += 4) {
        painter.drawLine(2, y, 16, y);
    }
    return QIcon(picture);
}

QIcon tick_all_picture() {
    QPixmap picture = blank();
    QPainter painter(&picture);
    page(painter, 1, 2);
    // The white brush hides the part of the first page that lies beneath.
    page(painter, 3, 5);
    arrow(painter, 11, 17, 9);
    return QIcon(picture);
}

QIcon untick_all_picture() {
    QPixmap picture = blank();
    QPainter painter(&picture);
    arrow(painter, 7, 1, 9);
    page(painter, 8, 2);
    page(painter, 10, 5);
    return QIcon(picture);
}

QIcon printer_picture() {
    QPixmap picture = blank();
    QPainter painter(&picture);
    painter.setPen(QColor(50, 50, 50));
    painter.setBrush(Qt::white);
    painter.drawRect(5, 1, 8, 6);
    painter.setBrush(QColor(170, 170, 170));
    painter.drawRect(1, 6, 16, 7);
    painter.setBrush(Qt::white);
    painter.drawRect(4, 11, 10, 5);
    painter.fillRect(13, 8, 2, 2, QColor(0, 160, 0));
    return QIcon(picture);
}

QPixmap folder_logo_picture() {
    QPixmap picture = blank(30, 27);
    QPainter painter(&picture);
    painter.setPen(QColor(150, 110, 0));
    painter.setBrush(QColor(240, 200, 40));
    painter.drawPolygon(QPolygon({QPoint(1, 5), QPoint(11, 5), QPoint(14, 8), QPoint(28, 8),
                                  QPoint(28, 25), QPoint(1, 25)}));
    painter.setBrush(QColor(255, 225, 90));
    painter.drawRect(1, 11, 27, 14);
    return picture;
}

QPixmap rule_picture() {
    QPixmap picture(6, 2);
    picture.fill(QColor(192, 192, 192));
    QPainter painter(&picture);
    painter.setPen(QColor(128, 128, 128));
    painter.drawPoint(0, 0);
    painter.drawPoint(3, 1);
    return picture;
}

} // namespace pixavo
