// Answers the modal windows a test brings up: each one that appears goes to the next handler, in
// order. One that no handler expects fails the test and is dismissed, so a test cannot hang on it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace pixavo::testing {

class ModalAnswerer {
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalAnswerer(std::vector<Handler> handlers) : handlers(std::move(handlers)) {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(10);
    }

    std::size_t answered() const { return next; }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (next < handlers.size()) {
            handlers[next++](modal);
            return;
        }
        ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        }
    }

    std::vector<Handler> handlers;
    std::size_t next = 0;
    QTimer timer;
};

} // namespace pixavo::testing
