#include "window_centring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pixavo {
namespace {

// The size a window's contents ask for, as show() works it out for a window the program has not
// sized (its size hint, the height its width needs, room for what grows), without the bound of
// two thirds of the screen that show() adds: the centring fits the window to the screen itself.
QSize contents_size(const QWidget& window) {
    QSize size = window.sizeHint();
    if (!size.isValid()) {
        return window.size(); // nothing to go by: as it is
    }
    if (const QLayout* layout = window.layout()) {
        if (layout->hasHeightForWidth()) {
            size.setHeight(layout->totalHeightForWidth(size.width()));
        }
        const Qt::Orientations grows = layout->expandingDirections();
        if (grows & Qt::Horizontal) {
            size.setWidth(std::max(size.width(), 200));
        }
        if (grows & Qt::Vertical) {
            size.setHeight(std::max(size.height(), 100));
        }
    }
    return size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
}

// Resizes a window without taking over its size: a window that the program has not resized yet
// is still sized by show() and by the centring afterwards.
void resize_as_placed(QWidget& window, const QSize& size) {
    if (size == window.size()) {
        return;
    }
    const bool sized_by_program = window.testAttribute(Qt::WA_Resized);
    window.resize(size);
    window.setAttribute(Qt::WA_Resized, sized_by_program);
}

// The border and title bar around the window, as far as the window system has told them yet.
QMargins frame_margins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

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

    // Gives a window the program has not sized the size of its contents, then centres it (which
    // makes it smaller where the screen is). Moving and resizing send events back here, which wait.
    void centre() {
        if (centring_) {
            return;
        }
        centring_ = true;
        if (!window_.testAttribute(Qt::WA_Resized)) {
            resize_as_placed(window_, contents_size(window_));
        }
        centre_on_screen(window_);
        centred_for_ = window_.frameGeometry().size();
        contents_for_ = contents_size(window_);
        centring_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (finished_ || centring_) {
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

    // The frame's size covers both the window's size and the frame the window manager added;
    // the contents' size, the contents added or changed since (when the window's size is ours).
    void centre_if_changed() {
        if (window_.frameGeometry().size() != centred_for_ ||
            (!window_.testAttribute(Qt::WA_Resized) && contents_size(window_) != contents_for_)) {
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
    QSize contents_for_;
    bool centring_ = false;
    bool finished_ = false;
};

} // namespace

QPoint centred_position(const QRect& screen, const QSize& window) {
    return screen.topLeft() +
           QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2);
}

QPoint placed_position(const QRect& screen, const QRect& available, const QSize& frame) {
    const QPoint centred = centred_position(screen, frame);
    // On each axis: no further right (down) than leaves the far edge inside, then no further
    // left (up) than the near edge; the near edge wins for a frame larger than the area.
    const auto within = [](int start, int length, int area_start, int area_length) {
        return std::max(std::min(start, area_start + area_length - length), area_start);
    };
    return {within(centred.x(), frame.width(), available.x(), available.width()),
            within(centred.y(), frame.height(), available.y(), available.height())};
}

QSize fitted_size(const QSize& size, const QMargins& frame, const QSize& available,
                  const QSize& minimum) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    return size.boundedTo(room).expandedTo(minimum.boundedTo(size));
}

void centre_on_screen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    resize_as_placed(window, fitted_size(window.size(), frame_margins(window), available.size(),
                                         window.minimumSize()));
    window.move(placed_position(screen->geometry(), available, window.frameGeometry().size()));
}

void centre_when_settled(QWidget& window) {
    window.ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = window.layout()) {
        layout->activate();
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
