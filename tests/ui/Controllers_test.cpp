// Controllers in the main window on the offscreen platform, talking to the built-in virtual unit:
// a controller learned for a parameter moves it, the panel follows, a gesture is one undo step and
// the unit hears the values; the mark, tooltip and description say the mapping; Escape ends
// learning; the mappings survive a restart; the list dialog edits them; MIDI Settings chooses the
// Controller In.

#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "controllers/ControllerSetup.h"
#include "controllers/ControllerTargets.h"
#include "midi/VF1MIDI.h"
#include "model/RealTime.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "session/PatchHistory.h"
#include "tests/ui/VirtualUnitRig.h"
#include "ui/dialogs/VF1MIDIDlg.h"
#include "ui/editor/ControllerMapper.h"
#include "ui/editor/ControllerMappingsDlg.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1control.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokSliderCtrl.h"

namespace {

std::vector<uint8_t> Cc(int number, int value) {
    return {0xB0, static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}

// Algorithm 20: "EQ" then "Delay", whose "FB Lvl" runs 0..100.
constexpr int kDelayAlgorithm = 20;
constexpr int kDelayBlock = 1;

} // namespace

class ControllersTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    VF1main& W() { return *window; }
    VF1Algorithm& Patch() { return *W().Patches().GetCurrent(); }
    std::string SetupPath() const { return dir->filePath(QStringLiteral("settings.controllers.cfg")).toStdString(); }
    VF1control* Control(const QString& name) {
        for (VF1control* c : W().Diagram()->GetSelectedPanel()->findChildren<VF1control*>())
            if (VF1control::AccessibleName(*c->GetParam()) == name) return c;
        return nullptr;
    }
    void MakeMapper() {
        mapper = std::make_unique<ControllerMapper>(*devices, SetupPath(), [this](const std::vector<uint8_t>& b) {
            passed.push_back(b);
        });
        W().UseControllers(mapper.get());
    }

    std::unique_ptr<VF1main> window;
    std::unique_ptr<ControllerMapper> mapper;
    std::vector<std::vector<uint8_t>> passed;
    int64_t clock = 0;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    void init() {
        StartUnit();
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        W().Patches().ReplaceCurrent(kDelayAlgorithm);
        W().ShowRestoredPatch(kDelayBlock);
        clock = 0;
        W().History().SetClock([this] { return clock; });
        passed.clear();
        MakeMapper();
    }

    void cleanup() {
        Unit().SetListener({});
        W().UseControllers(nullptr);
        mapper.reset();
        window.reset();
        StopUnit();
    }

    // Learn, turn, undo, and the unit hearing it all.
    void aLearnedKnobMovesTheParameterAsAnEditDoes() {
        VF1control* control = Control(QStringLiteral("FB Lvl"));
        QVERIFY(control);
        VF1Param* level = control->GetParam();
        const std::string target = TargetName(Patch(), *level);
        QCOMPARE(QString::fromStdString(target), QStringLiteral("Delay: FB Lvl"));

        mapper->Learn(target);
        QCOMPARE(control->ControllerNote(), QStringLiteral("waiting for a controller"));
        // Four positions of one knob tell it is a knob: mapped, and the learning turn edits nothing.
        for (const int v : {10, 12, 15, 19}) mapper->Hear(Cc(20, v), 0);
        QVERIFY(!mapper->LearningFor());
        QCOMPARE(level->GetValue(), 10);
        control = Control(QStringLiteral("FB Lvl"));
        QCOMPARE(control->ControllerNote(), QStringLiteral("mapped to CC 20 on channel 1"));
        QCOMPARE(control->FocusSlider()->toolTip(), control->ControllerNote());
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(control->FocusSlider());
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("mapped to CC 20 on channel 1"));

        // Real-time editing on: the unit hears the values, the panel follows, one gesture is one step.
        W().SendCurrentPatch();
        QVERIFY(W().Session().RealTimeEdits());
        QCoreApplication::sendPostedEvents();
        const int steps = W().History().Steps(W().Patches().GetCurrentIndex())->Count();
        for (int v = 0; v <= 127; v += 8) {
            mapper->Hear(Cc(20, v), clock);
            clock += 20;
        }
        mapper->Hear(Cc(20, 127), clock);
        QCOMPARE(level->GetValue(), 100);
        QCOMPARE(control->FocusSlider()->GetPos(), 100);
        W().History().Flush();
        QCOMPARE(W().History().Steps(W().Patches().GetCurrentIndex())->Count(), steps + 1);
        // After a pause, the next turn is a step of its own.
        clock += 2000;
        mapper->Hear(Cc(20, 0), clock);
        W().History().Flush();
        QCOMPARE(W().History().Steps(W().Patches().GetCurrentIndex())->Count(), steps + 2);
        // The unit holds what the window shows.
        QTRY_VERIFY(Unit().Patch(-1) == Patch().GetPatchData());
        W().Undo();
        QCOMPARE(level->GetValue(), 100);

