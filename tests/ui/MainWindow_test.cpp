// The main window on the offscreen platform, driven with real widget events, talking to the
// built-in virtual unit at full speed.

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "midi/PatchFile.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/RealTime.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/ui/VirtualUnitRig.h"
#include "tests/ui/WhenModal.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/dialogs/VF1MIDIDlg.h"
#include "ui/editor/BankManagerLink.h"
#include "ui/editor/VF1FXButtonWnd.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokCheckBox.h"

namespace {

using Id = VF1main::ControlId;

// Slot numbers of the unit's memory: A1..A101 are 0..100, B1..B101 are 101..201.
constexpr int kEditBuffer = -1;
// Maps a bank and a 1-based number to the unit's slot index. For example, A5 gives 0 + 5 - 1 = 4,
// and B101 gives 101 + 101 - 1 = 201, the last slot. kEditBuffer (-1) lies outside this range, so
// it never collides with a numbered slot.
int Slot(bool bankB, int number) {
    return (bankB ? 101 : 0) + number - 1;
}

// Reads every byte of the file, in binary mode. A file that cannot be opened yields an empty
// vector rather than an error, so a missing file shows up as a size or content mismatch in the
// comparison that follows.
std::vector<uint8_t> ReadFile(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Serialises a patch into a zeroed PatchData buffer, giving the same shape as Unit().Patch(slot).
// This lets a test compare what the window holds with what the virtual unit stored.
PatchData DataOf(VF1Algorithm& patch) {
    PatchData data{};
    patch.WritePatchData(data.data());
    return data;
}

// Stands in for the bank manager and records what the window asks of it.
class FakeBankManager : public BankManagerLink {
  public:
    // The window asks this before closing; tests set it to decide whether the unsaved-banks
    // question appears.
    bool HasUnsavedChanges() const override { return unsaved; }
    // Each call appends its name to calls, in the order received, so a test can check the whole
    // sequence at once.
    void ShowManager() override { calls.push_back("show"); }
    void HideManager() override { calls.push_back("hide"); }
    void RaiseManager() override {}
    // Keeps only the latest image; each put also logs "changed", so two puts show up as two
    // entries while image holds the second.
    void PutEditedPatch(const PatchImage& put) override {
        image = put;
        calls.push_back("changed");
    }
    void StepPatch(SlotStep step) override { calls.push_back(step == SlotStep::Next ? "next" : "previous"); }

    // Starts false, so by default closing asks no question.
    bool unsaved = false;
    std::vector<std::string> calls;
    std::array<uint8_t, kPatchImageSize> image{};
};

// Answers a reception at once with whatever has arrived (nothing, as no request was sent).
class LoadAtOnce : public TransferDialogs {
  public:
    // Reports success at once without waiting. The caller then goes on with whatever bytes have
    // arrived; since no request was answered, this is the wrong count for a patch.
    bool RunReceivePatch(VF1MIDI&, PatchTarget) override { return true; }
    bool RunReceiveBank(VF1MIDI&, int) override { return true; }
    void BeginSendBank(const int&, bool&) override {}
    void UpdateSendBank() override {}
    void EndSendBank() override {}
};

// Clicks Load in the receive dialog once it offers it; a dialog that offers nothing within ten
// seconds is cancelled, so that a lost reply fails the test instead of hanging it.
void LoadWhenOffered() {
    // The timer and clock live on the heap because this function returns before the dialog exists;
    // the Click that opens the dialog blocks until it closes. So this must be called before that
    // Click.
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock] {
        // Each tick looks at the active modal widget; before the dialog appears there is none, and
        // the tick simply waits for the next one.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // The Load button is found by its object name "1"; a missing button counts the same as a
        // disabled one.
        auto* load = dialog->findChild<QPushButton*>(QStringLiteral("1"));
        const bool offered = load && load->isEnabled();
        // Keeps waiting while Load is unavailable and less than 10000 ms have passed. After that
        // the dialog is rejected, so the test fails on its checks instead of hanging.
        if (!offered && clock->elapsed() < 10000) return;
        // Stops the timer before acting, so no later tick can click or reject a second time. The
        // timer is freed through deleteLater because this lambda is running inside its timeout.
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (offered) load->click();
        else dialog->reject();
    });
    // Polls every 50 ms, so the ten-second limit allows about 200 ticks.
    poll->start(50);
}

// Returns once every event posted before the call has been handled (a zero timer fires only after
// them), so that a check that nothing reached the unit covers all an action set going.
void HandlePendingEvents() {
    // A zero-delay single shot is queued behind all events already posted. QTRY_VERIFY keeps
    // processing events until the flag flips, so everything queued before this call has been
    // handled by then.
    bool handled = false;
    QTimer::singleShot(0, [&handled] { handled = true; });
    QTRY_VERIFY(handled);
}

