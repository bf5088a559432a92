/*
 * Draws the window's two pictures with QPainter and packs each into a QIcon at 16 and 32 pixels.
 * Both drawing functions work on a 16-unit grid that is scaled to the requested size, so one set
 * of coordinates serves both sizes.
 */
#include "view/window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pixavo {
namespace {

QPixmap folder_picture(int size) {
    QPixmap picture(size, size);
    // A new pixmap's content is undefined, so the area around the shape must be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at size 32 the factor is 2 and the 0.8 outline becomes 1.6 pixels
    // wide.
    painter.scale(size / 16.0, size / 16.0);
    const QColor outline(150, 110, 10);
    painter.setPen(QPen(outline, 0.8));
    // The tab at the back, then the body.
    painter.setBrush(QColor(230, 180, 40));
    painter.drawRoundedRect(QRectF(1.5, 3.0, 6.0, 3.0), 1.0, 1.0);
    painter.drawRoundedRect(QRectF(1.5, 4.5, 13.0, 9.0), 1.0, 1.0);
    // The open front flap, lighter.
    QPainterPath flap;
    flap.moveTo(3.0, 7.0);
    flap.lineTo(15.0, 7.0);
    flap.lineTo(13.5, 13.5);
    flap.lineTo(1.5, 13.5);
    flap.closeSubpath();
    painter.setBrush(QColor(255, 215, 80));
    painter.drawPath(flap);
    return picture;
}

QPixmap window_picture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    // A photo: white frame, blue sky, green hill, yellow sun.
    painter.setPen(QPen(QColor(40, 40, 40), 0.8));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0.5, 2.5, 15.0, 11.0));
    // Without this the sky, hill and sun would each get the frame's dark outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 140, 220));
    painter.drawRect(QRectF(2.0, 4.0, 12.0, 8.0));
    painter.setBrush(QColor(60, 160, 60));
    QPainterPath hill;
    // The hill's foot at y = 12 is the sky's lower edge (4 + 8).
    hill.moveTo(2.0, 12.0);
    hill.lineTo(6.0, 7.5);
    hill.lineTo(9.0, 10.0);
    hill.lineTo(11.0, 8.5);
    hill.lineTo(14.0, 12.0);
    hill.closeSubpath();
    painter.drawPath(hill);
    painter.setBrush(QColor(255, 210, 40));
    painter.drawEllipse(QPointF(11.5, 6.0), 1.3, 1.3);
    return picture;
}

} // namespace

QIcon folder_icon() {
    QIcon icon;
    icon.addPixmap(folder_picture(16));
    icon.addPixmap(folder_picture(32));
    return icon;
}

QIcon window_icon() {
    QIcon icon;
    icon.addPixmap(window_picture(16));
    icon.addPixmap(window_picture(32));
    return icon;
}

} // namespace pixavo
