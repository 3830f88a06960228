#pragma once
// What the tests that drag with the real pointer of an X server share: a press, a move in steps
// and a release, run by xdotool with a key held throughout when asked, the wait for the script's
// end, and a bank slot's name as the tests compare it.

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

#include "library/VF1Bank.h"

// Starts the drag in xdotool: presses at from, moves in steps to to and releases there, holding
// key (if any) throughout. False when xdotool does not start.
inline bool StartPointerDrag(QProcess& xdotool, QPoint from, QPoint to, const QString& key = {}, int steps = 6) {
    QStringList args;
    if (!key.isEmpty()) args << QStringLiteral("keydown") << key;
    args << QStringLiteral("mousemove") << QString::number(from.x()) << QString::number(from.y())
         << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousedown") << QStringLiteral("1");
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
             << QString::number(at.x()) << QString::number(at.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    if (!key.isEmpty()) args << QStringLiteral("keyup") << key;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForStarted();
}

// The pointer's script ran to its end (waiting for it if it still runs).
inline bool PointerDragDone(QProcess& xdotool) {
    if (xdotool.state() != QProcess::NotRunning && !xdotool.waitForFinished(5000)) return false;
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// A slot's patch name without its padding.
inline std::string SlotName(const VF1Bank& bank, int slot) {
    std::string name = bank.GetAt(slot)->GetName();
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}
