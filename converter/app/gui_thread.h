// Calls from any thread into the thread of a Qt object (the GUI thread for a widget).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace pixavo {

// Runs `call` on the thread of `context` and returns when it has run there.
template <typename Call> void run_and_wait(QObject& context, Call call) {
    if (QThread::currentThread() == context.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::BlockingQueuedConnection);
    }
}

// Runs `call` on the thread of `context`: at once there, queued from any other thread.
template <typename Call> void post(QObject& context, Call call) {
    QMetaObject::invokeMethod(&context, std::move(call), Qt::AutoConnection);
}

// Runs `call` on the thread of `context` later, also when called there: after the events already
// waiting.
template <typename Call> void post_later(QObject& context, Call call) {
    QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
}

} // namespace pixavo