// Types a path into the file dialog's name box and presses Enter, as a user does.
void TypeFileName(QFileDialog* dialog, const QString& path) {
    // Looks up the line edit by its object name "fileNameEdit" in the widget-based file dialog; a
    // dialog without it fails the check here.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

// A double-click as the platform delivers it, through the window: press, release, press, the
// double-click, release.
void DoubleClick(QWidget* widget, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton) {
    // A null point means the widget's centre. An explicit QPoint(0, 0) is null too, so it also
    // lands on the centre rather than the corner.
    if (at.isNull()) at = widget->rect().center();
    QWidget* window = widget->window();
    // Sends the double-click to the top-level window handle, at the point mapped into window
    // coordinates. The event then passes through Qt's own routing, as a platform click would,
    // instead of going straight to the widget.
    QTest::mouseDClick(window->windowHandle(), button, {}, widget->mapTo(window, at));
}

} // namespace

// Each test runs against a freshly started virtual unit and a newly built main window (see init
// and cleanup). Messages shown to the user are recorded for the whole run.
class MainWindowTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    VF1main& W() { return *window; }
    // qobject_cast gives nullptr if the control with this id is not a T, so a wrong type fails at
    // its first use.
    template <class T> T* C(int id) { return qobject_cast<T*>(window->ControlById(id)); }
    // Good and bad messages are added together, so any traffic reaching the unit, well-formed or
    // not, changes the count.
    int UnitMessages() { return Unit().GoodMessages() + Unit().BadMessages(); }
    VF1PatchListCtrl* List() { return window->PatchListView(); }
    void Click(int id) { QTest::mouseClick(window->ControlById(id), Qt::LeftButton); }
    // The target button is clicked first because the number list is only enabled for bank targets.
    // The index is number - 1, so number 101 selects index 100, which shows "101".
    void SetTarget(int id, int number) {
        Click(id);
        C<QComboBox>(Id::kPatchNumberList)->setCurrentIndex(number - 1);
    }
    // As the desktop changes it: the platform's own report of the change comes in as well.
    void SetWindowState(Qt::WindowState state) {
        // Processing events right away delivers the state-change event that follows, so the
        // window's reaction is done before the test looks at the manager's calls.
        W().setWindowState(state);
        QCoreApplication::processEvents();
    }
    // Gives the centre of a row in viewport coordinates, the space the mouse clicks on
    // List()->viewport() use.
    QPoint RowCentre(int row) { return List()->visualItemRect(List()->topLevelItem(row)).center(); }
    // The transfer dialogs are built on the window and registered with the MIDI singleton before
    // the window is shown. Waiting for activation ensures keyboard events reach it.
    void OpenWindow() {
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        transfers = std::make_unique<DialogTransfers>(window.get());
        VF1MIDI::Instance().SetDialogs(transfers.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Unregisters the dialogs first, so the singleton never points at a destroyed object. The
    // dialogs are then released before the window they were built with.
    void CloseWindow() {
        VF1MIDI::Instance().SetDialogs(nullptr);
        transfers.reset();
        window.reset();
    }

    std::unique_ptr<VF1main> window;
    std::unique_ptr<DialogTransfers> transfers;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    // Starts the unit before building the window, so the window talks to a running unit from its
    // first moment.
    void init() {
        StartUnit();
        OpenWindow();
    }

    // Tears down in the reverse order of init.
    void cleanup() {
        CloseWindow();
        StopUnit();
    }

    void startsWithOneDefaultPatchAndSendsNothing() {
        QCOMPARE(W().windowTitle(), QStringLiteral("Quellin"));
        // Checks the fixed starting size; the expand test measures its widening from this width.
        QCOMPARE(W().size(), QSize(734, 491));
        QCOMPARE(List()->RowCount(), 1);
        QCOMPARE(List()->SelectedRow(), 0);
        QCOMPARE(List()->Text(0, 0), QString::fromLatin1(AlgorithmDisplayName(kDefaultAlgorithm)));
        QCOMPARE(List()->Text(0, 2), QString());
        QCOMPARE(W().Patches().GetCurrent()->GetNumber(), AlgorithmAtRow(0));
        QCOMPARE(C<QComboBox>(Id::kAlgorithmList)->count(), kAlgorithmCount);
        QCOMPARE(C<QComboBox>(Id::kCategoryList)->count(), kCategoryCount);
        QCOMPARE(C<QComboBox>(Id::kPatchNumberList)->itemText(100), QStringLiteral("101"));
        QVERIFY(!C<QComboBox>(Id::kPatchNumberList)->isEnabled());
        QVERIFY(C<MokCheckBox>(Id::kRealTimeEdits)->isHidden());
        QCOMPARE(C<MokCheckBox>(Id::kAutoSend)->GetCheck(), 1);
        QCOMPARE(C<MokCheckBox>(Id::kTargetEdit)->GetCheck(), 1);
        // The Global section lies outside the window until ">" widens it.
        QVERIFY(C<QWidget>(Id::kGlobalGroup)->geometry().left() >= W().width());
        // Drains queued events first, so a send deferred by startup would be counted before the
        // zero check.
        HandlePendingEvents();
        QCOMPARE(UnitMessages(), 0);
        QVERIFY(messages.empty());
    }

    void expandButtonWidensAndNarrowsByTheGlobalGroup() {
        const int start = W().width();
        const QRect global = C<QWidget>(Id::kGlobalGroup)->geometry();
        Click(Id::kExpand);
        // The window grows by exactly the Global group's width plus 10. For instance, a 200-wide
        // group would take 734 to 944. After that the group's right edge falls inside the window.
        QCOMPARE(W().width(), start + global.width() + 10);
        QVERIFY(global.right() < W().width());
        QCOMPARE(C<QPushButton>(Id::kExpand)->text(), QStringLiteral("<"));
        Click(Id::kExpand);
        QCOMPARE(W().width(), start);
        QCOMPARE(C<QPushButton>(Id::kExpand)->text(), QStringLiteral(">"));
    }

    void addAndRemovePatches() {
        // "-" with a single patch does nothing.
        Click(Id::kRemovePatch);
        QCOMPARE(List()->RowCount(), 1);
        QCOMPARE(W().Patches().GetCount(), 1);

        // "+" appends without selecting and without sending; a double-click counts twice.
        const int sent = UnitMessages();
        // One click plus a double-click (two presses) add three patches to the starting one: four
        // rows in all.
        Click(Id::kAddPatch);
        DoubleClick(W().ControlById(Id::kAddPatch));
        QCOMPARE(List()->RowCount(), 4);
        QCOMPARE(W().Patches().GetCount(), 4);
        QCOMPARE(List()->SelectedRow(), 0);
        QCOMPARE(W().Patches().GetCurrentIndex(), 0);
        QCOMPARE(List()->Text(3, 0), QString::fromLatin1(AlgorithmDisplayName(kDefaultAlgorithm)));
        HandlePendingEvents();
        QCOMPARE(UnitMessages(), sent);

        // Removing the last patch selects the new last one; removing another keeps the index.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(3));
        C<QLineEdit>(Id::kNameBox)->setText(QStringLiteral("Fourth"));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(1));
        C<QLineEdit>(Id::kNameBox)->setText(QStringLiteral("Second"));
        // Removes "Second" at row 1. The old row 2, which is unnamed, moves up to index 1 and
        // stays selected, so the current name is empty.
        Click(Id::kRemovePatch);
        QCOMPARE(List()->RowCount(), 3);
        QCOMPARE(List()->SelectedRow(), 1);
        QCOMPARE(W().Patches().GetCurrentIndex(), 1);
        QCOMPARE(W().Patches().GetCurrent()->GetName(), std::string());
        // Row 2 is now "Fourth", the last row. Removing it moves the selection to the new last
        // row, index 1, which is still unnamed.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(2));
        Click(Id::kRemovePatch);
        QCOMPARE(List()->SelectedRow(), 1);
        QCOMPARE(W().Patches().GetCurrentIndex(), 1);
        QCOMPARE(C<QLineEdit>(Id::kNameBox)->text(), QString());
        QCOMPARE(List()->Text(0, 1), QString());
    }

    void nameBoxKeepsOnlyWhatTheUnitShows_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor"); // where the second part goes in; -1 the end
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("pasted"); // the second part comes from the clipboard
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Lead 1" << -1 << "" << false << "Lead 1";
        QTest::newRow("tilde typed in the middle") << "abcd" << 2 << "~" << false << "ab";
        QTest::newRow("tilde pasted") << "" << -1 << "ab~cd" << true << "ab";
        QTest::newRow("braces are allowed") << "" << -1 << "a}b{c" << true << "a}b{c";
        QTest::newRow("beyond ASCII") << "" << -1 << QString::fromUtf8("Gr\u00fcn") << true << "Gr";
        QTest::newRow("control character") << "x" << 0 << "ab\tcd" << true << "ab";
        QTest::newRow("thirteen at most") << "ABCDEFGHIJKLMNOP" << -1 << "" << false << "ABCDEFGHIJKLM";
    }
    void nameBoxKeepsOnlyWhatTheUnitShows() {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, second);
        QFETCH(bool, pasted);
        QFETCH(QString, name);
        auto* box = C<QLineEdit>(Id::kNameBox);
        box->setFocus();
        QTest::keyClicks(box, typed);
        if (cursor >= 0) box->setCursorPosition(cursor);
        if (pasted) {
            QApplication::clipboard()->setText(second);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, second);
        }
        // The box, the list's name column and the model must agree after the cut.
        QCOMPARE(box->text(), name);
        QCOMPARE(List()->Text(0, 1), name);
        QCOMPARE(W().Patches().GetCurrent()->GetName(), name.toStdString());
        // Leaving the box sends the named patch once, cut or not.
        const int sent = UnitMessages();
        C<QWidget>(Id::kAddPatch)->setFocus();
        QTRY_VERIFY(UnitMessages() > sent);
        QCOMPARE(Unit().Patch(kEditBuffer), DataOf(*W().Patches().GetCurrent()));
        const int after = UnitMessages();
        // A second visit that changes nothing must send nothing. The drain before the compare
        // makes sure a queued send would have been counted.
        box->setFocus();
        C<QWidget>(Id::kAddPatch)->setFocus();
        HandlePendingEvents();
        QCOMPARE(UnitMessages(), after);
    }

    void emptyListSpaceKeepsTheSelectionAndSendsNothing() {
        Click(Id::kAddPatch);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(1));
        QCOMPARE(W().Patches().GetCurrentIndex(), 1);
        // Selecting row 1 with auto-send on sends it. The wait lets that send land before the
        // baseline is taken.
        QTRY_VERIFY(UnitMessages() > 0); // auto-send is on
        const int sent = UnitMessages();
        // Three pixels above the viewport's bottom lies below both rows. The validity check proves
        // no row is hit there.
        const QPoint empty(RowCentre(1).x(), List()->viewport()->height() - 3);
        QVERIFY(!List()->indexAt(empty).isValid());
        // Left and right clicks and double-clicks on empty space must neither move the selection
        // nor send anything.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, empty);
        DoubleClick(List()->viewport(), empty);
        DoubleClick(List()->viewport(), empty, Qt::RightButton);
        QCOMPARE(List()->SelectedRow(), 1);
        QCOMPARE(W().Patches().GetCurrentIndex(), 1);
        HandlePendingEvents();
        QCOMPARE(UnitMessages(), sent);
    }

    void rowsAreDrawnWithTheirSelectionAndFocusState() {
        Click(Id::kAddPatch);
        // A clicked row has the focus state: white texts on blue.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(1));
        // Look(row) reports the fill and the per-column text colours used to draw that row. Row 1
        // has just been clicked, so it is drawn with the focus state.
        auto look = List()->Look(1);
        QCOMPARE(look.fill, QColor(49, 106, 197));
        QCOMPARE(look.text[0], QColor(Qt::white));
        // Unselected rows keep the lime fill, with each column's text in its own colour.
        QCOMPARE(List()->Look(0).fill, QColor(194, 255, 53));
        QCOMPARE(List()->Look(0).text[0], QColor(50, 74, 255));
        QCOMPARE(List()->Look(0).text[1], QColor(Qt::black));
        QCOMPARE(List()->Look(0).text[2], QColor(192, 0, 0));
        // The list loses the focus: the selected row turns silver.
        C<QWidget>(Id::kNameBox)->setFocus();
        QCOMPARE(List()->Look(1).text[0], QColor(192, 192, 192));
        QCOMPARE(List()->SelectedRow(), 1);
        // What is on the screen: blue across the three columns, lime beside them.
        const QImage shot = List()->viewport()->grab().toImage();
        const int y = RowCentre(1).y();
        QCOMPARE(shot.pixelColor(List()->columnWidth(0) + 1, y), QColor(49, 106, 197));
        QCOMPARE(shot.pixelColor(List()->viewport()->width() - 2, y), QColor(194, 255, 53));
        // A row the window selects itself (a received patch) has no focus state.
        QVERIFY(W().OpenBankPatch(EditBufferImage(W().Patches().GetAt(0)->GetPatchData(), 0), 1, 0));
        QCOMPARE(List()->SelectedRow(), 2);
        QCOMPARE(List()->Look(2).text[1], QColor(192, 192, 192));
    }

    void autoSendOffHidesRealTimeEdits() {
        auto* realTime = C<MokCheckBox>(Id::kRealTimeEdits);
        // An explicit send to the edit buffer reveals the real-time check box and turns the
        // session flag on.
        Click(Id::kSend);
        QVERIFY(!realTime->isHidden());
        QCOMPARE(realTime->GetCheck(), 1);
        QVERIFY(W().Session().RealTimeEdits());
        // The check box alone sets the flag.
        Click(Id::kRealTimeEdits);
        QVERIFY(!W().Session().RealTimeEdits());
        Click(Id::kRealTimeEdits);
        QVERIFY(W().Session().RealTimeEdits());

        // Turning auto-send off changes nothing visible yet; the check box is hidden and cleared
        // only when the patch changes next.
        Click(Id::kAutoSend);
        QCOMPARE(C<MokCheckBox>(Id::kAutoSend)->GetCheck(), 0);
        QVERIFY(!realTime->isHidden()); // only at the next change of the patch
        const int sent = UnitMessages();
        auto* category = C<QComboBox>(Id::kCategoryList);
        category->setFocus();
        // One step down the category list counts as the next change of the patch. It hides the box
        // and sends nothing, since auto-send is now off.
        QTest::keyClick(category, Qt::Key_Down);
        QCOMPARE(W().Patches().GetCurrent()->GetCategory(), category->currentIndex());
        QVERIFY(realTime->isHidden());
        QCOMPARE(realTime->GetCheck(), 0);
        QVERIFY(!W().Session().RealTimeEdits());
        HandlePendingEvents();
        QCOMPARE(UnitMessages(), sent);
    }

    void algorithmChangeReplacesThePatchAndKeepsItsName() {
        QTest::keyClicks(C<QLineEdit>(Id::kNameBox), QStringLiteral("Keep"));
        auto* algorithms = C<QComboBox>(Id::kAlgorithmList);
        algorithms->setFocus();
        // One step down picks the algorithm at row 1. The current patch is rebuilt for it, keeping
        // the typed name but taking that algorithm's default category.
        QTest::keyClick(algorithms, Qt::Key_Down);
        const int number = AlgorithmAtRow(1);
        VF1Algorithm* patch = W().Patches().GetCurrent();
        QCOMPARE(patch->GetNumber(), number);
        QCOMPARE(patch->GetName(), std::string("Keep"));
        QCOMPARE(patch->GetCategory(), AlgorithmDefaultCategory(number));
        QCOMPARE(C<QComboBox>(Id::kCategoryList)->currentIndex(), patch->GetCategory());
        QCOMPARE(List()->Text(0, 0), QString::fromLatin1(AlgorithmDisplayName(number)));
        // Auto-send is on, so the rebuilt patch reaches the edit buffer; the wait polls until it
        // does.
        QTRY_COMPARE(Unit().Patch(kEditBuffer), DataOf(*patch));
        QVERIFY(W().Session().RealTimeEdits());

        // Choosing the algorithm the patch already has keeps the patch and its changes.
        auto* category = C<QComboBox>(Id::kCategoryList);
        category->setFocus();
        QTest::keyClick(category, Qt::Key_Down);
        const int changed = patch->GetCategory();
        QVERIFY(changed != AlgorithmDefaultCategory(number));
        // The signal is emitted with the current index, as when the user picks the already-shown
        // entry. The window must keep the same patch object and the edited category.
        emit algorithms->activated(algorithms->currentIndex()); // the same entry picked in its list
        QCOMPARE(W().Patches().GetCurrent(), patch);
        QCOMPARE(patch->GetCategory(), changed);
    }

    void sendReachesTheUnit_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("slot");
        // The edit buffer ignores the number; A5 resolves to slot 4 and B101 to slot 201 via Slot.
        QTest::newRow("edit buffer") << int(Id::kTargetEdit) << 1 << kEditBuffer;
        QTest::newRow("A5") << int(Id::kTargetA) << 5 << Slot(false, 5);
        QTest::newRow("B101") << int(Id::kTargetB) << 101 << Slot(true, 101);
    }
    void sendReachesTheUnit() {
        QFETCH(int, target);
        QFETCH(int, number);
        QFETCH(int, slot);
        QTest::keyClicks(C<QLineEdit>(Id::kNameBox), QStringLiteral("Sent"));
        if (target != Id::kTargetEdit) SetTarget(target, number);
        QCOMPARE(C<QComboBox>(Id::kPatchNumberList)->isEnabled(), target != Id::kTargetEdit);
        // Taken before sending, to prove that a send to a bank slot leaves the edit buffer
        // untouched.
        const PatchData before = Unit().Patch(kEditBuffer);
        Click(Id::kSend);
        const PatchData expected = DataOf(*W().Patches().GetCurrent());
        QTRY_COMPARE(Unit().Patch(slot), expected);
        // Real-time edits stay available only after a send to the edit buffer; a send to a bank
        // slot hides them.
        QCOMPARE(C<MokCheckBox>(Id::kRealTimeEdits)->isHidden(), slot != kEditBuffer);
        QCOMPARE(W().Session().RealTimeEdits(), slot == kEditBuffer);
        if (slot != kEditBuffer) QCOMPARE(Unit().Patch(kEditBuffer), before);
        QVERIFY(messages.empty());
    }

    void requestOpensTheUnitsPatch_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("from");
        QTest::newRow("edit buffer") << int(Id::kTargetEdit) << 1 << kEditBuffer << "edit";
        QTest::newRow("A5") << int(Id::kTargetA) << 5 << Slot(false, 5) << "A5";
        QTest::newRow("B101") << int(Id::kTargetB) << 101 << Slot(true, 101) << "B101";
    }
    void requestOpensTheUnitsPatch() {
        QFETCH(int, target);
        QFETCH(int, number);
        QFETCH(int, slot);
        QFETCH(QString, from);
        // Something other than a fresh default patch.
        VF1Algorithm held(AlgorithmAtRow(20));
        held.SetName("Held");
        held.SetCategory(8);
        const PatchData data = DataOf(held);
        // The patch is placed straight into the virtual unit's slot, so the request has something
        // specific to return.
        Unit().SetPatch(slot, data);
        Click(Id::kAutoSend);
        if (target != Id::kTargetEdit) SetTarget(target, number);

        // Armed before the click, because the click blocks while the receive dialog runs.
        LoadWhenOffered();
        Click(Id::kRequest);
        QCOMPARE(List()->RowCount(), 2);
        QCOMPARE(List()->SelectedRow(), 1);
        // A received row is selected by the window itself, so it has no focus state.
        QVERIFY(!List()->HasFocusState(1));
        QCOMPARE(List()->Text(1, 0), QString::fromLatin1(held.GetDisplayName()));
        QCOMPARE(List()->Text(1, 1), QStringLiteral("Held"));
        // The origin column shows where the patch came from: "edit", or the bank and number such
        // as "A5" or "B101".
        QCOMPARE(List()->Text(1, 2), from);
        QCOMPARE(W().Patches().GetCurrentIndex(), 1);
        QCOMPARE(DataOf(*W().Patches().GetCurrent()), data);
        QCOMPARE(C<QLineEdit>(Id::kNameBox)->text(), QStringLiteral("Held"));
        QCOMPARE(C<QComboBox>(Id::kCategoryList)->currentIndex(), 8);
        QCOMPARE(C<QComboBox>(Id::kAlgorithmList)->currentIndex(), 20);
        QCOMPARE(W().Session().RealTimeEdits(), slot == kEditBuffer);
        QCOMPARE(C<MokCheckBox>(Id::kRealTimeEdits)->isHidden(), slot != kEditBuffer);
        QVERIFY(messages.empty());
    }

    void requestWithoutAWholePatchAddsNoRow() {
        // Cancelled in the dialog.
        WhenModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
        Click(Id::kRequest);
        QCOMPARE(List()->RowCount(), 1);
        // Loaded with a byte count that is not a patch's.
        LoadAtOnce loadAtOnce;
        VF1MIDI::Instance().SetDialogs(&loadAtOnce);
        Click(Id::kRequest);
        VF1MIDI::Instance().SetDialogs(transfers.get());
        QCOMPARE(List()->RowCount(), 1);
        QCOMPARE(W().Patches().GetCount(), 1);
        // The short reception must produce exactly one message, with this text.
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(
            QString::fromStdString(messages[0]),
            QStringLiteral("Didn't receive the right number of bytes for a Patch.  Cancelling reception."));
    }

    void bankPatchesShowWhereTheyCameFrom_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("from");
        // Indexes below 101 read A(index+1), others B(index-100). For example, 100 gives A101, 101
        // gives B1, 150 gives B50, and 117 in bank 2 gives "2:B17".
        QTest::newRow("first") << 1 << 0 << "1:A1";
        QTest::newRow("last of A") << 1 << 100 << "1:A101";
        QTest::newRow("first of B") << 1 << 101 << "1:B1";
        QTest::newRow("middle of B") << 1 << 150 << "1:B50";
        QTest::newRow("bank 2") << 2 << 117 << "2:B17";
    }
    void bankPatchesShowWhereTheyCameFrom() {
        QFETCH(int, bank);
        QFETCH(int, index);
        QFETCH(QString, from);
        VF1Algorithm patch(AlgorithmAtRow(7));
        patch.SetName("Banked");
        // The image is built with device id 0; the check is only that it opens as a new selected
        // row.
        QVERIFY(W().OpenBankPatch(EditBufferImage(patch.GetPatchData(), 0), bank, index));
        QCOMPARE(List()->Text(1, 2), from);
        QCOMPARE(List()->Text(1, 1), QStringLiteral("Banked"));
        QCOMPARE(List()->SelectedRow(), 1);
        QCOMPARE(DataOf(*W().Patches().GetCurrent()), DataOf(patch));
        // Opening it ran the auto-send step.
        QTRY_COMPARE(Unit().Patch(kEditBuffer), DataOf(patch));
    }

    void damagedBankPatchIsRefused() {
        VF1Algorithm patch(AlgorithmAtRow(7));
        PatchImage image = EditBufferImage(patch.GetPatchData(), 0);
        // Overwriting the first byte is enough for the image to be refused. Refusal adds no row
        // and reports one message.
        image[0] = 0x00; // no longer an exclusive message
        QVERIFY(!W().OpenBankPatch(image, 1, 3));
        QCOMPARE(List()->RowCount(), 1);
        QCOMPARE(W().Patches().GetCount(), 1);
        QCOMPARE(messages.size(), size_t(1));
    }

    void fileButtonsRoundTripAPatch() {
        QTest::keyClicks(C<QLineEdit>(Id::kNameBox), QStringLiteral("OnDisk"));
        auto* category = C<QComboBox>(Id::kCategoryList);
        category->setFocus();
        // Steps the category with arrow keys, in whichever direction is needed, until index 5.
        while (category->currentIndex() != 5)
            QTest::keyClick(category, category->currentIndex() < 5 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(W().Patches().GetCurrent()->GetCategory(), 5);
        const QString first = dir->filePath(QStringLiteral("first"));
        // Armed before Save, which blocks in the file dialog.
        WhenModal<QFileDialog>([first](QFileDialog* dialog) { TypeFileName(dialog, first); });
        Click(Id::kSave);
        // No extension was typed, so the saved file gets ".syx" appended.
        const QString firstFile = first + QStringLiteral(".syx"); // the default extension
        const std::vector<uint8_t> saved = ReadFile(firstFile);
        QCOMPARE(saved.size(), size_t(kPatchFileSize));

        WhenModal<QFileDialog>([firstFile](QFileDialog* dialog) { TypeFileName(dialog, firstFile); });
        Click(Id::kLoad);
        QCOMPARE(List()->RowCount(), 2);
        // A patch loaded from a file shows "file" as its origin, with the absolute path as the
        // tooltip.
        QCOMPARE(List()->Text(1, 2), QStringLiteral("file"));
        // Which file, where two patches of one name could come from two.
        QCOMPARE(List()->topLevelItem(1)->toolTip(2), QFileInfo(firstFile).absoluteFilePath());
        QCOMPARE(List()->Text(1, 1), QStringLiteral("OnDisk"));
        QCOMPARE(C<QComboBox>(Id::kCategoryList)->currentIndex(), 5);

        // The loaded patch saves to the same bytes.
        const QString second = dir->filePath(QStringLiteral("second.syx"));
        // Saving the loaded patch must reproduce the first file byte for byte, proving that load
        // and save are lossless.
        QVERIFY(W().SavePatchToFile(second));
        QCOMPARE(ReadFile(second), saved);
        QVERIFY(messages.empty());

        // Ctrl+S offers the file the patch belongs to; a new patch, the folder last used; Ctrl+O
        // opens there too. The context menu shows the keys of Undo, Redo and Compare.
        const auto offered = [this](int key) {
            // Re-activates the window each time, since the previous dialog took activation. A
            // failed activation returns a "not active" pair, so the comparison fails with a
            // readable value.
            W().activateWindow();
            if (!QTest::qWaitForWindowActive(&W())) return std::pair(QStringLiteral("not active"), QString());
            QString file, folder;
            WhenModal<QFileDialog>([&file, &folder](QFileDialog* dialog) {
                file = dialog->selectedFiles().value(0);
                folder = dialog->directory().absolutePath();
                dialog->reject();
            });
            // The shortcut is sent to the patch list; the file dialog opened by it reports its
            // preselected file and folder, then is rejected.
            QTest::keyClick(List(), Qt::Key(key), Qt::ControlModifier);
            return std::pair{QFileInfo(file).fileName(), folder};
        };
        const QString folder = QFileInfo(second).absolutePath();
        QCOMPARE(offered(Qt::Key_S), std::pair(QStringLiteral("second.syx"), folder));
        W().AddPatch();
        QCOMPARE(offered(Qt::Key_S).second, folder);
        QCOMPARE(offered(Qt::Key_O).second, folder);
        QStringList keys;
        // Armed before the event, because the menu runs modally until closed.
        WhenMenu([&keys](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (!action->shortcut().isEmpty()) keys << action->text() + " " + action->shortcut().toString();
            menu->close();
        });
        // A keyboard-reason context-menu event, like the Menu key, sent straight to the window.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), W().mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&W(), &menuKey);
        // Four menu entries carry shortcuts; the first three are checked by their key text.
        QCOMPARE(keys.size(), 4);
        QVERIFY(keys[0].endsWith(QStringLiteral(" Ctrl+Z")));
        QVERIFY(keys[1].endsWith(QStringLiteral(" Ctrl+Shift+Z")));
        QCOMPARE(keys[2], QStringLiteral("Compare C"));
    }

    void failedLoadAndSaveChangeNothing() {
        const QString path = dir->filePath(QStringLiteral("kept.syx"));
        QVERIFY(W().SavePatchToFile(path));
        const std::vector<uint8_t> old = ReadFile(path);

        // The save cannot write its file: the old one stays whole and the user is told.
        QTest::keyClicks(C<QLineEdit>(Id::kNameBox), QStringLiteral("Changed"));
        {
            // While this limit is in scope, the write cannot complete; it is lifted when the block
            // ends.
            const FileSizeLimit diskFull(100);
            QVERIFY(!W().SavePatchToFile(path));
        }
        // The failed save must leave the earlier file intact and name the path in its message.
        QCOMPARE(ReadFile(path), old);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0]).contains(path));

        // A file that is not a single patch adds no row.
        const QString shortFile = dir->filePath(QStringLiteral("short.syx"));
        // 597 zero bytes is not a single patch file, so loading it must fail, add no row and add a
        // second message.
        std::ofstream(shortFile.toStdString(), std::ios::binary) << std::string(597, '\0');
        QVERIFY(!W().LoadPatchFromFile(shortFile));
        QCOMPARE(List()->RowCount(), 1);
        QCOMPARE(messages.size(), size_t(2));
    }

    void closingAsksOnlyWhenBanksAreUnsaved() {
        FakeBankManager banks;
        W().SetBankManager(&banks);
        banks.unsaved = true;
        // The answer given to the question shown when closing with unsaved banks; with 2 the
        // window stays open.
        answer = 2; // "No"
        // Ctrl+Q closes as the close box does, question first; so does Ctrl+W.
        W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&W()));
        // Ctrl+Q and Ctrl+W each ask the question once. The window stays visible both times,
        // giving two messages.
        QTest::keyClick(List(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(W().isVisible());
        QCOMPARE(messages.size(), size_t(1));
        QTest::keyClick(List(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(W().isVisible());
        QCOMPARE(messages.size(), size_t(2));
        // Drops the second, identical message, so the Escape and Return checks below can show that
        // they added none.
        messages.pop_back();
        QCOMPARE(
            QString::fromStdString(messages[0]),
            QStringLiteral("You have unsaved changes in your banks.  Are you sure you want to quit without "
                           "saving them?"));
        // Escape closes nothing: a main window is not a dialog to cancel.
        QTest::keyClick(&W(), Qt::Key_Escape);
        QVERIFY(W().isVisible());
        QCOMPARE(messages.size(), size_t(1));
        // Enter is nobody's key here.
        QTest::keyClick(&W(), Qt::Key_Return);
        QVERIFY(W().isVisible());

        answer = 1;
        // The window is a QDialog; closing after the other answer must emit finished exactly once.
        QSignalSpy finished(&W(), &QDialog::finished);
        W().close();
        QVERIFY(!W().isVisible());
        QCOMPARE(finished.count(), 1);

        banks.unsaved = false;
        messages.clear();
        // With nothing unsaved, closing hides the window without any question.
        W().show();
        W().close();
        QVERIFY(!W().isVisible());
        QVERIFY(messages.empty());
        // The manager is a local object, so it is detached before it goes out of scope while the
        // window lives on.
        W().SetBankManager(nullptr);
    }

    void bankManagerCalls() {
        FakeBankManager banks;
        W().SetBankManager(&banks);
        // Minimising always hides the manager; restoring shows it again only once "Banks" has
        // opened it.
        SetWindowState(Qt::WindowMinimized);
        SetWindowState(Qt::WindowNoState);
        QCOMPARE(banks.calls, std::vector<std::string>({"hide"}));
        banks.calls.clear();
        Click(Id::kBanks);
        SetWindowState(Qt::WindowMinimized);
        SetWindowState(Qt::WindowNoState);
        // After "Banks": its own "show", then "hide" on minimise and "show" on restore.
        QCOMPARE(banks.calls, std::vector<std::string>({"show", "hide", "show"}));
        banks.calls.clear();

        // "Patch -> Bank" and a double-click on a row put the patch's image in the manager's slot.
        QTest::keyClicks(C<QLineEdit>(Id::kNameBox), QStringLiteral("ToBank"));
        Click(Id::kPatchToBank);
        // The image sent to the manager is the current patch stamped with the MIDI device id in
        // use.
        QCOMPARE(banks.image, EditBufferImage(W().Patches().GetCurrent()->GetPatchData(),
                                              VF1MIDI::Instance().GetDeviceID()));
        // The double-click on row 0 puts the patch a second time, hence two "changed" entries
        // before the steps.
        DoubleClick(List()->viewport(), RowCentre(0));
        Click(Id::kPreviousBankPatch);
        Click(Id::kNextBankPatch);
        QCOMPARE(banks.calls, std::vector<std::string>({"changed", "changed", "previous", "next"}));
        W().SetBankManager(nullptr);
    }

    void midiSettingsOpenFromTheLcdAndLastBetweenRuns() {
        // A hand-edited file's "-1" would put 0xFF into every message's device byte.
        CloseWindow();
        {
            // Written while the window is closed, so that the next OpenWindow reads it.
            std::ofstream file(dir->filePath(QStringLiteral("settings.cfg")).toStdString(), std::ios::binary);
            file << "DevID=-1;InIdx=00;OutIdx=00";
        }
        OpenWindow();
        // The out-of-range "-1" is read as device id 0.
        QCOMPARE(VF1MIDI::Instance().GetDeviceID(), 0);

        CloseWindow();
        {
            std::ofstream file(dir->filePath(QStringLiteral("settings.cfg")).toStdString(), std::ios::binary);
            file << "DevID=03;InIdx=00;OutIdx=00";
        }
        OpenWindow();
        // A valid two-digit id is taken as given and shown in the settings dialog's device list
        // too.
        QCOMPARE(VF1MIDI::Instance().GetDeviceID(), 3);
        QCOMPARE(W().MidiSettingsDialog().DeviceIdIndex(), 3);

        // Outside the hot spot nothing opens; inside it the dialog does, and what it holds when
        // it closes applies at once. The diagram's button window lies over the LCD picture.
        auto* lcd = qobject_cast<VF1FXButtonWnd*>(W().childAt(QPoint(60, 80)));
        QVERIFY(lcd != nullptr);
        // QRect::bottomRight is the last pixel inside the hot spot, so one pixel to the right is
        // just outside it.
        QTest::mouseClick(lcd, Qt::LeftButton, {}, W().MidiSettingsHotSpot().bottomRight() + QPoint(1, 0));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        bool opened = false;
        WhenModal<VF1MIDIDlg>([&opened](VF1MIDIDlg* dialog) {
            opened = true;
            // Chooses index 6 in the combo named "1019" and then rejects. The new device id of 6
            // shows that closing applies the selection even on reject.
            dialog->findChild<QComboBox*>(QStringLiteral("1019"))->setCurrentIndex(6);
            dialog->reject();
        });
        QTest::mouseClick(lcd, Qt::LeftButton, {}, W().MidiSettingsHotSpot().topLeft());
        QVERIFY(opened);
        QCOMPARE(VF1MIDI::Instance().GetDeviceID(), 6);

        // Shut-down writes the dialog's selections.
        CloseWindow();
        // Closing writes the settings as two-digit fields: the device id now reads "06".
        QCOMPARE(ReadFile(dir->filePath(QStringLiteral("settings.cfg"))),
                 std::vector<uint8_t>({'D', 'e', 'v', 'I', 'D', '=', '0', '6', ';', 'I', 'n', 'I', 'd', 'x',
                                       '=', '0', '0', ';', 'O', 'u', 't', 'I', 'd', 'x', '=', '0', '0'}));
        // Reopens the window, so that cleanup has a window to close.
        OpenWindow();
    }
};

// Builds the application and runs each private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
