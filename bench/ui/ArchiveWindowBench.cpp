// The archive window over 100,000 patches: from the request to the first paint (the archive opened,
// the whole archive found and sorted, the visible rows fetched and drawn), each keystroke of a
// search to its rows drawn, and scrolling the results from top to bottom a page at a time, each
// step drawn. Runs on the platform QT_QPA_PLATFORM names (offscreen when it names none).
//
// QUELLIN_BENCH_ARCHIVE=FILE keeps the generated archive in FILE from one run to the next.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "bench/ui/WindowBenchMain.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"
#include "session/EditSession.h"
#include "tests/support/TestSupport.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchiveView.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/widgets/DialogTemplate.h"

namespace {

constexpr int kPatches = 100000;

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// The archive's file, made once: 100,000 generated patches, each seen in a bank file.
const std::string& LargeArchive() {
    static const std::string path = [] {
        const char* kept = std::getenv("QUELLIN_BENCH_ARCHIVE");
        const std::string file = kept ? kept : Folder().filePath(QStringLiteral("archive.db")).toStdString();
        auto archive = std::move(Archive::Open(file).archive);
        if (archive->Stats().patches >= kPatches) return file;
        std::vector<Sighted> batch;
        for (int i = 0; i < kPatches; ++i) {
            Sighted s;
            s.data = GeneratedPatchData(static_cast<uint32_t>(i) * 7919u + 17u);
            s.kind = SightingKind::Found;
            s.place = {Place::Type::File, "/collection/bank" + std::to_string(i / 202) + ".syx", i % 202};
            batch.push_back(std::move(s));
            if (batch.size() == 1000) {
                archive->Record(batch);
                batch.clear();
            }
        }
        return file;
    }();
    return path;
}

std::unique_ptr<ArchiveWindow> MakeWindow() {
    // No audition is made: a session for the window to hold, kept to the end of the run.
    static EditSession* const session = new EditSession(&VF1MIDI::Instance());
    auto window = std::make_unique<ArchiveWindow>(std::move(Archive::Open(LargeArchive()).archive),
                                                  VF1MIDI::Instance(), *session, ArchiveWindow::Links{});
    return window;
}

void WaitForPaint(const bool& painted) {
    while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The time this thread has run: on a machine shared with other work, the figure that does not
// count the time others ran (the offscreen platform draws on this thread too).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One sample: the wall-clock time and this thread's.
class Sample {
  public:
    Sample() : cpu(ThreadCpuMs()) { clock.start(); }
    double WallMs() const { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }
    double CpuMs() const { return ThreadCpuMs() - cpu; }

  private:
    QElapsedTimer clock;
    double cpu;
};

struct Samples {
    std::vector<double> wall, cpu;
    void Add(const Sample& s) {
        wall.push_back(s.WallMs());
        cpu.push_back(s.CpuMs());
    }
};

void Report(benchmark::State& state, Samples samples) {
    for (auto& [name, values] : {std::pair{std::string(""), &samples.wall}, std::pair{std::string("cpu_"), &samples.cpu}}) {
        if (values->empty()) return;
        std::sort(values->begin(), values->end());
        state.counters[name + "median_ms"] = (*values)[values->size() / 2];
        state.counters[name + "p99_ms"] = (*values)[std::min(values->size() - 1, values->size() * 99 / 100)];
        state.counters[name + "max_ms"] = values->back();
    }
}

// From the request (the window made over a connection of its own) to its first frame drawn.
void BM_ArchiveWindow_FirstPaint(benchmark::State& state) {
    LargeArchive();
    Samples samples;
    for (auto _ : state) {
        const Sample sample;
        auto window = MakeWindow();
        bool painted = false;
        QObject::connect(window.get(), &ArchiveWindow::painted, [&painted] { painted = true; });
        window->ShowFor(nullptr);
        WaitForPaint(painted);
        samples.Add(sample);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Report(state, samples);
}
BENCHMARK(BM_ArchiveWindow_FirstPaint)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each key of what a user types, from the key to the results drawn.
void BM_ArchiveWindow_Keystroke(benchmark::State& state) {
    auto window = MakeWindow();
    window->ShowFor(nullptr);
    QCoreApplication::processEvents();
    auto* box = qobject_cast<QLineEdit*>(window->ControlById(ArchiveWindow::kSearchBox));
    const std::vector<std::string> texts = {"slap echo", "warm pad", "hall 12", "crunch lead", "zzz"};
    Samples samples;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            box->clear();
            QCoreApplication::processEvents();
            for (const char c : text) {
                const Sample sample;
                box->insert(QString(QChar::fromLatin1(c)));
                window->Search();
                window->Results()->viewport()->repaint();
                samples.Add(sample);
            }
        }
    }
    Report(state, samples);
}
BENCHMARK(BM_ArchiveWindow_Keystroke)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The results scrolled from the first row to the last a page at a time, each page drawn: the
// longest frame is what the user would see stutter.
void BM_ArchiveWindow_ScrollAll(benchmark::State& state) {
    auto window = MakeWindow();
    window->ShowFor(nullptr);
    QCoreApplication::processEvents();
    ArchiveView* view = window->Results();
    QScrollBar* bar = view->verticalScrollBar();
    Samples samples;
    for (auto _ : state) {
        window->Model().Forget();
        bar->setValue(0);
        QCoreApplication::processEvents();
        const int step = std::max(1, bar->pageStep());
        for (int at = 0; at <= bar->maximum(); at += step) {
            const Sample sample;
            bar->setValue(at);
            view->viewport()->repaint();
            samples.Add(sample);
        }
    }
    state.counters["frames"] = static_cast<double>(samples.wall.size());
    Report(state, samples);
}
BENCHMARK(BM_ArchiveWindow_ScrollAll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