        // Not mapped: passed on only with pass-through.
        mapper->Hear(Cc(21, 5), clock);
        QVERIFY(passed.empty());
        mapper->SetPassThrough(true);
        mapper->Hear(Cc(21, 5), clock);
        QCOMPARE(passed.size(), size_t(1));
    }

    void escapeEndsLearningAndTheMappingsSurviveARestart() {
        VF1control* control = Control(QStringLiteral("FB Lvl"));
        const std::string target = TargetName(Patch(), *control->GetParam());
        mapper->Learn(target);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&W(), &escape);
        QVERIFY(!mapper->LearningFor());
        QVERIFY(Control(QStringLiteral("FB Lvl"))->ControllerNote().isEmpty());
        for (const int v : {1, 2, 3, 4}) mapper->Hear(Cc(20, v), 0);
        QVERIFY(mapper->Setup().mappings.empty());

        // A block's switch, learned from an encoder.
        VF1FXButton* button = W().Diagram()->GetPairs()[kDelayBlock]->button.get();
        const std::string onOff = TargetName(Patch(), *button->GetBlock()->GetParam(0));
        mapper->Learn(onOff);
        for (const int v : {1, 1, 1, 1}) mapper->Hear(Cc(16, v), 0);
        QCOMPARE(button->ControllerNote(), QStringLiteral("mapped to CC 16 (relative) on channel 1"));
        mapper->Hear(Cc(16, 127), 0); // one tick back: off
        QCOMPARE(button->GetBlock()->GetParam(0)->GetValue(), 0);
        QCOMPARE(button->GetState() % 2, 1);

        // Read again by the next window's mapper.
        W().UseControllers(nullptr);
        mapper.reset();
        MakeMapper();
        QCOMPARE(mapper->Setup().mappings.size(), size_t(1));
        QCOMPARE(mapper->Setup().mappings[0].source, (ControllerSource{ControllerKind::Relative2c, 1, 16}));
        QCOMPARE(W().Diagram()->GetPairs()[kDelayBlock]->button->ControllerNote(),
                 QStringLiteral("mapped to CC 16 (relative) on channel 1"));
    }

    void theListEditsAndRemovesMappings() {
        ControllerSetup setup;
        setup.Map({{ControllerKind::Absolute, 1, 20}, "Delay: FB Lvl"});
        setup.Map({{ControllerKind::Absolute, 2, 7}, "EQ: Level"});
        ControllerMappingsDlg dialog(setup, &W());
        QCOMPARE(dialog.List()->count(), 2);
        QCOMPARE(dialog.List()->item(0)->text(), QStringLiteral("CC 20 on channel 1: Delay: FB Lvl"));
        dialog.List()->setCurrentRow(1);
        dialog.KindList()->setCurrentIndex(static_cast<int>(ControllerKind::Cc14));
        emit dialog.KindList()->activated(static_cast<int>(ControllerKind::Cc14));
        QCOMPARE(dialog.Mappings()[1].source, (ControllerSource{ControllerKind::Cc14, 2, 7}));
        dialog.List()->setCurrentRow(0);
        dialog.RemoveSelected();
        QCOMPARE(dialog.Mappings().size(), size_t(1));
        QCOMPARE(dialog.List()->item(0)->text(), QStringLiteral("CC 7/39 on channel 2: EQ: Level"));
        mapper->SetMappings(dialog.Mappings());
        const ControllerSetupRead read = ReadControllerSetup(SetupPath());
        QVERIFY(read.setup);
        QCOMPARE(read.setup->mappings.size(), size_t(1));
    }

    void midiSettingsChoosesTheControllerIn() {
        VF1MIDIDlg dialog;
        dialog.SetControllerIn("Gone box", true);
        QTimer::singleShot(0, &dialog, [&dialog] {
            auto combos = dialog.findChildren<QComboBox*>();
            QComboBox* controller = nullptr;
            for (QComboBox* c : combos)
                if (c->accessibleName() == QStringLiteral("Controller In")) controller = c;
            QVERIFY(controller);
            QCOMPARE(controller->itemText(0), QStringLiteral("None"));
            // One chosen before that is not there now stays chosen.
            QCOMPARE(controller->currentText(), QStringLiteral("Gone box"));
            controller->setCurrentIndex(1);
            dialog.accept();
        });
        dialog.Run({"Out A"}, {"In A", "Knobs"});
        QCOMPARE(dialog.ControllerIn(), std::string("In A"));
    }
};

QTEST_MAIN(ControllersTest)
#include "Controllers_test.moc"
