// The sound-design windows in the main window on the offscreen platform, talking to the built-in
// virtual unit: Mutate is one step and the unit hears each changed block once; a morph drag keeps
// to the wire's bytes and leaves the unit holding the patch shown, one step a drag; locks hold
// through Mutate, Randomize and the hill-climb's rounds; the hill-climb's rounds come again from
// their seed, Back, Next and Keep do what they say; every control is reached by Tab and named.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "design/HillClimb.h"
#include "design/MidiWire.h"
#include "design/Morph.h"
#include "design/PatchChanges.h"
#include "model/Random.h"
#include "model/RealTime.h"
#include "model/tables/AlgorithmInfo.h"
#include "session/PatchHistory.h"
#include "tests/ui/VirtualUnitRig.h"
#include "tests/ui/WhenModal.h"
#include "ui/editor/CandidateButton.h"
#include "ui/editor/DesignEdits.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1HillClimbDlg.h"
#include "ui/editor/VF1MorphDlg.h"
#include "ui/editor/VF1MutateDlg.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

namespace {

using Clock = std::chrono::steady_clock;

// What reached the unit, send by send: when a send's first message arrived and how many bytes
// it carried. The window sends on its own thread and the built-in unit takes each message as it
// is sent, so what arrived since the last send ended is the send that ends now.
class Arrivals {
  public:
    struct Send {
        Clock::time_point at;
        size_t bytes = 0;
        int planned = -1; // what the sender said it sent
    };
    void Add(const VirtualUnit::Received& m) {
        const std::lock_guard lock(mutex);
        if (!open) {
            sends.push_back({Clock::now(), 0});
            open = true;
        }
        // A SysEx message's length counts from its F0 to its F7.
        sends.back().bytes += m.length;
    }
    void EndSend(int planned) {
        const std::lock_guard lock(mutex);
        if (!open) sends.push_back({Clock::now(), 0});
        sends.back().planned = planned;
        open = false;
    }
    // The sends so far, and whether a send is still open (something arrived after the last end).
    std::pair<std::vector<Send>, bool> Take() {
        const std::lock_guard lock(mutex);
        const bool wasOpen = std::exchange(open, false);
        return {std::exchange(sends, {}), wasOpen};
    }

  private:
    std::mutex mutex;
    std::vector<Send> sends;
    bool open = false;
};

bool BlockBytesEqual(const PatchData& a, const PatchData& b, const BlockSpan& span) {
    const int from = kHeaderHalfSize + span.start;
    return std::equal(a.begin() + from, a.begin() + from + span.size, b.begin() + from);
}

} // namespace

class SoundDesignTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    VF1main& W() { return *window; }
    PatchHistory& H() { return window->History(); }
    VF1Algorithm& Patch() { return *W().Patches().GetCurrent(); }
    PatchData Data() { return Patch().GetPatchData(); }
    int Steps(int row = -1) { return H().Steps(row < 0 ? W().Patches().GetCurrentIndex() : row)->Count(); }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    void StartRealTime() {
        Click(W().ControlById(VF1main::kSend));
        QVERIFY(W().Session().RealTimeEdits());
        QTest::qWait(10);
        log.Take();
        arrivals.Take();
    }
    void ChooseAlgorithm(int number) {
        auto* list = qobject_cast<QComboBox*>(W().ControlById(VF1main::kAlgorithmList));
        list->setCurrentIndex(AlgorithmRow(number));
        emit list->activated(AlgorithmRow(number));
    }
    // A second patch of the current one's algorithm, randomised, after the last row.
    void AddPartner(uint32_t seed) {
        const int current = W().Patches().GetCurrentIndex();
        PatchData data = Data();
        VF1Algorithm partner(Patch().GetNumber());
        {
            // A patch of the test's own, in no session: neither the unit nor the history hears it.
            SeededDraws draws(seed);
            for (int b = 0; b < partner.GetBlockCount(); ++b)
                if (!partner.GetBlock(b)->IsMaster()) partner.GetBlock(b)->RandomiseAll();
        }
        partner.SetName("Partner");
        QVERIFY(W().KeepPatch(partner.GetPatchData(), partner.GetPatchData()));
        QCOMPARE(W().Patches().GetCurrentIndex(), current);
        QVERIFY(Data() == data);
    }
    VF1FXButton* Button(int block) {
        for (const auto& pair : W().Diagram()->GetPairs())
            if (pair->button->GetId() == VF1FXButton::kFirstId + block) return pair->button.get();
        return nullptr;
    }
    // Locks or unlocks a block as the user does: from the diagram's context menu, opened by the
    // mouse or, on the focused button, by Shift+F10.
    void LockFromMenu(int block, bool locked, QContextMenuEvent::Reason how = QContextMenuEvent::Mouse) {
        VF1FXButton* button = Button(block);
        QVERIFY(button);
        bool found = false;
        WhenMenu([&](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QStringLiteral("Lock "))) {
                    found = true;
                    QCOMPARE(action->isChecked(), !locked);
                    action->trigger();
                }
            menu->close();
        });
        if (how == QContextMenuEvent::Keyboard) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(button, &event);
        }
        QVERIFY(found);
        QCOMPARE(W().IsBlockLocked(block), locked);
        QCOMPARE(Button(block)->IsLocked(), locked);
    }

    std::unique_ptr<VF1main> window;
    HeardLog log;
    Arrivals arrivals;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    void init() {
        StartUnit();
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Unit().SetListener([this](const VirtualUnit::Received& m) {
            log.Add(m);
            arrivals.Add(m);
        });
        log.Take();
    }

    void cleanup() {
        Unit().SetListener({});
        window.reset();
        StopUnit();
    }

    // Each Apply is one step; with real-time editing on, the unit hears one block message for the
    // selected block, the patch for the whole patch, and never one message per value; undo gives
    // the patch back, and the unit with it.
    void mutateIsOneStepThatTheUnitHearsOnce_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("selected block") << false;
        QTest::newRow("whole patch") << true;
    }
    void mutateIsOneStepThatTheUnitHearsOnce() {
        QFETCH(bool, whole);
        ChooseAlgorithm(0);
        StartRealTime();
        VF1MutateDlg* panel = W().OpenMutate();
        QVERIFY(panel->isVisible());
        W().Diagram()->SelectButton(VF1FXButton::kFirstId + 2);
        panel->SetAmount(70);
        panel->SetWholePatch(whole);
        const PatchData before = Data();
        const int steps = Steps();
        const std::vector<BlockSpan> spans = BlockSpans(Patch());
        SeedRandom(11);
        Click(panel->ControlById(VF1MutateDlg::kApply));
        const PatchData after = Data();
        QVERIFY(after != before);
        QCOMPARE(Steps(), steps + 1);
        QTest::qWait(10);
        const QString heard = log.Take();
        const PatchChanges changes = ChangesBetween(spans, before, after);
        if (whole) {
            QVERIFY(changes.blocks.size() > 1);
            QCOMPARE(heard, kPatchSend);
        } else {
            QCOMPARE(changes.blocks, std::vector<int>{2});
            QCOMPARE(heard.count(QLatin1Char('|')), 0);
            QVERIFY(heard.endsWith(QStringLiteral(" %1").arg(BlockMessageBytes(spans[2]))));
        }
        QVERIFY(Unit().Patch(-1) == after);
        W().Undo();
        QVERIFY(Data() == before);
        QTest::qWait(10);
        QCOMPARE(log.Take(), heard);
        QVERIFY(Unit().Patch(-1) == before);
        QVERIFY(messages.empty());
    }

    // A locked block keeps its bytes through Mutate at full amount, Randomize "Patch", the
    // hill-climb's rounds and Randomize "Effect" (which then does nothing); so does the Master
    // until it is unlocked. A variable-position block randomised into a locked one's place goes
    // back to its own. Locks are set from the diagram's menu (by mouse or keyboard) and shown on
    // the button.
    void locksHold() {
        // An algorithm with two variable-position blocks, to lock one of them.
        int number = -1;
        for (const AlgorithmInfo& row : AlgorithmTable()) {
            VF1Algorithm probe(row.number);
            if (probe.GetPositionBlocks()[1] != nullptr) number = row.number;
        }
        QVERIFY(number >= 0);
        ChooseAlgorithm(number);
        int locked = -1;
        for (int b = 0; b < Patch().GetBlockCount(); ++b)
            if (Patch().GetBlock(b) == Patch().GetPositionBlocks()[1]) locked = b;
        const int master = Patch().GetBlockCount() - 1;
        QVERIFY(Patch().GetBlock(master)->IsMaster());
        QVERIFY(W().IsBlockLocked(master));
        QVERIFY(Button(master)->IsLocked());
        LockFromMenu(locked, true, QContextMenuEvent::Keyboard);
        QCOMPARE(QAccessible::queryAccessibleInterface(Button(locked))->text(QAccessible::Description),
                 QStringLiteral("locked"));

        const std::vector<BlockSpan> spans = BlockSpans(Patch());
        auto held = [&](const PatchData& before, const PatchData& after) {
            return BlockBytesEqual(before, after, spans[static_cast<size_t>(locked)]) &&
                   BlockBytesEqual(before, after, spans[static_cast<size_t>(master)]);
        };
        VF1MutateDlg* panel = W().OpenMutate();
        panel->SetAmount(100);
        panel->SetWholePatch(true);
        for (uint32_t seed = 1; seed <= 25; ++seed) {
            const PatchData before = Data();
            SeedRandom(seed);
            if (seed % 2) Click(panel->ControlById(VF1MutateDlg::kApply));
            else Click(W().ControlById(VF1main::kRandomizePatch));
            QVERIFY2(held(before, Data()), qPrintable(QStringLiteral("seed %1").arg(seed)));
        }
        // The panel says what is locked, and has nothing to do for a locked block alone.
        W().Diagram()->SelectButton(VF1FXButton::kFirstId + locked);
        panel->SetWholePatch(false);
        QVERIFY(!panel->ControlById(VF1MutateDlg::kApply)->isEnabled());
        const PatchData before = Data();
        Click(W().ControlById(VF1main::kRandomizeEffect));
        QVERIFY(Data() == before);

        VF1HillClimbDlg* climb = W().OpenHillClimb();
        for (const PatchData& candidate : climb->Candidates()) QVERIFY(held(before, candidate));
        // Enter on its Close leaves it open: Close is no default button.
        climb->ControlById(VF1HillClimbDlg::kClose)->setFocus();
        QTest::keyClick(climb->ControlById(VF1HillClimbDlg::kClose), Qt::Key_Return);
        QVERIFY(climb->isVisible());
        climb->close();

        // Unlocked, the Master changes with the rest.
        LockFromMenu(master, false);
        panel->SetWholePatch(true);
        bool masterChanged = false;
        for (uint32_t seed = 1; seed <= 10 && !masterChanged; ++seed) {
            const PatchData was = Data();
            SeedRandom(seed);
            Click(panel->ControlById(VF1MutateDlg::kApply));
            masterChanged = !BlockBytesEqual(was, Data(), spans[static_cast<size_t>(master)]);
        }
        QVERIFY(masterChanged);
        QVERIFY(messages.empty());
    }

    // A drag from A to B and back part of the way, over the virtual unit with real-time editing
    // on: no message starts before the last one has gone out at 3125 bytes a second, the drag is
    // one step, and once it ends the unit's edit buffer holds exactly the window's patch. Its undo
    // brings A back, to the unit too.
    void morphDragKeepsToTheWire() {
        ChooseAlgorithm(0);
        AddPartner(21);
        StartRealTime();
        VF1MorphDlg* morph = W().OpenMorph();
        QCOMPARE(morph->Partners().size(), size_t(1));
        QCOMPARE(morph->ChosenPartner(), 0);
        auto* slider = qobject_cast<MokSliderCtrl*>(morph->ControlById(VF1MorphDlg::kSlider));
        QVERIFY(slider->isEnabled());
        const PatchData a = Data();
        const int steps = Steps();
        arrivals.Take();
        connect(&morph->Drag(), &MorphDrag::planSent, this, [this](int bytes) { arrivals.EndSend(bytes); });
        const int y = slider->height() / 2;
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
        const int w = slider->width() - 1;
        for (int k = 0; k <= 90; ++k) {
            const int x = k <= 60 ? w * k / 60 : w - w * (k - 60) / 80;
            QTest::mouseMove(slider, QPoint(x, y));
            QTest::qWait(12);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(w - w * 30 / 80, y));
        QTRY_VERIFY(morph->Drag().Settled());
        QTest::qWait(20);
        const PatchData shown = Data();
        QVERIFY(shown != a);
        QCOMPARE(Steps(), steps + 1);
        QVERIFY(Unit().Patch(-1) == shown);
        QVERIFY(shown == Morph(a, morph->Partners()[0].data, morph->Position() / 100.0).data);

        // Each send of the drag (the block messages of one plan, or the patch send's three) is the
        // bytes its plan counted, and starts no earlier than the wire has carried the one before
        // it, at 3125 bytes a second (a millisecond of slack for the clocks); nothing else reached
        // the unit.
        const auto [sends, strays] = arrivals.Take();
        QVERIFY(!strays);
        QVERIFY(sends.size() > 2);
        for (const Arrivals::Send& send : sends) QCOMPARE(send.bytes, static_cast<size_t>(send.planned));
        for (size_t i = 1; i < sends.size(); ++i) {
            const double gap = std::chrono::duration<double>(sends[i].at - sends[i - 1].at).count();
            const double needed = static_cast<double>(sends[i - 1].bytes) / kMidiWireBytesPerSecond;
            QVERIFY2(gap + 0.001 >= needed, qPrintable(QStringLiteral("send %1: %2 s after the one before, "
                                                                      "whose %3 bytes need %4 s")
                                                           .arg(i)
                                                           .arg(gap)
                                                           .arg(sends[i - 1].bytes)
                                                           .arg(needed)));
        }
        morph->close();
        W().Undo();
        QVERIFY(Data() == a);
        QTest::qWait(10);
        QVERIFY(Unit().Patch(-1) == a);
        QVERIFY(messages.empty());
    }

    // The ends of the slider are A and B (B's values under A's name); keys make one step per run;
    // choosing B again starts from the patch as it stands.
    void morphEndsAndKeys() {
        ChooseAlgorithm(9);
        AddPartner(5);
        const PatchData a = Data();
        VF1MorphDlg* morph = W().OpenMorph();
        const PatchData b = morph->Partners()[0].data;
        auto* slider = qobject_cast<MokSliderCtrl*>(morph->ControlById(VF1MorphDlg::kSlider));
        const int steps = Steps();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        QTRY_COMPARE(Steps(), steps + 1);
        PatchData atB = b;
        std::copy(a.begin() + kCategoryOffset, a.begin() + kControlAssignAreaOffset,
                  atB.begin() + kCategoryOffset);
        QVERIFY(Data() == atB);
        for (int i = 0; i < 5; ++i) QTest::keyClick(slider, Qt::Key_Left);
        QTRY_COMPARE(Steps(), steps + 2);
        QCOMPARE(morph->Position(), 95);
        QTest::keyClick(slider, Qt::Key_Home);
        QTRY_COMPARE(Steps(), steps + 3);
        QVERIFY(Data() == a);
        morph->close();
        QTRY_VERIFY(W().findChildren<VF1MorphDlg*>().isEmpty());

        // With no other patch of its algorithm, there is nothing to move toward.
        ChooseAlgorithm(1);
        VF1MorphDlg* alone = W().OpenMorph();
        QVERIFY(alone->Partners().empty());
        QVERIFY(!alone->ControlById(VF1MorphDlg::kSlider)->isEnabled());
        alone->close();
        QVERIFY(messages.empty());
    }

    // A round shows its seed, and the seed typed back makes it again; Next breeds from the marked
    // candidates, Back returns to the round before with its marks; a click auditions a candidate
    // on the unit, Keep adds it to the list as a patch whose one step goes back to where the climb
    // started, and closing gives the unit the current patch back.
    void hillClimbRounds() {
        ChooseAlgorithm(0);
        StartRealTime();
        const PatchData origin = Data();
        SeedRandom(3);
        VF1HillClimbDlg* climb = W().OpenHillClimb();
        QCOMPARE(climb->RoundNumber(), 1);
        QCOMPARE(climb->Candidates().size(), size_t(kClimbCandidates));
        const std::vector<PatchData> first = climb->Candidates();
        const uint32_t seed = climb->Seed();
        auto* seedBox = qobject_cast<QLineEdit*>(climb->ControlById(VF1HillClimbDlg::kSeedBox));
        QCOMPARE(seedBox->text(), QString::number(seed));
        // The round is the core's, from the patch alone.
        ClimbOptions options;
        options.amount = climb->RoundAmount();
        options.seed = seed;
        options.locks = W().CurrentLocks();
        QVERIFY(MakeClimbRound(std::vector<PatchData>{origin}, options).candidates == first);

        Click(climb->ControlById(VF1HillClimbDlg::kAgain));
        QVERIFY(climb->Candidates() != first);
        seedBox->setFocus();
        seedBox->selectAll();
        QTest::keyClicks(seedBox, QString::number(seed));
        QTest::keyClick(seedBox, Qt::Key_Return);
        QVERIFY(climb->Candidates() == first);
        QCOMPARE(climb->RoundNumber(), 1);

        // Next wants one to three marks.
        auto* next = climb->ControlById(VF1HillClimbDlg::kNext);
        QVERIFY(!next->isEnabled());
        for (const int c : {1, 4, 6}) Click(climb->Mark(c));
        QVERIFY(!climb->Mark(0)->isEnabled());
        Click(climb->Mark(6));
        QVERIFY(climb->Mark(0)->isEnabled());
        Click(next);
        QCOMPARE(climb->RoundNumber(), 2);
        options.seed = climb->Seed();
        QVERIFY(MakeClimbRound(std::vector<PatchData>{first[1], first[4]}, options).candidates ==
                climb->Candidates());
        for (int c = 0; c < kClimbCandidates; ++c) QCOMPARE(climb->Mark(c)->GetCheck(), 0);
        Click(climb->ControlById(VF1HillClimbDlg::kBack));
        QCOMPARE(climb->RoundNumber(), 1);
        QVERIFY(climb->Candidates() == first);
        QCOMPARE(climb->Mark(1)->GetCheck(), 1);
        QCOMPARE(climb->Mark(4)->GetCheck(), 1);

        // Audition and keep.
        auto* keep = climb->ControlById(VF1HillClimbDlg::kKeep);
        QVERIFY(!keep->isEnabled());
        Click(climb->Card(5));
        QCOMPARE(climb->Auditioned(), 5);
        QTest::qWait(10);
        QVERIFY(Unit().Patch(-1) == first[5]);
        QVERIFY(climb->Card(5)->accessibleDescription().contains(QStringLiteral("auditioned")));
        const int rows = W().Patches().GetCount();
        const int current = W().Patches().GetCurrentIndex();
        QSignalSpy kept(&W(), &VF1main::patchKept);
        Click(keep);
        // Where the archive hears of it: once, with the patch the climb started from.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0][0].toInt(), rows);
        QVERIFY(kept[0][1].value<PatchData>() == origin);
        QCOMPARE(W().Patches().GetCount(), rows + 1);
        QCOMPARE(W().Patches().GetCurrentIndex(), current);
        QCOMPARE(W().PatchListView()->Text(rows, VF1PatchListCtrl::kFromColumn), QStringLiteral("climb"));
        QVERIFY(W().Patches().GetAt(rows)->GetPatchData() == first[5]);
        QCOMPARE(Steps(rows), 1);
        QVERIFY(!keep->isEnabled());

        climb->close();
        QTest::qWait(10);
        QVERIFY(Unit().Patch(-1) == origin);
        // The kept patch's one step takes it back to where the climb started.
        W().PatchListView()->SelectRow(rows);
        QVERIFY(Data() == first[5]);
        W().Undo();
        QVERIFY(Data() == origin);
        QVERIFY(messages.empty());
    }

    // Every control of the three windows is reached by Tab and named for assistive technology;
    // the candidates say what they changed.
    void reachableAndNamed() {
        ChooseAlgorithm(0);
        AddPartner(8);
        std::vector<QDialog*> dialogs = {W().OpenMutate()};
        dialogs.push_back(W().OpenMorph());
        for (QDialog* dialog : dialogs) {
            QSet<QWidget*> reached;
            QWidget* first = dialog->nextInFocusChain();
            for (QWidget* w = first; w && !reached.contains(w); w = w->nextInFocusChain()) reached.insert(w);
            for (QWidget* control : dialog->findChildren<QWidget*>()) {
                if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(dialog) ||
                    qobject_cast<QLabel*>(control))
                    continue;
                QVERIFY2(reached.contains(control), qPrintable(control->objectName()));
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
                QVERIFY(face);
                QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            }
        }
        // The amount is read out as its box shows it.
        auto* mutate = static_cast<VF1MutateDlg*>(dialogs[0]);
        mutate->SetAmount(35);
        QCOMPARE(QAccessible::queryAccessibleInterface(mutate->ControlById(VF1MutateDlg::kAmountSlider))
                     ->text(QAccessible::Value),
                 QStringLiteral("35%"));
        for (QDialog* dialog : dialogs) dialog->close();
        VF1HillClimbDlg* climb = W().OpenHillClimb();
        for (int c = 0; c < kClimbCandidates; ++c) {
            QAccessibleInterface* card = QAccessible::queryAccessibleInterface(climb->Card(c));
            QCOMPARE(card->role(), QAccessible::Button);
            QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Candidate %1").arg(c + 1));
            QVERIFY(card->text(QAccessible::Description).contains(QStringLiteral("changed: ")));
            QCOMPARE(QAccessible::queryAccessibleInterface(climb->Mark(c))->text(QAccessible::Name),
                     QStringLiteral("Candidate %1 is good").arg(c + 1));
        }
        // The candidate that the keyboard reaches draws where the keyboard is.
        QApplication::setActiveWindow(climb);
        QVERIFY(QTest::qWaitForWindowActive(climb));
        climb->Mark(0)->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = climb->Card(0)->grab().toImage();
        climb->Card(0)->setFocus(Qt::TabFocusReason);
        QVERIFY(climb->Card(0)->hasFocus());
        QVERIFY(climb->Card(0)->grab().toImage() != unfocused);
        climb->close();
    }
};

QTEST_MAIN(SoundDesignTest)
#include "SoundDesign_test.moc"
