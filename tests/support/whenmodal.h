#pragma once
// Acting on a modal widget from inside its own event loop: the test arms the watch, then runs the
// code that opens the widget.

#include <QApplication>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs act on the next modal widget of type T once it is shown.
template <class T>
void WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget)
            return;
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start();
}

} // namespace testsupport
