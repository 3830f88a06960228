#pragma once
// The tests' crashing window: a child process that keeps its session, edits, says so once its
// session holds the edit, and runs until the test kills it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <string>

#include "midi/VF1MIDI.h"
#include "midi/drivers/MidiSystem.h"
#include "model/Report.h"

// What the child starts with: the toolkit, and the MIDI object on a system of its own; every
// message answered "Yes" unseen.
struct SessionChildProgram {
    SessionChildProgram(int& argc, char** argv) : app(argc, argv), devices(false) {
        SetMessageHandler([](const std::string&, MessageStyle) { return 1; });
        VF1MIDI::Instance().SetDriver(&devices);
    }
    QApplication app;
    MidiSystem devices;
};

// Prints line once this process's own session file in folder holds marker, and runs until killed.
inline int SayWhenKeptAndWait(const QString& folder, const QByteArray& marker, const std::string& line) {
    const QString own = QStringLiteral("session-%1-").arg(QCoreApplication::applicationPid());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const QString& name : QDir(folder).entryList({own + QLatin1Char('*')}, QDir::Files)) {
            QFile file(folder + QLatin1Char('/') + name);
            if (!name.contains(QLatin1Char('.')) && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains(marker)) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                poll.stop();
            }
        }
    });
    poll.start(20);
    return QCoreApplication::exec();
}
