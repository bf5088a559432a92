#include "window_centring.h"

#include <QScreen>
#include <QWidget>

namespace pixavo {

QPoint centred_position(const QRect& screen, const QSize& window) {
    return screen.topLeft() +
           QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2);
}

void centre_on_screen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    window.move(centred_position(screen->geometry(), window.frameGeometry().size()));
}

} // namespace pixavo
