// The Global section and the randomiser in the main window on the offscreen platform, talking to
// the built-in virtual unit: what the lists show, what "Get", "Set" and "Tap" do, and what the
// unit hears when a block or a patch is randomised.

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/Random.h"
#include "model/RealTime.h"
#include "model/Report.h"
#include "model/SysEx.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/ui/VirtualUnitRig.h"
#include "ui/editor/VF1GlobalSection.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokCheckBox.h"

namespace {

using Id = VF1GlobalSection::ControlId;
using Values = std::array<int, 6>; // out level, NS threshold, reverb level, output, tempo, direct mix

// Packs six values into a 24-byte global record in the order of Values, each value as the four
// bytes NibbleEncode16 gives, at offset 4 × its index. For example, the tempo (index 4) fills
// bytes 16 to 19. This order differs from the on-screen order the tests' `lists` arrays use, where
// Direct Mix comes before BPM and Output comes last.
std::array<uint8_t, 24> Record(const Values& values) {
    std::array<uint8_t, 24> record{};
    for (size_t i = 0; i < 6; ++i) {
        const auto nibbles = NibbleEncode16(values[i]);
        std::copy(nibbles.begin(), nibbles.end(), record.begin() + 4 * i);
    }
    return record;
}

// Reads the six 16-bit values back out of the four-byte slots that Record writes. The tests
// compare Decode of the unit's record with expected Values, so they depend on Decode and Record
// being inverses.
Values Decode(const std::array<uint8_t, 24>& record) {
    Values values{};
    for (size_t i = 0; i < 6; ++i) values[i] = NibbleDecode16(record.data() + 4 * i);
    return values;
}

// Takes a snapshot of the patch's bytes by writing them into a zeroed PatchData. Tests compare it
// before and after an action, and against the unit's edit buffer, Unit().Patch(-1).
PatchData DataOf(VF1Algorithm& patch) {
    PatchData data{};
    patch.WritePatchData(data.data());
    return data;
}

// Collects the value of each live parameter in the order LiveParams gives. Two snapshots are equal
// only if every value matches, position by position.
std::vector<int> ValuesOf(VF1Effect& block) {
    std::vector<int> values;
    for (VF1Param* param : block.LiveParams()) values.push_back(param->GetValue());
    return values;
}

} // namespace

// Registers Values with Qt's meta-type system, so that it can be a QTest data column read with
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Values)

class GlobalTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    VF1main& W() { return *window; }
    VF1GlobalSection& Section() { return window->GlobalSection(); }
    // qobject_cast gives null when the control with that id is not a T, so a wrong type shows up
    // as a null dereference in the test.
    template <class T> T* C(int id) { return qobject_cast<T*>(window->ControlById(id)); }
    QComboBox* List(int id) { return C<QComboBox>(id); }
    void Click(int id) { QTest::mouseClick(window->ControlById(id), Qt::LeftButton); }
    // kExpand toggles the window's width, so it is clicked only while the window is collapsed; a
    // second click would collapse it again.
    void Expand() {
        if (!W().IsExpanded()) Click(VF1main::kExpand);
    }
    // The unit's globals, as "Set" would leave them.
    void SetUnitGlobals(const Values& values) {
        // Writes the record through VF1MIDI and then checks that the virtual unit holds exactly
        // those bytes, so that a later "Get" reads a known record.
        const auto record = Record(values);
        QVERIFY(VF1MIDI::Instance().SetGlobal(GlobalRecord::FromBytes(record)));
        QCOMPARE(Unit().Global(), record);
    }
    // activated is the signal for user choices and is not emitted by setCurrentIndex, so it is
    // emitted here by hand to make the window react as if the user had picked the row.
    void ChooseAlgorithm(int number) {
        QComboBox* list = List(VF1main::kAlgorithmList);
        list->setCurrentIndex(AlgorithmRow(number));
        emit list->activated(AlgorithmRow(number));
    }
    // Real-time editing on, as a send to the edit buffer leaves it; the unit's log emptied.
    void StartRealTime() {
        // The log is cleared before the send, so exactly one patch send can be checked, and
        // cleared after it, so the calling test sees only its own messages.
        log.Clear();
        Click(VF1main::kSend);
        QVERIFY(W().Session().RealTimeEdits());
        QCOMPARE(log.Heard(), kPatchSend);
        log.Clear();
    }

    // Rebuilt for each test in init and destroyed in cleanup before StopUnit, so the window never
    // outlives the unit it talks to.
    std::unique_ptr<VF1main> window;
    // Everything the virtual unit received, filled by the listener that init attaches.
    HeardLog log;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    // The unit starts before the window is built on VF1MIDI::Instance(). The listener is attached
    // only after the window is active, and the log is then cleared, so nothing sent while the
    // window opens counts.
    void init() {
        StartUnit();
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Unit().SetListener([this](const VirtualUnit::Received& m) { log.Add(m); });
        log.Clear();
    }

    // The listener is removed first, so teardown cannot write into log. Resetting the random
    // source undoes any SeedRandom call a randomiser test made.
    void cleanup() {
        Unit().SetListener({});
        window.reset();
        StopUnit();
        SetRandomSource({});
    }

    // Each row gives a list's id, its entry count, first and last texts, the preset it shows and
    // its label's accessible name. Counts follow from the step: 200% down to 0% in 2% steps gives
    // 101 entries, 20 dB to -20 dB in 1 dB steps gives 41, and 250 down to 40 BPM gives 211.
    void listsAndPresets_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        QTest::newRow("Out Level") << int(Id::kOutLevelList) << 101 << "200%"
                                   << "0%"
                                   << "100%"
                                   << "Out Level";
        QTest::newRow("NS Thresh") << int(Id::kNsThreshList) << 41 << "20 dB"
                                   << "-20 dB"
                                   << "0 dB"
                                   << "NS Thresh";
        QTest::newRow("Rev Lvl") << int(Id::kRevLevelList) << 101 << "200%"
                                 << "0%"
                                 << "100%"
                                 << "Rev Lvl";
        QTest::newRow("Direct Mix") << int(Id::kDirectMixList) << 2 << "Off"
                                    << "Patch"
                                    << "Off"
                                    << "Direct Mix";
        QTest::newRow("BPM") << int(Id::kBpmList) << 211 << "250"
                             << "40"
                             << "120"
                             << "BPM";
        QTest::newRow("Output") << int(Id::kOutputList) << 5 << "Gtr Amp (Combo)"
                                << "Line"
                                << "Gtr Amp (Combo)"
                                << "Output";
    }

    void listsAndPresets() {
        QFETCH(int, id);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        QComboBox* list = List(id);
        // Out of sight until ">" widens the window, and then inside it.
        QVERIFY(!list->isVisible());
        Expand();
        QVERIFY(list->isVisible());
        // The list must lie inside the widened window, not just be visible.
        QVERIFY(list->geometry().right() < W().width());
        QCOMPARE(list->count(), count);
        QCOMPARE(list->itemText(0), first);
        QCOMPARE(list->itemText(count - 1), last);
        QCOMPARE(list->currentText(), shown);
        // The label beside the list names it for assistive technology.
        const auto labels = QAccessible::queryAccessibleInterface(list)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), name);
    }

    // The preset tempo source is the internal one, with the MIDI radio unchecked. Collapsing again
    // must restore the exact collapsed width.
    void sectionShowsAndHidesWithTheWindowWidth() {
        const int collapsed = W().width();
        QCOMPARE(C<MokCheckBox>(Id::kInternalTempo)->GetCheck(), 1);
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), 0);
        QVERIFY(C<MokCheckBox>(Id::kMidiTempo)->IsRadio());
        for (const int id : {int(Id::kGroup), int(Id::kGet), int(Id::kMidiTempo)})
            QVERIFY(!W().ControlById(id)->isVisible());
        Expand();
        for (const int id : {int(Id::kGroup), int(Id::kGet), int(Id::kMidiTempo)})
            QVERIFY(W().ControlById(id)->isVisible());
        // The group box that only groups the two radios is never seen.
        QVERIFY(!W().ControlById(Id::kTempoGroup)->isVisible());
        Click(VF1main::kExpand);
        QCOMPARE(W().width(), collapsed);
        QVERIFY(!W().ControlById(Id::kGet)->isVisible());
    }

    // The two radios exclude each other, and clicking the checked one does not toggle it off.
    void tempoSourceRadios() {
        Expand();
        Click(Id::kMidiTempo);
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), 1);
        QCOMPARE(C<MokCheckBox>(Id::kInternalTempo)->GetCheck(), 0);
        // Clicking the checked one leaves it checked.
        Click(Id::kMidiTempo);
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), 1);
        Click(Id::kInternalTempo);
        QCOMPARE(C<MokCheckBox>(Id::kInternalTempo)->GetCheck(), 1);
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), 0);
    }

    // Expected values show the unit's encoding. 100% is sent as 50 and 0 dB as 20, so the out
    // level is half the percentage and the threshold is dB + 20. In the second row, "Patch" gives
    // direct mix 1 and "Line" gives output 4. With MIDI tempo, 251 is sent even though the BPM
    // list shows 250.
    void setSendsWhatTheControlsShow_data() {
        QTest::addColumn<QStringList>("choices"); // list texts to pick, in list order
        QTest::addColumn<bool>("midiTempo");
        QTest::addColumn<Values>("expected");
        QTest::newRow("as started") << QStringList{} << false << Values{50, 20, 50, 0, 120, 0};
        QTest::newRow("every list at one end") << QStringList{"200%", "-20 dB", "0%", "Patch", "40", "Line"}
                                               << false << Values{100, 0, 0, 4, 40, 1};
        QTest::newRow("MIDI tempo whatever the BPM list shows")
            << QStringList{"2%", "20 dB", "198%", "Off", "250", "Pwr Amp (Stack)"} << true
            << Values{1, 40, 99, 3, 251, 0};
    }

    void setSendsWhatTheControlsShow() {
        QFETCH(QStringList, choices);
        QFETCH(bool, midiTempo);
        QFETCH(Values, expected);
        Expand();
        const int lists[] = {Id::kOutLevelList,  Id::kNsThreshList, Id::kRevLevelList,
                             Id::kDirectMixList, Id::kBpmList,      Id::kOutputList};
        // choices may be shorter than six entries, or empty; lists without a choice keep their
        // presets. A text missing from a list gives index -1, which the next check catches.
        for (int i = 0; i < choices.size(); ++i) {
            QComboBox* list = List(lists[i]);
            list->setCurrentIndex(list->findText(choices[i]));
            QVERIFY(list->currentIndex() >= 0);
        }
        if (midiTempo) Click(Id::kMidiTempo);
        Click(Id::kSet);
        QCOMPARE(Decode(Unit().Global()), expected);
        QCOMPARE(log.Heard(), QStringLiteral("12 08 01 1C 35"));
        QVERIFY(messages.empty());
    }

    // In the second row, tempo 251 means MIDI tempo. The BPM list then keeps the "99" the user
    // picked rather than showing a tempo. Other mappings: 75 becomes 150%, 5 becomes -15 dB, and
    // output 2 becomes "Pwr Amp (Combo)".
    void getFillsTheControls_data() {
        QTest::addColumn<Values>("unit");
        QTest::addColumn<QStringList>("shown"); // the six lists' texts; "" for no entry
        QTest::addColumn<bool>("midiTempo");
        QTest::newRow("values") << Values{0, 40, 100, 4, 40, 1}
                                << QStringList{"0%", "20 dB", "200%", "Patch", "40", "Line"} << false;
        QTest::newRow("MIDI tempo keeps the BPM list")
            << Values{75, 5, 25, 2, 251, 0}
            << QStringList{"150%", "-15 dB", "50%", "Off", "99", "Pwr Amp (Combo)"} << true;
    }

    void getFillsTheControls() {
        QFETCH(Values, unit);
        QFETCH(QStringList, shown);
        QFETCH(bool, midiTempo);
        Expand();
        // The user has chosen a tempo but not set it.
        List(Id::kBpmList)->setCurrentIndex(List(Id::kBpmList)->findText(QStringLiteral("99")));
        SetUnitGlobals(unit);
        log.Clear();
        Click(Id::kGet);
        const int lists[] = {Id::kOutLevelList,  Id::kNsThreshList, Id::kRevLevelList,
                             Id::kDirectMixList, Id::kBpmList,      Id::kOutputList};
        for (int i = 0; i < 6; ++i) QCOMPARE(List(lists[i])->currentText(), shown[i]);
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), midiTempo ? 1 : 0);
        QCOMPARE(C<MokCheckBox>(Id::kInternalTempo)->GetCheck(), midiTempo ? 0 : 1);
        QCOMPARE(log.Heard(), QStringLiteral("11 08 01 1C 14"));
        log.Clear();

        // "Set" straight after gives the unit back what it gave, also where a list shows nothing.
        Click(Id::kSet);
        // With MIDI tempo, the tempo goes back as 251 whatever the BPM list shows.
        Values back = unit;
        if (midiTempo) back[4] = 251;
        QCOMPARE(Decode(Unit().Global()), back);
        QVERIFY(messages.empty());
    }

    // What the unit reports out of a setting's range shows as no entry, is named, and is never
    // sent back: "Set" refuses until each such list has a value.
    void outOfRangeIsNamedAndNeverSentBack_data() {
        QTest::addColumn<Values>("unit");
        QTest::addColumn<QStringList>("shown"); // the six lists' texts; "" for no entry
        QTest::addColumn<QStringList>("named");
        QTest::newRow("every value 0xFFFF")
            << Values{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF} << QStringList{"", "", "", "", "", ""}
            << QStringList{"Out Level", "NS Thresh", "Rev Lvl", "Output", "BPM", "Direct Mix"};
        QTest::newRow("one past each end") << Values{101, 41, 101, 5, 252, 2} << QStringList{"", "", "", "", "", ""}
                                           << QStringList{"Out Level", "NS Thresh", "Rev Lvl", "Output", "BPM",
                                                          "Direct Mix"};
        QTest::newRow("a tempo below the range, the rest sound")
            << Values{10, 3, 20, 1, 39, 1} << QStringList{"20%", "-17 dB", "40%", "Patch", "", "Gtr Amp (Stack)"}
            << QStringList{"BPM"};
    }

    void outOfRangeIsNamedAndNeverSentBack() {
        QFETCH(Values, unit);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, named);
        Expand();
        SetUnitGlobals(unit);
        const auto before = Unit().Global();
        log.Clear();
        Click(Id::kGet);
        const int lists[] = {Id::kOutLevelList,  Id::kNsThreshList, Id::kRevLevelList,
                             Id::kDirectMixList, Id::kBpmList,      Id::kOutputList};
        for (int i = 0; i < 6; ++i) QCOMPARE(List(lists[i])->currentText(), shown[i]);
        // All the out-of-range settings go into a single report, with one "out of range" mention
        // per named setting.
        QCOMPARE(messages.size(), size_t(1));
        for (const QString& name : named)
            QVERIFY2(QString::fromStdString(messages[0]).contains(name + ": the unit reported "),
                     messages[0].c_str());
        QCOMPARE(QString::fromStdString(messages[0]).count(QStringLiteral("out of range")), named.size());
        messages.clear();
        log.Clear();

        // With any list showing no entry, "Set" sends nothing, leaves the unit's record unchanged
        // and reports that nothing was sent.
        Click(Id::kSet);
        QCOMPARE(log.Heard(), QString());
        QCOMPARE(Unit().Global(), before);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0]).contains(QStringLiteral("Nothing was sent")));
        messages.clear();

        // Each empty list given a value (its first entry), and Set sends.
        for (const int id : lists)
            if (List(id)->currentIndex() < 0) List(id)->setCurrentIndex(0);
        Click(Id::kSet);
        QCOMPARE(log.Heard(), QStringLiteral("12 08 01 1C 35"));
        // First entries are the top of each range, such as 200% or 20 dB, so the record sent
        // differs from the out-of-range one and passes OutOfRange.
        QVERIFY(Decode(Unit().Global()) != unit);
        QVERIFY(GlobalRecord::FromBytes(Unit().Global()).OutOfRange().empty());
        QVERIFY(messages.empty());
    }

    // After an unanswered request, every list keeps its preset. Index 50 shows 100% on the level
    // lists, 20 shows 0 dB, 130 shows 120 BPM (250 − 130), and 0 shows the first output and "Off".
    // No report is raised.
    void failedGetChangesNothing() {
        Expand();
        SetUnitGlobals({0, 0, 0, 4, 251, 1});
        // The unit answers only its own device ID: the request goes unanswered.
        VF1MIDI::Instance().SetDeviceID(5);
        Click(Id::kGet);
        for (const int id : {Id::kOutLevelList, Id::kNsThreshList, Id::kRevLevelList, Id::kBpmList})
            QCOMPARE(List(id)->currentIndex(), id == Id::kNsThreshList ? 20 : id == Id::kBpmList ? 130 : 50);
        QCOMPARE(List(Id::kOutputList)->currentIndex(), 0);
        QCOMPARE(List(Id::kDirectMixList)->currentIndex(), 0);
        QCOMPARE(C<MokCheckBox>(Id::kInternalTempo)->GetCheck(), 1);
        QVERIFY(messages.empty());
    }

    // Rows imply that the BPM is 60000 over the mean of the last eight intervals, cut to a whole
    // number and clamped to 40..250. For example, one 2000 ms interval plus seven of 500 ms give
    // 5500 / 8 = 687.5 ms, and 60000 / 687.5 = 87.27, shown as 87. Unsigned subtraction keeps a
    // wrapped tick count at 500 ms.
    void tapTempo_data() {
        QTest::addColumn<QList<uint32_t>>("taps"); // tick counts in ms
        QTest::addColumn<QString>("shown");
        QTest::newRow("500 ms gives 120") << QList<uint32_t>{1000, 1500} << "120";
        QTest::newRow("501 ms cuts 119.76 to 119") << QList<uint32_t>{1000, 1501} << "119";
        // Whole tempos stay whole: no float rounding of the beat's length takes one off.
        QTest::newRow("300 ms gives 200") << QList<uint32_t>{1000, 1300} << "200";
        QTest::newRow("400 ms gives 150") << QList<uint32_t>{1000, 1400} << "150";
        QTest::newRow("a tap after 4 s starts a run and keeps 120")
            << QList<uint32_t>{1000, 1500, 5500} << "120";
        QTest::newRow("3 s still counts") << QList<uint32_t>{1000, 4000} << "40";
        QTest::newRow("100 ms clamps at 250") << QList<uint32_t>{1000, 1100} << "250";
        QTest::newRow("same tick clamps at 250") << QList<uint32_t>{1000, 1000} << "250";
        QTest::newRow("2 s clamps at 40") << QList<uint32_t>{1000, 3000} << "40";
        QTest::newRow("the first tap shows the last run's tempo")
            << QList<uint32_t>{1000, 1750, 9000} << "80";
        QTest::newRow("a new run forgets the old one") << QList<uint32_t>{1000, 3000, 9000, 9500} << "120";
        // A 2 s interval, then eight of 500 ms: only the last eight count.
        QTest::newRow("last eight intervals")
            << QList<uint32_t>{1000, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000} << "120";
        QTest::newRow("eight with the 2 s one")
            << QList<uint32_t>{1000, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500} << "87";
        QTest::newRow("tick count wraps") << QList<uint32_t>{0xFFFFFF00u, 0xFFFFFF00u + 500u} << "120";
    }

    // The clock lambda captures now by reference, so each tap reads the tick set just before its
    // click. MIDI tempo is checked first to show that tapping leaves the source alone.
    void tapTempo() {
        QFETCH(QList<uint32_t>, taps);
        QFETCH(QString, shown);
        Expand();
        Click(Id::kMidiTempo);
        uint32_t now = 0;
        Section().SetTapClock([&now] { return now; });
        for (const uint32_t t : taps) {
            now = t;
            Click(Id::kTap);
        }
        QCOMPARE(List(Id::kBpmList)->currentText(), shown);
        // Tapping neither switches the tempo source nor sends anything.
        QCOMPARE(C<MokCheckBox>(Id::kMidiTempo)->GetCheck(), 1);
        QCOMPARE(log.Heard(), QString());
    }

    // Eight presses 300 ms apart give 200 BPM, however the window system delivers them: two of
    // them come as a double-click, whose second press counts like any other.
    void fastTapsEachCount() {
        Expand();
        int taps = 0;
        Section().SetTapClock([&taps] { return uint32_t(1000 + 300 * ++taps); });
        QWidget* tap = W().ControlById(Id::kTap);
        const QPoint at = tap->mapTo(&W(), tap->rect().center());
        QTest::mouseClick(W().windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(W().windowHandle(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 5; ++i) QTest::mouseClick(W().windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(taps, 8);
        QCOMPARE(List(Id::kBpmList)->currentText(), QStringLiteral("200"));
    }

    // One row per algorithm in the table, named by its long name.
    void randomizePatchSendsThePatchOnce_data() {
        QTest::addColumn<int>("algorithm");
        for (const AlgorithmInfo& row : AlgorithmTable()) QTest::newRow(row.longName) << row.number;
    }

    // The Master block is the last block. Randomising must keep its values and each other block's
    // parameter 0 unchanged, must change the patch, must send it exactly once, and must leave the
    // unit's edit buffer equal to the window's patch.
    void randomizePatchSendsThePatchOnce() {
        QFETCH(int, algorithm);
        ChooseAlgorithm(algorithm);
        // Choosing an algorithm may leave real-time editing off, so a send switches it on first.
        if (!W().Session().RealTimeEdits()) StartRealTime();
        log.Clear();
        VF1Algorithm& patch = *W().Patches().GetCurrent();
        VF1Effect& master = *patch.GetBlock(patch.GetBlockCount() - 1);
        QVERIFY(master.IsMaster());
        const std::vector<int> masterBefore = ValuesOf(master);
        std::vector<int> switches;
        for (int i = 0; i + 1 < patch.GetBlockCount(); ++i)
            switches.push_back(patch.GetBlock(i)->GetParam(0)->GetValue());

        // Several seeds, so that a variable-position effect moves the other one in some runs.
        for (const uint32_t seed : {1u, 2u, 3u}) {
            const PatchData before = DataOf(patch);
            SeedRandom(seed);
            Click(VF1main::kRandomizePatch);
            const QString heard = log.Heard();
            log.Clear();
            QVERIFY2(heard == kPatchSend, qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(heard)));
            QVERIFY(DataOf(patch) != before);
            QCOMPARE(Unit().Patch(-1), DataOf(patch));
            QCOMPARE(ValuesOf(master), masterBefore);
            for (int i = 0; i + 1 < patch.GetBlockCount(); ++i)
                QCOMPARE(patch.GetBlock(i)->GetParam(0)->GetValue(), switches[static_cast<size_t>(i)]);
            QVERIFY(W().Session().RealTimeEdits());
        }
        QVERIFY(messages.empty());
    }

    // With auto send off, randomising a patch turns real-time editing off and hides its check box.
    // The 20 ms wait gives any late send time to arrive before the log is checked for silence.
    void randomizePatchWithoutAutoSendTurnsRealTimeOff() {
        StartRealTime();
        Click(VF1main::kAutoSend);
        QCOMPARE(C<MokCheckBox>(VF1main::kAutoSend)->GetCheck(), 0);
        VF1Algorithm& patch = *W().Patches().GetCurrent();
        const PatchData before = DataOf(patch);
        Click(VF1main::kRandomizePatch);
        QVERIFY(DataOf(patch) != before);
        QVERIFY(!W().Session().RealTimeEdits());
        QVERIFY(C<MokCheckBox>(VF1main::kRealTimeEdits)->isHidden());
        QTest::qWait(20);
        QCOMPARE(log.Heard(), QString());
    }

    void randomizeEffect_data() {
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<bool>("master");
        QTest::newRow("real-time: one block message") << true << false;
        QTest::newRow("no real-time: nothing sent") << false << false;
        QTest::newRow("the Master: nothing changes") << true << true;
    }

    // The non-real-time case turns auto send off and applies it. The block's parameter 0 is
    // expected to survive in every case; on the Master block, the patch bytes must not change at
    // all.
    void randomizeEffect() {
        QFETCH(bool, realTime);
        QFETCH(bool, master);
        if (realTime) {
            StartRealTime();
        } else {
            Click(VF1main::kAutoSend);
            W().ApplyAutoSend();
        }
        QCOMPARE(W().Session().RealTimeEdits(), realTime);
        log.Clear();
        VF1Algorithm& patch = *W().Patches().GetCurrent();
        patch.SelectBlock(master ? patch.GetBlockCount() - 1 : 0);
        VF1Effect& block = *patch.GetSelectedBlock();
        const std::vector<int> before = ValuesOf(block);
        const int fxSwitch = block.GetParam(0)->GetValue();
        const PatchData patchBefore = DataOf(patch);

        SeedRandom(7);
        Click(VF1main::kRandomizeEffect);
        QCOMPARE(block.GetParam(0)->GetValue(), fxSwitch);
        if (master) {
            QCOMPARE(DataOf(patch), patchBefore);
        } else {
            QVERIFY(ValuesOf(block) != before);
        }
        QTest::qWait(20);
        const QString heard = log.Heard();
        // Only a real-time edit of a block other than the Master is heard, and the unit's edit
        // buffer must then match the window's patch.
        if (realTime && !master) {
            // One message into the real-time area: the block.
            QVERIFY2(heard.startsWith(QStringLiteral("12 20 ")) && !heard.contains(u'|'), qPrintable(heard));
            QCOMPARE(Unit().Patch(-1), DataOf(patch));
        } else {
            QCOMPARE(heard, QString());
        }
        QCOMPARE(W().Session().RealTimeEdits(), realTime);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, calling init before and
// cleanup after each test function and data row.
QTEST_MAIN(GlobalTest)
#include "Global_test.moc"
