#pragma once
// A transaction's end brought back to the window's thread: the link tells its outcome on its
// worker, while the window's objects live on the window's thread. Where the port runs the
// transaction on that thread already, the end is taken at once.

#include <QCoreApplication>
#include <QPointer>

#include <utility>

#include "midi/UnitLink.h"

// then(receiver, outcome) runs on the window's thread; receiver is null if it went meanwhile.
template <class Receiver, class Then>
UnitPort::Done OnWindowThread(Receiver* receiver, Then then) {
    return [receiver = QPointer<Receiver>(receiver), then = std::move(then)](const LinkOutcome& outcome) {
        QMetaObject::invokeMethod(qApp, [receiver, then, outcome] { then(receiver.data(), outcome); });
    };
}
