// Speed of the editor window, on Qt's offscreen platform: selecting a patch until its diagram and
// every parameter panel exist, for each algorithm, and one slider step with real-time editing on,
// from the input event to the message handed to the driver. docs/performance.md holds the numbers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStyleFactory>
#include <QKeyEvent>
#include <QWheelEvent>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/PatchFile.h"
#include "midi/RealTimeLink.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "model/PatchLayout.h"
#include "model/RealTime.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/BenchSupport.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1controlSlider.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/DialogTemplate.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

namespace {

using bench::Clock;

// The main window with one patch of every algorithm, opened as bank patches; "Auto-send" off, so
// that selecting a patch sends nothing.
class EditorRig {
  public:
    EditorRig()
        : previous(SetMessageHandler([](const std::string&, MessageStyle) { return 1; })), driver(true) {
        VF1Settings::SetPath("/dev/null");
        VF1MIDI::Instance().SetDriver(&driver);
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        auto* autoSend = qobject_cast<MokCheckBox*>(window->ControlById(VF1main::kAutoSend));
        autoSend->SetCheck(0);
        for (int a = 0; a < kAlgorithmCount; ++a) {
            VF1Algorithm patch(a);
            window->OpenBankPatch(EditBufferImage(patch.GetPatchData(), 0), 1, a);
            rows[size_t(a)] = window->Patches().GetCurrentIndex();
        }
        QCoreApplication::processEvents();
    }
    ~EditorRig() {
        window.reset();
        VF1MIDI::Instance().SetDriver(nullptr);
        VF1MIDI::Release();
        SetMessageHandler(previous);
    }

    VF1main& Window() { return *window; }
    int RowOf(int algorithm) const { return rows[size_t(algorithm)]; }
    bench::HandOverDriver& Driver() { return driver; }

  private:
    MessageHandler previous;
    bench::HandOverDriver driver;
    std::unique_ptr<VF1main> window;
    std::array<int, kAlgorithmCount> rows{};
};

// Made on first use, gone before the application: its window must not outlive it.
std::unique_ptr<EditorRig> rig;
EditorRig& Rig() {
    if (!rig) rig = std::make_unique<EditorRig>();
    return *rig;
}

// Selecting the patch list row of an algorithm's patch: the old diagram goes, the new one with all
// its buttons and panels is built and its first panel shown. Timed until the selection returns.
void BM_SelectPatch(benchmark::State& state) {
    const int algorithm = static_cast<int>(state.range(0));
    EditorRig& rig = Rig();
    VF1PatchListCtrl* list = rig.Window().PatchListView();
    // Between runs another patch is selected, so that each run builds the diagram anew.
    const int other = rig.RowOf(algorithm == kDefaultAlgorithm ? 0 : kDefaultAlgorithm);
    std::vector<double> ms;
    for (auto _ : state) {
        list->SelectRow(other);
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        list->SelectRow(rig.RowOf(algorithm));
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ms.push_back(bench::Micros(end - start) / 1000.0);
        if (rig.Window().Diagram() == nullptr ||
            rig.Window().Patches().GetCurrent()->GetNumber() != algorithm)
            state.SkipWithError("the patch was not selected");
        QCoreApplication::processEvents();
    }
    int controls = 0;
    for (const auto& pair : rig.Window().Diagram()->GetPairs())
        controls += int(pair->panel->GetControls().size());
    state.counters["controls"] = controls;
    bench::ReportPercentiles(state, ms, "ms");
}
BENCHMARK(BM_SelectPatch)
    ->DenseRange(0, kAlgorithmCount - 1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first slider of algorithm 0's first panel that is no selector, its patch selected.
VF1controlSlider* FirstSlider(EditorRig& rig) {
    rig.Window().PatchListView()->SelectRow(rig.RowOf(0));
    QCoreApplication::processEvents();
    VF1ParamControlWnd* panel = rig.Window().Diagram()->GetSelectedPanel();
    VF1controlSlider* control = nullptr;
    for (const auto& c : panel->GetControls())
        if ((control = qobject_cast<VF1controlSlider*>(c.get())) && !c->GetParam()->IsSetSelector()) break;
    return control;
}

// One notch of the wheel on a slider of the selected panel, with real-time editing on: from the
// wheel event until the parameter message is handed to the driver (the control hears of the
// step when the slider's posted notification arrives).
void BM_SliderStep_ToDriver(benchmark::State& state) {
    EditorRig& rig = Rig();
    VF1controlSlider* control = FirstSlider(rig);
    MokSliderCtrl* slider = control->GetSlider();
    slider->SetRange(control->GetParam()->GetMin(), control->GetParam()->GetMax());
    rig.Window().Session().SetRealTimeEdits(true);
    VF1MIDI::Instance().SetOutDevice(0);
    VF1MIDI::Instance().OpenOutput();
    bench::HandOverDriver& driver = rig.Driver();
    std::vector<double> us;
    constexpr int kSteps = 5000;
    us.reserve(kSteps);
    const QPoint at = slider->rect().center();
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            // Up and down in turn, so that every step changes the value.
            const int delta = i % 2 ? 120 : -120;
            if (control->GetParam()->GetValue() == control->GetParam()->GetMax())
                slider->SetPos(control->GetParam()->GetMin());
            const size_t before = driver.handedOver.size();
            QWheelEvent wheel(at, slider->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            const auto start = Clock::now();
            QApplication::sendEvent(slider, &wheel);
            QCoreApplication::processEvents();
            if (driver.handedOver.size() != before + 1) {
                state.SkipWithError("the step did not reach the driver");
                break;
            }
            us.push_back(bench::Micros(driver.handedOver.back() - start));
        }
    }
    rig.Window().Session().SetRealTimeEdits(false);
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_SliderStep_ToDriver)->Iterations(1)->Unit(benchmark::kMillisecond);

// An output that takes each long message as a MIDI cable would: done once its bytes had their
// time on the wire (320 us a byte), one message after the other.
class WireDriver : public bench::HandOverDriver {
  public:
    WireDriver() : bench::HandOverDriver(false), wire([this] { Run(); }) {}
    ~WireDriver() override {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        wire.join();
    }
    int OpenOutput(unsigned, MidiOutputDriver::Callback cb) override {
        notice = std::move(cb);
        if (notice) notice(kMidiOutOpen);
        return kMidiOk;
    }
    int SendLong(MidiLongMessage& m) override {
        handedOver.push_back(Clock::now());
        std::lock_guard lock(mutex);
        sent.emplace_back(m.data, m.data + m.size);
        queue.push_back(&m);
        changed.notify_all();
        return kMidiOk;
    }
    std::vector<std::vector<uint8_t>> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }

