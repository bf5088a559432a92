#include "window_centring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace pixavo {
namespace {

// Centres its window again while the window is being shown, until the window is first exposed:
// showing can still change the window's size, and the window manager adds its frame only when it
// maps the window. Removes itself afterwards, or when the window is hidden first.
class CentringWatch final : public QObject {
public:
    explicit CentringWatch(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        watch_platform_window();
    }

    bool watching() const { return !finished_; }

    void centre() {
        centre_on_screen(window_);
        centred_for_ = window_.frameGeometry().size();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (finished_) {
            return false;
        }
        if (watched == &window_) {
            switch (event->type()) {
            case QEvent::Show:
                watch_platform_window();
                centre_if_changed();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (window_.isVisible()) {
                    centre_if_changed();
                }
                break;
            case QEvent::Hide:
                finish();
                break;
            default:
                break;
            }
        } else if (watched == platform_window_ && event->type() == QEvent::Expose &&
                   platform_window_->isExposed()) {
            centre_if_changed();
            finish();
        }
        return false;
    }

private:
    void watch_platform_window() {
        QWindow* handle = window_.windowHandle();
        if (handle != nullptr && handle != platform_window_) {
            if (platform_window_ != nullptr) {
                platform_window_->removeEventFilter(this);
            }
            handle->installEventFilter(this);
            platform_window_ = handle;
        }
    }

    // The frame's size covers both the window's size and the frame the window manager added.
    void centre_if_changed() {
        if (window_.frameGeometry().size() != centred_for_) {
            centre();
        }
    }

    void finish() {
        finished_ = true;
        window_.removeEventFilter(this);
        if (platform_window_ != nullptr) {
            platform_window_->removeEventFilter(this);
        }
        deleteLater();
    }

    QWidget& window_;
    QPointer<QWindow> platform_window_;
    QSize centred_for_;
    bool finished_ = false;
};

} // namespace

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

void centre_when_settled(QWidget& window) {
    window.ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    if (!window.isVisible() && !window.testAttribute(Qt::WA_Resized)) {
        // What show() does to a window the program has not sized; the attribute is given back so
        // that show() still sizes the window itself if its contents change before then.
        window.adjustSize();
        window.setAttribute(Qt::WA_Resized, false);
    }
    const QWindow* handle = window.windowHandle();
    if (window.isVisible() && handle != nullptr && handle->isExposed()) {
        centre_on_screen(window);
        return;
    }
    CentringWatch* watch = nullptr;
    for (QObject* child : window.children()) {
        auto* earlier = dynamic_cast<CentringWatch*>(child);
        if (earlier != nullptr && earlier->watching()) {
            watch = earlier;
        }
    }
    if (watch == nullptr) {
        watch = new CentringWatch(window);
    }
    watch->centre();
}

} // namespace pixavo
