#pragma once
// The main of a window benchmark: Qt on the platform QT_QPA_PLATFORM names (offscreen when it names
// none), the template fonts, the program's messages answered and dropped, then the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "model/Report.h"
#include "ui/widgets/DialogTemplate.h"

inline int RunWindowBenchmarks(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The offscreen platform's notes about window stacking would fill the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    InstallFontSubstitutions();
    // Messages (none are expected) would stop the run; they are dropped.
    SetMessageHandler([](const std::string&, MessageStyle) { return 1; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