  private:
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            MidiLongMessage* m = queue.front();
            queue.pop_front();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(320 * m->size));
            m->settled = true;
            m->done = true;
            if (notice) notice(kMidiOutDone);
            lock.lock();
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MidiLongMessage*> queue;
    std::vector<std::vector<uint8_t>> sent;
    bool stopping = false;
    MidiOutputDriver::Callback notice;
    std::thread wire;
};

// The window's thread per arrow-key step on a slider with real-time editing on, the unit on a
// MIDI cable's pace: with the MIDI object as the sink (0), the step waits for the send; through
// the link (1), it only queues. Through the link, the unit ends holding the last value.
void BM_SliderStep_WindowThread(benchmark::State& state) {
    EditorRig& rig = Rig();
    const bool linked = state.range(0) != 0;
    VF1controlSlider* control = FirstSlider(rig);
    MokSliderCtrl* slider = control->GetSlider();
    VF1Param& param = *control->GetParam();
    VF1MIDI& midi = VF1MIDI::Instance();
    WireDriver wire;
    midi.SetDriver(&wire);
    midi.SetOutDevice(0);
    std::unique_ptr<UnitLink> link;
    std::unique_ptr<RealTimeLink> edits;
    if (linked) {
        link = std::make_unique<UnitLink>(midi);
        edits = std::make_unique<RealTimeLink>(*link, nullptr);
    }
    EditSession& session = rig.Window().Session();
    session.SetUnit(linked ? static_cast<RealTimeSink*>(edits.get()) : &midi);
    session.SetRealTimeEdits(true);
    slider->setFocus();
    std::vector<double> us;
    const int steps = linked ? 2000 : 200;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            if (param.GetValue() == param.GetMax()) slider->SetPos(param.GetMin());
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            const auto start = Clock::now();
            QApplication::sendEvent(slider, &key);
            QCoreApplication::processEvents();
            us.push_back(bench::Micros(Clock::now() - start));
        }
    }
    session.SetRealTimeEdits(false);
    session.SetUnit(&midi);
    if (link && !link->WaitIdle(Clock::now() + std::chrono::seconds(10))) state.SkipWithError("the link did not end");
    edits.reset();
    link.reset();
    const auto sent = wire.Sent();
    state.counters["sent"] = static_cast<double>(sent.size());
    if (sent.empty()) state.SkipWithError("nothing reached the driver");
    else {
        const std::vector<uint8_t>& last = sent.back();
        const int value = last.size() == 13 ? last[9] * 16 + last[10] : last[9] * 4096 + last[10] * 256 + last[11] * 16 + last[12];
        if (value != param.GetValue()) state.SkipWithError("the unit does not hold the last value");
    }
    midi.CloseOutput();
    midi.SetDriver(&rig.Driver());
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_SliderStep_WindowThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program runs: the Fusion style and the template fonts.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig.reset();
    return 0;
}
