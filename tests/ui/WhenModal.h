#pragma once
// Driving modal dialogs and popup menus from a test: exec() runs its own loop, so the test acts
// from a timer.

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <functional>

// Runs action on the first modal dialog of class T once it is up (polling, as modal loops run).
template <class T> void WhenModal(std::function<void(T*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        }
    });
    poll->start(20);
}

// Runs action on the first popup menu once it is up.
inline void WhenMenu(std::function<void(QMenu*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll->stop();
            poll->deleteLater();
            action(menu);
        }
    });
    poll->start(20);
}
