// The diagram and its panels inside the main window, talking to the built-in virtual unit: the
// diagram follows the current patch, and what the controls change reaches the unit as the window
// and the patch arrange it (one message per slider step, whole blocks for selectors, the patch
// twice when one variable-position block pushes the other).

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/RealTimeLink.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnit.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/RealTime.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/QuickTimings.h"
#include "ui/editor/PanelLayout.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1controlSlider.h"
#include "session/EditSession.h"
#include "ui/dialogs/VF1RcvPatchDlg.h"
#include "ui/editor/VF1GlobalSection.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokSliderCtrl.h"

#include "tests/ui/EditorTestSupport.h"

namespace {

// Turns the wheel over the slider: each notch toward the user raises the value by one.
void Wheel(MokSliderCtrl* slider, int notches) {
    const QPoint at = slider->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, slider->mapToGlobal(at), {}, {0, notches > 0 ? -120 : 120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        QCoreApplication::processEvents();
    }
}

} // namespace

class EditorWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MidiSystem> devices;
    std::unique_ptr<VF1main> window;
    RecordedMessages messages;
    std::mutex receivedMutex;
    std::vector<VirtualUnit::Received> received;

    // The program's wiring: a link over the MIDI object, real-time edits handed to it whose
    // deliveries come back to the window's thread, and a session sending through them.
    struct Wiring {
        explicit Wiring(VF1MIDI& midi)
            : link(midi), edits(link, nullptr,
                                [](std::function<void()> delivered) {
                                    QMetaObject::invokeMethod(qApp, std::move(delivered), Qt::QueuedConnection);
                                }),
              session(&edits) {}
        UnitLink link;
        RealTimeLink edits;
        EditSession session;
    };
    // The fixture's window replaced by one over wiring, as the program makes it.
    void OpenOver(Wiring& wiring) {
        window.reset();
        window = std::make_unique<VF1main>(VF1MIDI::Instance(), wiring.session, wiring.link);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    VF1main& W() { return *window; }
    VF1FXControlWnd& Diagram() { return *window->Diagram(); }
    std::vector<VirtualUnit::Received> Received() {
        std::lock_guard lock(receivedMutex);
        return received;
    }
    void Forget() {
        std::lock_guard lock(receivedMutex);
        received.clear();
    }
    void ChooseAlgorithm(int algorithm) {
        auto* list = qobject_cast<QComboBox*>(W().ControlById(VF1main::kAlgorithmList));
        list->setCurrentIndex(AlgorithmRow(algorithm));
        emit list->activated(list->currentIndex());
    }
    // The pair of a block, in diagram order.
    int PairOf(const VF1Effect* block) {
        const auto& pairs = Diagram().GetPairs();
        for (size_t k = 0; k < pairs.size(); ++k)
            if (pairs[k]->button->GetBlock() == block) return int(k);
        return -1;
    }
    void SelectBlock(const VF1Effect* block) {
        QTest::mouseClick(Diagram().GetPairs()[size_t(PairOf(block))]->button.get(), Qt::LeftButton);
    }
    VF1controlSlider* SliderOf(const VF1Param* param) {
        for (const auto& c : Diagram().GetSelectedPanel()->GetControls())
            if (c->GetParam() == param) return qobject_cast<VF1controlSlider*>(c.get());
        return nullptr;
    }

  private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        VF1Settings::SetPath(dir->filePath(QStringLiteral("settings.cfg")).toStdString());
        devices = std::make_unique<MidiSystem>(false);
        devices->Virtual().SetPacing(0);
        devices->Virtual().Unit().SetListener([this](const VirtualUnit::Received& r) {
            std::lock_guard lock(receivedMutex);
            received.push_back(r);
        });
        VF1MIDI::Instance().SetDriver(devices.get());
        VF1MIDI::Instance().SetTimings(QuickTimings());
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        VF1MIDI::Release();
        devices.reset();
        Forget();
    }

    void diagramFollowsTheCurrentPatch() {
        QCOMPARE(Diagram().GetPatch(), W().Patches().GetCurrent());
        QCOMPARE(Diagram().GetSelectedEffect(), W().Patches().GetCurrent()->GetBlock(0));
        QVERIFY(Diagram().GetSelectedPanel()->isVisible());

        QPointer<VF1FXControlWnd> before = W().Diagram();
        ChooseAlgorithm(21);
        QVERIFY(before.isNull());
        QCOMPARE(Diagram().GetLayout().GetAlgorithm(), 21);
        QCOMPARE(Diagram().GetPatch(), W().Patches().GetCurrent());

        // Another row of the patch list: its own diagram; back again: a new one for the first.
        W().AddPatch();
        W().PatchListView()->SelectRow(1);
        QCOMPARE(Diagram().GetPatch(), W().Patches().GetAt(1));
        W().PatchListView()->SelectRow(0);
        QCOMPARE(Diagram().GetLayout().GetAlgorithm(), 21);
    }

    void sliderStepIsOneMessageToTheUnit() {
        ChooseAlgorithm(0); // auto-send: the patch goes to the edit buffer and real-time editing is on
        QVERIFY(W().Session().RealTimeEdits());
        VF1Effect* eq = W().Patches().GetCurrent()->GetBlock(3);
        SelectBlock(eq);
        VF1controlSlider* control = SliderOf(PanelLayout::ShownParams(*eq)[0]);
        QVERIFY(control != nullptr);
        QTRY_COMPARE(Received().size(), size_t(3));
        Forget();
        const int address = control->GetParam()->RealTimeAddress();
        Wheel(control->GetSlider(), 1);
        QTRY_COMPARE(Received().size(), size_t(1));
        const VirtualUnit::Received message = Received().front();
        QCOMPARE(message.length, size_t(13));
        QCOMPARE(int(message.address[0]), 0x20);
        QCOMPARE(message.address[1] * 256 + message.address[2], address);
        QVERIFY(message.checksumOk);
        // Nothing follows it: a while without a second message.
        QTest::qWait(30);
        QCOMPARE(Received().size(), size_t(1));
    }

    // Through the link to the unit, as the program runs: arrow keys 2 ms apart on a slider cost
    // the window next to nothing each, and the unit ends holding what the window shows.
    void linkedKeyStepsEndAtTheLastValue() {
        // The program's own waits: a send waited for on the window's thread would take 10 ms.
        VF1MIDI::Instance().SetTimings(MidiTimings{});
        Wiring wiring(VF1MIDI::Instance());
        UnitLink& link = wiring.link;
        W().Session().SetUnit(&wiring.edits);
        ChooseAlgorithm(0);
        // Real-time edits start once the link has delivered the patch Auto-send sent.
        QTRY_VERIFY(W().Session().RealTimeEdits());
        VF1Effect* eq = W().Patches().GetCurrent()->GetBlock(3);
        SelectBlock(eq);
        VF1controlSlider* control = SliderOf(PanelLayout::ShownParams(*eq)[0]);
        QVERIFY(control != nullptr);
        control->GetSlider()->setFocus();
        QTRY_COMPARE(Received().size(), size_t(3));
        QTest::keyClick(control->GetSlider(), Qt::Key_Home);
        const int start = control->GetParam()->GetValue();
        std::chrono::steady_clock::duration slowest{};
        for (int i = 0; i < 60; ++i) {
            const auto before = std::chrono::steady_clock::now();
            QTest::keyClick(control->GetSlider(), i < 50 ? Qt::Key_Right : Qt::Key_Left);
            // The slider's notification is posted: the step is taken here.
            QCoreApplication::processEvents();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
            QTest::qWait(2);
        }
        QVERIFY(control->GetParam()->GetValue() != start);
        QVERIFY2(slowest < std::chrono::milliseconds(8), "a key waited for the wire");
        QVERIFY(link.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
        QTRY_VERIFY(devices->Virtual().Unit().Patch(-1) == W().Patches().GetCurrent()->GetPatchData());
        W().Session().SetUnit(&VF1MIDI::Instance());
    }

    // A window over the link: Send hands the patch over and the window goes on at once. What it
    // changes follows once the unit has the patch: the patch sent counts as stored, an edit made
    // while it was on its way keeps the patch edited, and real-time edits start.
    void sendOverTheLinkLeavesTheWindowFree() {
        VF1MIDI::Instance().SetTimings(MidiTimings{});
        Wiring wiring(VF1MIDI::Instance());
        OpenOver(wiring);
        std::vector<PatchData> sent;
        connect(window.get(), &VF1main::patchSent, this,
                [&sent](const PatchData& data, PatchTarget, const PatchData&) { sent.push_back(data); });
        const PatchData data = W().Patches().GetCurrent()->GetPatchData();

        const auto before = std::chrono::steady_clock::now();
        QTest::mouseClick(W().ControlById(VF1main::kSend), Qt::LeftButton);
        QVERIFY2(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(50), "Send waited for the wire");
        QVERIFY(sent.empty());
        VF1Param& level = *W().Patches().GetCurrent()->GetBlock(0)->LiveParams().back();
        level.SetValue(level.GetValue() == level.GetMin() ? level.GetMax() : level.GetMin());
        W().History().Flush();

        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), size_t(1), 5000);
        QVERIFY(sent[0] == data);
        QVERIFY(devices->Virtual().Unit().Patch(-1) == data);
        QVERIFY(W().History().IsEdited(W().Patches().GetCurrentIndex()));
        QVERIFY(W().History().Reference(W().Patches().GetCurrentIndex()) == data);
        QVERIFY(W().Session().RealTimeEdits());
        window.reset();
    }

    // Request over the link: the receive dialog is a view of the reception's ticket, shown without
    // holding the window's thread; its Load takes the patch, which opens as a new row.
    void requestOverTheLinkIsAViewOfItsTicket() {
        Wiring wiring(VF1MIDI::Instance());
        OpenOver(wiring);
        const PatchData held = devices->Virtual().Unit().Patch(-1);
        const auto before = std::chrono::steady_clock::now();
        QTest::mouseClick(W().ControlById(VF1main::kRequest), Qt::LeftButton);
        QVERIFY2(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(50),
                 "Request waited for the reception");
        VF1RcvPatchDlg* view = W().findChild<VF1RcvPatchDlg*>();
        QVERIFY(view != nullptr);
        QVERIFY(view->isVisible() && view->isModal());
        QPushButton* load = nullptr;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Load")) load = button;
        QVERIFY(load != nullptr);
        QTRY_VERIFY(load->isEnabled());
        QCOMPARE(W().Patches().GetCount(), 1);
        QTest::mouseClick(load, Qt::LeftButton);
        QTRY_COMPARE(W().Patches().GetCount(), 2);
        QVERIFY(W().Patches().GetCurrent()->GetPatchData() == held);
        QTRY_VERIFY(W().findChild<VF1RcvPatchDlg*>() == nullptr);
        QVERIFY(W().Session().RealTimeEdits());

        // Cancel ends the reception with nothing opened and nothing said.
        messages.texts.clear();
        QTest::mouseClick(W().ControlById(VF1main::kRequest), Qt::LeftButton);
        view = W().findChild<VF1RcvPatchDlg*>();
        QVERIFY(view != nullptr);
        view->reject();
        QVERIFY(wiring.link.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
        QTest::qWait(50);
        QCOMPARE(W().Patches().GetCount(), 2);
        QVERIFY(messages.texts.empty());
        window.reset();
    }

    // A request that cannot go out over the link: its failure is said while the view still waits,
    // not when the reception ends, and a patch sent by hand from the unit is still taken.
    void requestThatCannotGoOutIsSaidWhileTheViewWaits() {
        Wiring wiring(VF1MIDI::Instance());
        OpenOver(wiring);
        VF1MIDI::Instance().SetOutDevice(7);
        messages.texts.clear();
        QTest::mouseClick(W().ControlById(VF1main::kRequest), Qt::LeftButton);
        VF1RcvPatchDlg* view = W().findChild<VF1RcvPatchDlg*>();
        QVERIFY(view != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), size_t(1), 5000);
        QVERIFY(QString::fromStdString(messages.texts.front()).startsWith("Error opening MIDI output device"));
        QVERIFY(view->isVisible());
        devices->Virtual().Unit().SendPatchByHand(-1);
        QPushButton* load = nullptr;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Load")) load = button;
        QVERIFY(load != nullptr);
        QTRY_VERIFY(load->isEnabled());
        QTest::mouseClick(load, Qt::LeftButton);
        QTRY_COMPARE(W().Patches().GetCount(), 2);
        QVERIFY(wiring.link.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
        QTest::qWait(50);
        QCOMPARE(messages.texts.size(), size_t(1));
        VF1MIDI::Instance().SetOutDevice(0);
        messages.texts.clear();
        window.reset();
    }

    // Global Get and Set over the link: each hands its transaction over and returns; what Get read
    // reaches the controls once it has come, and Set gives the unit back what it gave.
    void globalsOverTheLink() {
        GlobalRecord record;
        record.outLevel = 37;
        record.nsThreshold = 12;
        record.reverbLevel = 80;
        record.output = 3;
        record.tempo = 121;
        record.directMix = 1;
        QVERIFY(VF1MIDI::Instance().SetGlobal(record));
        Wiring wiring(VF1MIDI::Instance());
        OpenOver(wiring);
        auto* output = qobject_cast<QComboBox*>(W().ControlById(VF1GlobalSection::kOutputList));
        QVERIFY(output != nullptr);
        QVERIFY(output->currentIndex() != record.output);
        W().GlobalSection().GetFromUnit();
        QVERIFY(output->currentIndex() != record.output);
        QTRY_COMPARE(output->currentIndex(), record.output);

        const auto held = devices->Virtual().Unit().Global();
        QVERIFY(VF1MIDI::Instance().SetGlobal(GlobalRecord{}));
        QVERIFY(devices->Virtual().Unit().Global() != held);
        W().GlobalSection().SetToUnit();
        QVERIFY(wiring.link.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
        QVERIFY(devices->Virtual().Unit().Global() == held);
        QVERIFY(messages.texts.empty());
        window.reset();
    }

    void passingTheOtherBlockSendsThePatchTwice() {
        ChooseAlgorithm(0);
        VF1Algorithm& patch = *W().Patches().GetCurrent();
        VF1Effect* preamp = patch.GetPositionBlocks()[0]; // "3rd"
        VF1Effect* mod = patch.GetPositionBlocks()[1];    // "6th"
        SelectBlock(preamp);
        VF1controlSlider* position = SliderOf(preamp->GetPositionParam());
        QVERIFY(position != nullptr);
        const std::vector<VF1control*> controls = [&] {
            std::vector<VF1control*> list;
            for (const auto& c : Diagram().GetSelectedPanel()->GetControls()) list.push_back(c.get());
            return list;
        }();
        // The auto-send of the chosen algorithm: the patch's three messages.
        QTRY_COMPARE(Received().size(), size_t(3));

        // "3rd" to "5th" moves only the preamp: a position message each, no patch.
        Forget();
        Wheel(position->GetSlider(), 2);
        QCOMPARE(PairOf(preamp), 4);
        QTRY_COMPARE(Received().size(), size_t(2));

        // "6th" passes the modulation slot, which steps back to "5th": the two position messages,
        // then the whole patch twice (three messages each).
        Forget();
        Wheel(position->GetSlider(), 1);
        QCOMPARE(mod->GetPositionParam()->GetValue(), 4);
        QCOMPARE(PairOf(mod), 4);
        QCOMPARE(PairOf(preamp), 5);
        QTRY_COMPARE(Received().size(), size_t(2 + 2 * 3));
        for (int k = 0; k < 9; ++k)
            QCOMPARE(Diagram().GetPairs()[size_t(k)]->button->pos(), Diagram().GetLayout().ButtonPoint(k));
        // The panel and its controls were kept.
        QCOMPARE(Diagram().GetSelectedEffect(), preamp);
        for (size_t i = 0; i < controls.size(); ++i)
            QCOMPARE(Diagram().GetSelectedPanel()->GetControls()[i].get(), controls[i]);
    }

    void selectorRebuildsTheSelectedPanel() {
        ChooseAlgorithm(0);
        VF1Effect* mod = W().Patches().GetCurrent()->GetBlock(5);
        SelectBlock(mod);
        VF1ParamControlWnd* panel = Diagram().GetSelectedPanel();
        VF1controlSlider* selector = qobject_cast<VF1controlSlider*>(panel->GetControls().front().get());
        QVERIFY(selector != nullptr && selector->GetParam()->IsSetSelector());
        // The auto-send of the chosen algorithm: the patch's three messages.
        QTRY_COMPARE(Received().size(), size_t(3));
        Forget();
        Wheel(selector->GetSlider(), 1); // Harmonist to Flanger
        QCOMPARE(panel->GetControls().front().get(), selector);
        std::vector<VF1Param*> shown;
        for (const auto& c : panel->GetControls()) shown.push_back(c->GetParam());
        QCOMPARE(shown, PanelLayout::ShownParams(*mod));
        QCOMPARE(shown.back()->GetLabel(), std::string("[FL] "));
        QVERIFY(panel->isVisible());
        // The whole block, as one message.
        QTRY_COMPARE(Received().size(), size_t(1));
        QVERIFY(Received().front().length > 13);
    }
};

QTEST_MAIN(EditorWindowTest)
#include "EditorWindow_test.moc"
