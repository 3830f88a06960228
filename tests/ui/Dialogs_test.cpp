// The message box, the MIDI settings and the transfer dialogs, driven as a user drives them. The
// transfers run through the built-in virtual unit, which answers at once (no wire pacing).

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/Report.h"
#include "tests/support/QuickTimings.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/dialogs/VF1MIDIDlg.h"
#include "ui/dialogs/VF1MessageBox.h"
#include "ui/dialogs/VF1SendBankDlg.h"
#include "ui/widgets/DialogUnits.h"

namespace {

// Looks up a control by its numeric id, which the dialogs set as the object name. Only direct
// children are searched, and a missing control or one of another type gives null.
template <class T = QWidget> T* Child(const QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Tries a label, then a line edit, then a push button. If none has this id, it returns a marker
// naming the id, so a comparison fails with a readable value.
QString Text(const QWidget* dialog, int id) {
    if (auto* label = Child<QLabel>(dialog, id)) return label->text();
    if (auto* edit = Child<QLineEdit>(dialog, id)) return edit->text();
    if (auto* button = Child<QPushButton>(dialog, id)) return button->text();
    return QStringLiteral("<no control %1>").arg(id);
}

// Clicks the button with the mouse, as a user would, so the dialog's own click handling runs.
void Click(const QWidget* dialog, int id) {
    QTest::mouseClick(Child<QPushButton>(dialog, id), Qt::LeftButton);
}

// Set by OnModal when a dialog times out. init clears it and cleanup fails the test on it, so a
// stalled dialog fails the test it belongs to.
bool gaveUp = false;

// Steps through the modal dialog that exec() shows: step is called every 20 ms with the active
// modal dialog until it returns true. A dialog that never gets there is rejected after 15 s, so a
// fault ends the test instead of hanging it.
void OnModal(std::function<bool(QDialog&)> step) {
    // The timer is owned by the application and deletes itself once finished. The clock is shared
    // so that every copy of the lambda measures from the same start. OnModal must be called before
    // the blocking exec(), because the steps run from the timer inside that call's event loop.
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, step] {
        // The step runs only while a visible modal QDialog is up. Any other modal widget casts to
        // null and the timer simply waits. A step returning false is called again on the next
        // tick, which lets tests work through phases.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        bool finished = dialog && dialog->isVisible() && step(*dialog);
        // After 15000 ms without a finished step, the dialog is rejected, so its exec() returns
        // and the test can end.
        if (!finished && clock->elapsed() > 15000) {
            gaveUp = true;
            if (dialog) dialog->reject();
            finished = true;
        }
        // deleteLater rather than delete, because this runs inside the timer's own timeout
        // handler.
        if (finished) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Renders the style's standard icon at 32 by 32 pixels, so it can be compared pixel for pixel with
// the pixmap a box shows.
QImage IconImage(QStyle::StandardPixmap icon) {
    return QApplication::style()->standardIcon(icon).pixmap(32, 32).toImage();
}

// Installs a message handler for one test and records what it is asked to show.
struct RecordedMessages {
    std::vector<std::string> texts;
    // The handler this one replaced. The destructor restores it, so later code sees the handler it
    // had before.
    MessageHandler previous;
    RecordedMessages() {
        // Each message is recorded and answered with 1 at once, so no box is shown.
        previous = SetMessageHandler([this](const std::string& text, MessageStyle) {
            texts.push_back(text);
            return 1;
        });
    }
    ~RecordedMessages() { SetMessageHandler(previous); }
};

// The bank send's progress dialog as the user sees it after each step; may press its Cancel.
class RecordingTransfers : public DialogTransfers {
  public:
    using DialogTransfers::DialogTransfers;
    // The number of UpdateSendBank calls after which Cancel (1113) is clicked. texts.size() - 1 is
    // never negative, so -1 never cancels.
    int cancelAfterUpdates = -1;
    // The progress label 1111 as read after BeginSendBank and after each update.
    QStringList texts;
    // True when the dialog, and its Cancel button, were visible and enabled as the send began.
    bool dialogUsable = false;
    QWidget* dialogParent = nullptr;
    bool visibleAtEnd = true;
    std::vector<QWidget*> windows; // expected to be disabled during the send
    // True when none of the listed windows was enabled at the start of the send. An empty list
    // also gives true.
    bool windowsDisabled = false;

    // The base call comes first so that the progress dialog exists before it is sampled.
    void BeginSendBank(const int& patchesSent, bool& cancel) override {
        DialogTransfers::BeginSendBank(patchesSent, cancel);
        VF1SendBankDlg* dialog = SendBankDialog();
        dialogUsable = dialog->isVisible() && dialog->isEnabled() && Child(dialog, 1113)->isEnabled();
        dialogParent = dialog->parentWidget();
        windowsDisabled =
            std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isEnabled(); });
        texts << Text(dialog, 1111);
    }
    void UpdateSendBank() override {
        DialogTransfers::UpdateSendBank();
        texts << Text(SendBankDialog(), 1111);
        // After n updates texts holds n + 1 entries. With cancelAfterUpdates 2, Cancel is pressed
        // after "40 / 202", the third text.
        if (texts.size() - 1 == cancelAfterUpdates) Click(SendBankDialog(), 1113);
    }
    // Visibility is read before the base ends the send, since the test later finds
    // SendBankDialog() null.
    void EndSendBank() override {
        visibleAtEnd = SendBankDialog()->isVisible();
        DialogTransfers::EndSendBank();
    }
};

} // namespace

// Qt Test runs each private slot as a test. initTestCase and cleanupTestCase wrap the whole run,
// and init and cleanup wrap each test.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The VF1MIDI singleton is wired to a MidiSystem whose virtual unit answers with no
        // pacing, using quick timings. Device 0 for both out and in is the virtual device, the
        // only one the dialogs list here.
        system = std::make_unique<MidiSystem>(false);
        system->Virtual().SetPacing(0);
        VF1MIDI& midi = VF1MIDI::Instance();
        midi.SetDriver(system.get());
        midi.SetTimings(QuickTimings());
        midi.SetOutDevice(0);
        midi.SetInDevice(0);
    }
    void cleanupTestCase() {
        // Output, dialogs and driver are detached before the system is destroyed, because the
        // singleton outlives this object and would otherwise hold a pointer to the freed system.
        VF1MIDI& midi = VF1MIDI::Instance();
        midi.CloseOutput();
        midi.SetDialogs(nullptr);
        midi.SetDriver(nullptr);
        system.reset();
    }
    void init() { gaveUp = false; }
    void cleanup() {
        // Tests install stack-local DialogTransfers, so the singleton is detached from them after
        // each test.
        VF1MIDI::Instance().SetDialogs(nullptr);
        QVERIFY2(!gaveUp, "the dialog never reached the expected state");
    }

    // The rows expect 15 pixels for each line past the first. Lines count as the larger of length
    // / 35 and the number of breaks. For example, 69 / 35 gives 1 line and 0 pixels, 105 / 35
    // gives 3 lines and 30 pixels, and six one-letter lines hold 5 breaks, giving 60.
    void messageBoxGrowsWithTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("extra");
        QTest::newRow("69 characters, one line") << QString(69, 'x') << 0;
        QTest::newRow("70 characters, two lines") << QString(70, 'x') << 15;
        QTest::newRow("105 characters, three lines") << QString(105, 'x') << 30;
        QTest::newRow("one line break") << QStringLiteral("first\nsecond") << 0;
        QTest::newRow("34 characters, three breaks")
            << QStringLiteral("abcdefghij\nklmnopqrst\nuvwxyz012\n345") << 30;
        QTest::newRow("breaks outnumber the length") << QStringLiteral("a\nb\nc\nd\ne\nf") << 60;
    }
    void messageBoxGrowsWithTheText() {
        QFETCH(QString, text);
        QFETCH(int, extra);
        VF1MessageBox box(text, kMbOk);
        // The box's size is 189 by 46 dialog units plus the extra pixels. The text label 1101
        // grows at its bottom by the same amount, and both buttons move down by it.
        QCOMPARE(box.size(), DialogSizeToPixels(189, 46) + QSize(0, extra));
        QCOMPARE(Child(&box, 1101)->geometry(), DialogUnitsToPixels(31, 4, 128, 20).adjusted(0, 0, 0, extra));
        for (const int id : {1, 2}) QCOMPARE(Child(&box, id)->y(), DialogUnitsToPixelsY(28) + extra);
        QCOMPARE(Text(&box, 1101), text);
    }

    // Bit 0x4 gives Yes/No and bit 0x1 gives OK/Cancel. 0x3 has the 0x1 bit and gets OK/Cancel,
    // while 0 and 0x30 have neither and show OK alone.
    void messageBoxButtonsFollowTheTypeBits_data() {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("leftEnabled");
        QTest::addColumn<QString>("right");
        QTest::newRow("plain") << 0x0u << "Cancel" << false << "OK";
        QTest::newRow("OK-Cancel") << 0x1u << "Cancel" << true << "OK";
        QTest::newRow("Yes-No") << 0x4u << "No" << true << "Yes";
        QTest::newRow("Yes-No question") << 0x24u << "No" << true << "Yes";
        QTest::newRow("Yes-No-Cancel has the OK-Cancel bit") << 0x3u << "Cancel" << true << "OK";
        QTest::newRow("warning only") << 0x30u << "Cancel" << false << "OK";
    }
    void messageBoxButtonsFollowTheTypeBits() {
        QFETCH(unsigned, type);
        QFETCH(QString, left);
        QFETCH(bool, leftEnabled);
        QFETCH(QString, right);
        VF1MessageBox box(QStringLiteral("Message"), type);
        // Button 2 is the left one and button 1 the right one.
        QCOMPARE(Text(&box, 2), left);
        QCOMPARE(Child(&box, 2)->isEnabled(), leftEnabled);
        // A box with one answer shows one button, in the middle.
        QCOMPARE(Child(&box, 2)->isVisibleTo(&box), leftEnabled);
        // With Cancel hidden, the lone OK is centred horizontally on the box.
        if (!leftEnabled) QCOMPARE(Child(&box, 1)->geometry().center().x(), box.rect().center().x());
        QCOMPARE(Text(&box, 1), right);
        QVERIFY(Child(&box, 1)->isEnabled());
        QCOMPARE(box.windowTitle(), QStringLiteral(" Quellin"));
    }

    // The rows show 0x40 winning over 0x20 (0x64 holds both), 0x20 winning over 0x10 (0x30 holds
    // both), and the critical icon when none of these bits is set.
    void messageBoxIconFollowsSingleBits_data() {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<int>("icon");
        QTest::newRow("information") << 0x40u << int(QStyle::SP_MessageBoxInformation);
        QTest::newRow("question") << 0x20u << int(QStyle::SP_MessageBoxQuestion);
        QTest::newRow("warning has the question bit") << 0x30u << int(QStyle::SP_MessageBoxQuestion);
        QTest::newRow("stop") << 0x10u << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("no icon flag") << 0x0u << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("information wins") << 0x64u << int(QStyle::SP_MessageBoxInformation);
    }
    void messageBoxIconFollowsSingleBits() {
        QFETCH(unsigned, type);
        QFETCH(int, icon);
        // Only meaningful while the style draws the three icons differently.
        QVERIFY(IconImage(QStyle::SP_MessageBoxInformation) != IconImage(QStyle::SP_MessageBoxQuestion));
        QVERIFY(IconImage(QStyle::SP_MessageBoxQuestion) != IconImage(QStyle::SP_MessageBoxCritical));
        VF1MessageBox box(QStringLiteral("Message"), type);
        // QImage equality also compares sizes, so the box must show the style's icon at 32 by 32
        // for this to hold.
        QCOMPARE(Child<QLabel>(&box, 1103)->pixmap().toImage(), IconImage(QStyle::StandardPixmap(icon)));
    }

    // Run returns 1 for the right button or Enter. It returns 2 for the left button, the close box
    // or Escape, even on a plain message that shows only OK.
    void messageBoxResults_data() {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("Yes") << 0x24u << "right" << 1;
        QTest::newRow("No") << 0x24u << "left" << 2;
        QTest::newRow("close box on a question") << 0x24u << "close" << 2;
        QTest::newRow("Escape on a question") << 0x24u << "escape" << 2;
        QTest::newRow("OK of OK-Cancel") << 0x1u << "right" << 1;
        QTest::newRow("Cancel of OK-Cancel") << 0x1u << "left" << 2;
        // The right button is the default: Enter answers "Yes" and OK.
        QTest::newRow("Enter on a question") << 0x24u << "enter" << 1;
        QTest::newRow("Enter on OK-Cancel") << 0x1u << "enter" << 1;
        QTest::newRow("Enter on a plain message") << 0x0u << "enter" << 1;
        QTest::newRow("Escape on a plain message") << 0x0u << "escape" << 2;
    }
    void messageBoxResults() {
        QFETCH(unsigned, type);
        QFETCH(QString, action);
        QFETCH(int, result);
        OnModal([action](QDialog& box) {
            if (action == "right") Click(&box, 1);
            if (action == "left") Click(&box, 2);
            if (action == "close") box.close();
            if (action == "escape") QTest::keyClick(&box, Qt::Key_Escape);
            if (action == "enter") QTest::keyClick(&box, Qt::Key_Return);
            return true;
        });
        // Run blocks in exec(), and the OnModal step set just before presses the key or button.
        QCOMPARE(VF1MessageBox::Run(nullptr, QStringLiteral("Are you sure?"), type), result);
    }

    // A question asked before any window has been active (the restore question at start, while
    // the window manager has not yet given the keyboard to the window just shown) stands centred
    // over the program's window all the same.
    void aQuestionAtStartStandsOverTheShownWindow() {
        QWidget window;
        window.setGeometry(300, 200, 500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Clearing the active window reproduces the moment before the window manager activates the
        // shown window. AskingWindow must still find it.
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(AskingWindow(), &window);
        QPoint centre;
        OnModal([&](QDialog& box) {
            centre = box.geometry().center();
            Click(&box, 2);
            return true;
        });
        // ShowProgramMessage is installed only for this call, and the previous handler is put back
        // right after.
        const auto previous = SetMessageHandler(ShowProgramMessage);
        ShowMessage("Open them again?", MessageStyle::Question);
        SetMessageHandler(previous);
        // Up to 2 pixels either way are allowed for rounding of the two centres.
        const QPoint off = centre - window.frameGeometry().center();
        QVERIFY2(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
                 qPrintable(QStringLiteral("box centred at %1,%2").arg(centre.x()).arg(centre.y())));
    }

    // The rows show Error with the critical icon and Info with the information icon. Warning uses
    // the question icon, as type 0x30 does. Only Question offers Yes with an enabled No.
    void programMessagesShowTheirStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("leftEnabled");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << int(MessageStyle::Error) << "OK" << false
                               << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("info") << int(MessageStyle::Info) << "OK" << false
                              << int(QStyle::SP_MessageBoxInformation);
        QTest::newRow("warning") << int(MessageStyle::Warning) << "OK" << false
                                 << int(QStyle::SP_MessageBoxQuestion);
        QTest::newRow("question") << int(MessageStyle::Question) << "Yes" << true
                                  << int(QStyle::SP_MessageBoxQuestion);
    }
    void programMessagesShowTheirStyle() {
        QFETCH(int, style);
        QFETCH(QString, right);
        QFETCH(bool, leftEnabled);
        QFETCH(int, icon);
        QWidget window;
        window.show();
        // The window must be active, since the box is expected to take it as its parent.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString shownRight;
        // Starts as the opposite of the expected value, so a step that never ran fails the
        // comparison.
        bool shownLeftEnabled = !leftEnabled;
        QImage shownIcon;
        QWidget* parent = nullptr;
        OnModal([&](QDialog& box) {
            shownRight = Text(&box, 1);
            shownLeftEnabled = Child(&box, 2)->isEnabled();
            shownIcon = Child<QLabel>(&box, 1103)->pixmap().toImage();
            parent = box.parentWidget();
            Click(&box, 1);
            return true;
        });
        const auto previous = SetMessageHandler(ShowProgramMessage);
        const int answer = ShowMessage("Something happened.", MessageStyle(style));
        SetMessageHandler(previous);
        QCOMPARE(answer, 1);
        QCOMPARE(shownRight, right);
        QCOMPARE(shownLeftEnabled, leftEnabled);
        QCOMPARE(shownIcon, IconImage(QStyle::StandardPixmap(icon)));
        QCOMPARE(parent, &window);
    }

    // A message said again while it is still up adds no second box (a stopped unit fails a send
    // and the edits behind it in the same words); another message, or a question, still shows.
    void aMessageStillUpIsNotShownTwice() {
        const auto previous = SetMessageHandler(ShowProgramMessage);
        std::vector<QString> boxes;
        int again = 0;
        // boxes records the first box and then "Something else.". A second box for the repeated
        // words would make three entries. The repeat answers 1 without waiting, which again
        // records.
        OnModal([&](QDialog& box) {
            boxes.push_back(Text(&box, 1101));
            again = ShowMessage("The unit stopped.", MessageStyle::Error);
            // This step is set up only after the repeat, so it handles the box for "Something
            // else.".
            OnModal([&](QDialog& other) {
                boxes.push_back(Text(&other, 1101));
                Click(&other, 1);
                return true;
            });
            ShowMessage("Something else.", MessageStyle::Error);
            Click(&box, 1);
            return true;
        });
        QCOMPARE(ShowMessage("The unit stopped.", MessageStyle::Error), 1);
        QCOMPARE(again, 1);
        QCOMPARE(boxes.size(), size_t(2));
        QVERIFY(!gaveUp);
        SetMessageHandler(previous);
    }

    // Enter answers what the focused default button says: "Yes" to a question, "No" to one whose
    // "Yes" throws work away (quitting with unsaved banks, discarding a bank's changes).
    void enterKeepsTheWorkADiscardQuestionWouldThrowAway() {
        const auto previous = SetMessageHandler(ShowProgramMessage);
        // Question expects 1 (Yes) and DiscardQuestion expects 2 (No). The label of the focused
        // button is read before Enter, to show that the default is what Enter answers.
        for (const auto& [style, expected] :
             {std::pair{MessageStyle::Question, 1}, std::pair{MessageStyle::DiscardQuestion, 2}}) {
            QString focused;
            OnModal([&](QDialog& box) {
                focused = qobject_cast<QPushButton*>(QApplication::focusWidget())
                              ? qobject_cast<QPushButton*>(QApplication::focusWidget())->text()
                              : QString();
                QTest::keyClick(&box, Qt::Key_Return);
                return true;
            });
            QCOMPARE(ShowMessage("Throw it away?", style), expected);
            QCOMPARE(focused, expected == 1 ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
        SetMessageHandler(previous);
    }

    // A message gives the focus back to the window it stood over, whichever window the desktop
    // would hand it to: the bank manager that asked, not the main window behind it.
    void messageGivesTheFocusBack() {
        QWidget main;
        main.resize(200, 100);
        // A tool dialog is made a transient of the main window, as the bank manager is.
        QDialog manager(nullptr, Qt::Tool);
        manager.resize(150, 80);
        main.show();
        // winId() creates the native window, without which windowHandle() would be null and the
        // transient parent could not be set.
        manager.winId();
        manager.windowHandle()->setTransientParent(main.windowHandle());
        manager.show();
        manager.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&manager));
        OnModal([&](QDialog& box) {
            main.activateWindow(); // as the desktop may, once the message goes
            box.accept();
            return true;
        });
        QCOMPARE(VF1MessageBox::Run(&manager, QStringLiteral("Help"), 0), 1);
        // QTRY_COMPARE polls until the manager is active again, since focus moves asynchronously.
        QTRY_COMPARE(QApplication::activeWindow(), &manager);
    }

    void midiDialogListsTheDevices() {
        VF1MIDIDlg dialog;
        QStringList outs, ins, ids, names;
        OnModal([&](QDialog& shown) {
            // What a screen reader calls the two lists and the device ID.
            for (int id : {1030, 1010, 1019})
                names << QAccessible::queryAccessibleInterface(Child(&shown, id))->text(QAccessible::Name);
            for (auto* list : {Child<QListWidget>(&shown, 1010), Child<QListWidget>(&shown, 1030)}) {
                // Picks which result list this list's rows go into: outs for 1010, ins for 1030.
                QStringList& names = list == Child<QListWidget>(&shown, 1010) ? outs : ins;
                for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
            }
            const auto* combo = Child<QComboBox>(&shown, 1019);
            for (int i = 0; i < combo->count(); ++i) ids << combo->itemText(i);
            Click(&shown, 1);
            return true;
        });
        QCOMPARE(dialog.Run(VF1MIDI::Instance()), int(QDialog::Accepted));
        QCOMPARE(outs, QStringList{kVirtualDeviceName});
        QCOMPARE(ins, QStringList{kVirtualDeviceName});
        // 32 device IDs are offered, shown from 1 to 32.
        QCOMPARE(ids.size(), 32);
        QCOMPARE(ids.front(), QStringLiteral("1"));
        QCOMPARE(ids.back(), QStringLiteral("32"));
        QCOMPARE(names, (QStringList{"MIDI In", "MIDI Out", "VF-1 Device ID"}));
    }

    void midiDialogShowsTheKeptSelection_data() {
        QTest::addColumn<int>("outCount");
        QTest::addColumn<int>("inCount");
        // An index past a list's end shows no selection in it. The kept index stays as set all the
        // same, and the ID combo, with 32 entries, selects it in every row.
        QTest::addColumn<int>("index"); // out, in and device ID index alike
        QTest::addColumn<bool>("shown");
        QTest::newRow("in range") << 4 << 3 << 2 << true;
        QTest::newRow("past the end of the lists") << 2 << 1 << 3 << false;
        QTest::newRow("no devices") << 0 << 0 << 1 << false;
    }
    void midiDialogShowsTheKeptSelection() {
        QFETCH(int, outCount);
        QFETCH(int, inCount);
        QFETCH(int, index);
        QFETCH(bool, shown);
        std::vector<std::string> outs, ins;
        for (int i = 0; i < outCount; ++i) outs.push_back("Out " + std::to_string(i));
        for (int i = 0; i < inCount; ++i) ins.push_back("In " + std::to_string(i));
        VF1MIDIDlg dialog;
        dialog.SetOutIndex(index);
        dialog.SetInIndex(index);
        dialog.SetDeviceIdIndex(index);
        // Starts below -1, so "no selection" can be told apart from a step that never ran.
        int outRow = -2, inRow = -2, outItems = -1, inItems = -1, idRow = -2;
        OnModal([&](QDialog& box) {
            const auto* outList = Child<QListWidget>(&box, 1010);
            const auto* inList = Child<QListWidget>(&box, 1030);
            outItems = outList->count();
            inItems = inList->count();
            outRow = outList->selectedItems().isEmpty() ? -1 : outList->row(outList->selectedItems().front());
            inRow = inList->selectedItems().isEmpty() ? -1 : inList->row(inList->selectedItems().front());
            idRow = Child<QComboBox>(&box, 1019)->currentIndex();
            Click(&box, 1);
            return true;
        });
        dialog.Run(outs, ins);
        QCOMPARE(outItems, outCount);
        QCOMPARE(inItems, inCount);
        QCOMPARE(outRow, shown ? index : -1);
        QCOMPARE(inRow, shown ? index : -1);
        QCOMPARE(idRow, index);
        QCOMPARE(dialog.OutIndex(), index);
        QCOMPARE(dialog.InIndex(), index);
        QCOMPARE(dialog.DeviceIdIndex(), index);
    }

    // Find asks the devices and selects the one unit that answers, at its device ID; OK confirms.
    void midiDialogFindSelectsTheUnit() {
        VirtualUnitDriver unit;
        // The unit answers at device ID 9 while the dialog starts at index 2, so reaching 9 shows
        // that Find chose it.
        unit.SetDeviceId(9);
        unit.SetPacing(0);
        VF1MIDI& midi = VF1MIDI::Instance();
        midi.SetDriver(&unit);
        VF1MIDIDlg dialog;
        dialog.SetMidi(&midi);
        dialog.SetDeviceIdIndex(2);
        int idRow = -1, outRow = -1;
        OnModal([&](QDialog& box) {
            // Without a link, Find has finished by the time the click returns, so the combo and
            // list can be read straight after.
            Click(&box, 1040);
            idRow = Child<QComboBox>(&box, 1019)->currentIndex();
            outRow = Child<QListWidget>(&box, 1010)->currentRow();
            Click(&box, 1);
            return true;
        });
        QCOMPARE(dialog.Run(midi.GetOutDevNames(), midi.GetInDevNames()), int(QDialog::Accepted));
        // The driver is restored before any comparison, since a failing QCOMPARE returns at once
        // and would leave the singleton on this local driver.
        midi.SetDriver(system.get());
        QCOMPARE(idRow, 9);
        QCOMPARE(outRow, 0);
        QCOMPARE(dialog.DeviceIdIndex(), 9);
        QCOMPARE(dialog.OutIndex(), 0);
        QCOMPARE(dialog.InIndex(), 0);
    }

    // Find over the link: the search is handed over and the dialog stays usable, Find waiting
    // until it has ended; then the unit that answered is selected.
    void findOverTheLinkLeavesTheDialogUsable() {
        VirtualUnitDriver unit;
        unit.SetDeviceId(9);
        unit.SetPacing(0);
        VF1MIDI& midi = VF1MIDI::Instance();
        midi.SetDriver(&unit);
        {
            // The link, the recorded messages and the dialog live in this block, so they are gone
            // before the driver is restored below. The unit driver outlives all three.
            UnitLink link(midi);
            RecordedMessages messages;
            VF1MIDIDlg dialog;
            dialog.SetMidi(&midi, &link);
            bool waited = false;
            int idRow = -1;
            OnModal([&](QDialog& box) {
                QWidget* find = Child<QPushButton>(&box, 1040);
                Click(&box, 1040);
                // Find is disabled right after the click while the search runs. The loop then
                // waits up to 10 s for it to come back.
                waited = !find->isEnabled();
                for (int i = 0; i < 1000 && !find->isEnabled(); ++i) QTest::qWait(10);
                idRow = Child<QComboBox>(&box, 1019)->currentIndex();
                Click(&box, 1);
                return true;
            });
            QCOMPARE(dialog.Run(midi.GetOutDevNames(), midi.GetInDevNames()), int(QDialog::Accepted));
            QVERIFY(waited);
            QCOMPARE(idRow, 9);
            QCOMPARE(dialog.DeviceIdIndex(), 9);
            // Exactly one message, the one Find gives about what it found.
            QCOMPARE(messages.texts.size(), size_t(1));
        }
        midi.SetDriver(system.get());
    }

    // Find with one unit answering selects its devices and ID and says so; with none, says that.
    void findSaysWhatItFound() {
        VF1MIDI& midi = VF1MIDI::Instance();
        MidiDriver* const before = midi.GetDriver();
        // Each run uses a fresh driver at the given ID and detaches it before it goes out of
        // scope. Two steps are queued: one clicks Find and one clicks OK.
        const auto run = [&midi](int unitId) {
            VirtualUnitDriver driver;
            driver.SetDeviceId(unitId);
            driver.SetPacing(0);
            midi.SetDriver(&driver);
            RecordedMessages messages;
            VF1MIDIDlg dialog;
            OnModal([](QDialog& box) {
                Click(&box, 1040); // Find
                return true;
            });
            OnModal([](QDialog& box) {
                Click(&box, 1);
                return true;
            });
            dialog.Run(midi);
            midi.SetDriver(nullptr);
            return std::pair(messages.texts, dialog.DeviceIdIndex());
        };
        // At device ID 16, shown as 17.
        const auto [said, id] = run(16);
        QCOMPARE(said, std::vector<std::string>{"Found the unit at Out \"Quellin virtual VF-1\", In \"Quellin "
                                                "virtual VF-1\", device ID 17."});
        QCOMPARE(id, 16);
        // At an ID no search asks for.
        QCOMPARE(run(40).first, std::vector<std::string>{"No unit answered."});
        // Find changed the singleton's devices, so the fixture's driver and device 0 are restored.
        midi.SetDriver(before);
        midi.SetOutDevice(0);
        midi.SetInDevice(0);
    }

    void midiDialogKeepsTheUsersChoiceBetweenRuns() {
        const std::vector<std::string> outs{"Out A", "Out B", "Out C"};
        const std::vector<std::string> ins{"In A", "In B", "In C"};
        VF1MIDIDlg dialog;
        OnModal([](QDialog& box) {
            auto* outList = Child<QListWidget>(&box, 1010);
            auto* inList = Child<QListWidget>(&box, 1030);
            // Clicks the third out entry and the second in entry.
            QTest::mouseClick(outList->viewport(), Qt::LeftButton, {},
                              outList->visualItemRect(outList->item(2)).center());
            QTest::mouseClick(inList->viewport(), Qt::LeftButton, {},
                              inList->visualItemRect(inList->item(1)).center());
            auto* combo = Child<QComboBox>(&box, 1019);
            combo->setFocus();
            // Three Down presses from the first entry give device ID index 3.
            for (int i = 0; i < 3; ++i) QTest::keyClick(combo, Qt::Key_Down);
            // Closed without OK: the choices hold all the same.
            QTest::keyClick(&box, Qt::Key_Escape);
            return true;
        });
        dialog.Run(outs, ins);
        QCOMPARE(dialog.OutIndex(), 2);
        QCOMPARE(dialog.InIndex(), 1);
        QCOMPARE(dialog.DeviceIdIndex(), 3);

        // The second run must open with the choices kept from the first.
        int outRow = -1, inRow = -1, idRow = -1;
        OnModal([&](QDialog& box) {
            outRow = Child<QListWidget>(&box, 1010)->currentRow();
            inRow = Child<QListWidget>(&box, 1030)->currentRow();
            idRow = Child<QComboBox>(&box, 1019)->currentIndex();
            Click(&box, 1);
            return true;
        });
        dialog.Run(outs, ins);
        QCOMPARE(outRow, 2);
        QCOMPARE(inRow, 1);
        QCOMPARE(idRow, 3);
    }

    // Request, count, Load: the patch the unit holds comes back through the dialog.
    void receivePatchThroughTheDialog_data() {
        QTest::addColumn<bool>("load");
        QTest::newRow("Load") << true;
        QTest::newRow("Cancel") << false;
    }
    void receivePatchThroughTheDialog() {
        QFETCH(bool, load);
        VF1MIDI& midi = VF1MIDI::Instance();
        PatchData held{};
        // (i * 7) & 0x0F gives 0, 7, 14, 5, 12 and so on. Each byte stays below 0x10, and the
        // pattern shifts with position, so a misplaced byte fails the comparison.
        for (size_t i = 0; i < held.size(); ++i) held[i] = static_cast<uint8_t>((i * 7) & 0x0F);
        system->Virtual().Unit().SetPatch(-1, held);
        DialogTransfers transfers;
        midi.SetDialogs(&transfers);

        // "?" is not empty, so the comparison with an empty box fails if the first phase never
        // ran.
        QString title, boxAtStart = "?", boxAtLoad, boxName;
        bool loadAtStart = true;
        bool titleFits = false;
        int phase = 0;
        OnModal([&](QDialog& dialog) {
            // Phase 0 samples the dialog as it opens. On Cancel it ends there. On Load it keeps
            // polling until Load is enabled, then reads the count and clicks Load.
            if (phase == 0) {
                title = dialog.windowTitle();
                // Wide enough for its title beside a title bar's icon and buttons.
                titleFits = dialog.width() >= CaptionWidth(title);
                loadAtStart = Child(&dialog, 1)->isEnabled();
                boxAtStart = Text(&dialog, 1033);
                boxName =
                    QAccessible::queryAccessibleInterface(Child(&dialog, 1033))->text(QAccessible::Name);
                phase = 1;
                if (!load) Click(&dialog, 2);
                return !load;
            }
            if (!Child(&dialog, 1)->isEnabled()) return false;
            boxAtLoad = Text(&dialog, 1033);
            Click(&dialog, 1);
            return true;
        });
        RecordedMessages messages;
        const PatchReception reception = midi.ReceivePatch(PatchTarget::EditBuffer());

        QCOMPARE(title, QStringLiteral(" Requesting Patch"));
        QVERIFY(titleFits);
        QCOMPARE(boxName, QStringLiteral("Bytes Received"));
        QVERIFY(!loadAtStart);
        QCOMPARE(boxAtStart, QString());
        QVERIFY(messages.texts.empty());
        if (!load) {
            QVERIFY(reception.result == ReceiveResult::Cancelled);
            return;
        }
        QVERIFY(reception.result == ReceiveResult::Received);
        // 410 is the byte count of one patch coming back from the unit.
        QCOMPARE(reception.bytes, 410);
        QCOMPARE(boxAtLoad, QStringLiteral("410"));
        QVERIFY(reception.data == held);
    }

    // The request cannot go out: its message is shown, Load stays off while nothing comes, and a
    // patch sent by hand from the unit is still taken.
    void receivePatchWaitsForAPatchSentByHand() {
        VF1MIDI& midi = VF1MIDI::Instance();
        DialogTransfers transfers;
        midi.SetDialogs(&transfers);
        // The request goes to out device 7, where the fixture lists only device 0. Opening it
        // fails with a message, while reception still listens on the in device.
        midi.SetOutDevice(7);
        RecordedMessages messages;
        QElapsedTimer clock;
        clock.start();
        bool loadWhileWaiting = true;
        QString boxWhileWaiting;
        int phase = 0;
        OnModal([&](QDialog& dialog) {
            if (phase == 0) {
                // Two ticks after the failed request.
                if (messages.texts.empty() || clock.elapsed() < 1200) return false;
                loadWhileWaiting = Child(&dialog, 1)->isEnabled();
                boxWhileWaiting = Text(&dialog, 1033);
                // Once the failure has been seen and Load is still off, the unit sends its patch
                // unasked. Phase 1 then waits for Load.
                system->Virtual().Unit().SendPatchByHand(-1);
                phase = 1;
                return false;
            }
            if (!Child(&dialog, 1)->isEnabled()) return false;
            Click(&dialog, 1);
            return true;
        });
        const PatchReception reception = midi.ReceivePatch(PatchTarget::EditBuffer());
        // Restored before the comparisons, so a failing one does not leave device 7 for later
        // tests.
        midi.SetOutDevice(0);

        QCOMPARE(messages.texts.size(), size_t(1));
        QVERIFY(
            QString::fromStdString(messages.texts.front()).startsWith("Error opening MIDI output device"));
        QVERIFY(!loadWhileWaiting);
        QCOMPARE(boxWhileWaiting, QStringLiteral("0"));
        QVERIFY(reception.result == ReceiveResult::Received);
        QCOMPARE(reception.bytes, 410);
    }

    // The unit's dump: Load once the expected count has come, and the count keeps following
    // bytes that come after it.
    void receiveBankThroughTheDialog() {
        VF1MIDI& midi = VF1MIDI::Instance();
        DialogTransfers transfers;
        midi.SetDialogs(&transfers);
        QString title, expecting, expected, boxAtLoad, boxLater, boxName;
        bool loadAtStart = true, loadLater = false;
        int phase = 0;
        OnModal([&](QDialog& dialog) {
            // Phase 0 samples the opening state. Phase 1 waits for Load, records the count and has
            // the unit send one more patch. Phase 2 waits for the count to move, then clicks Load.
            if (phase == 0) {
                title = dialog.windowTitle();
                expecting = Text(&dialog, 1108);
                expected = Text(&dialog, 1109);
                boxName =
                    QAccessible::queryAccessibleInterface(Child(&dialog, 1033))->text(QAccessible::Name);
                loadAtStart = Child(&dialog, 1)->isEnabled();
                phase = 1;
                return false;
            }
            if (phase == 1) {
                if (!Child(&dialog, 1)->isEnabled()) return false;
                boxAtLoad = Text(&dialog, 1033);
                system->Virtual().Unit().SendPatchByHand(-1);
                phase = 2;
                return false;
            }
            if (Text(&dialog, 1033) == boxAtLoad) return false;
            boxLater = Text(&dialog, 1033);
            loadLater = Child(&dialog, 1)->isEnabled();
            Click(&dialog, 1);
            return true;
        });
        const BankReception dump = midi.ReceiveBank();

        QCOMPARE(title, QStringLiteral(" Receiving Patch Bank"));
        QCOMPARE(boxName, QStringLiteral("Bytes Received"));
        // The prefix and the number are two labels, 1108 and 1109, read together.
        QCOMPARE(expecting + expected, QStringLiteral("(Expecting: > 118170)"));
        QVERIFY(!loadAtStart);
        QCOMPARE(boxAtLoad, QStringLiteral("118183"));
        // 118183 + 410 = 118593: exactly one patch past the count at which Load came on.
        QCOMPARE(boxLater, QStringLiteral("118593"));
        QVERIFY(loadLater);
        QVERIFY(dump.result == ReceiveResult::Received);
        QCOMPARE(dump.arrived, 118593);
        QCOMPARE(dump.bytes.size(), size_t(118593));
        const std::vector<uint8_t> held = system->Virtual().Unit().BankFile();
        // Only the first held.size() bytes are compared, so the unit's bank file must open the
        // dump, with the extra patch after it.
        QVERIFY(std::equal(held.begin(), held.end(), dump.bytes.begin()));
    }

    void sendBankShowsProgressAndCancels_data() {
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<QStringList>("texts");
        // Progress reads 0, then every 20 patches up to 200, then 202: twelve texts for the whole
        // bank.
        QStringList all{"0 / 202"};
        for (int n = 20; n <= 200; n += 20) all << QString("%1 / 202").arg(n);
        all << "202 / 202";
        QTest::newRow("whole bank") << -1 << all;
        QTest::newRow("cancelled after 40") << 2 << QStringList{"0 / 202", "20 / 202", "40 / 202"};
    }
    void sendBankShowsProgressAndCancels() {
        QFETCH(int, cancelAfter);
        QFETCH(QStringList, texts);
        VF1MIDI& midi = VF1MIDI::Instance();
        QWidget mainWindow;
        QWidget bankManager;
        mainWindow.show();
        bankManager.show();
        bankManager.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bankManager));
        // The progress dialog is expected to stand over the active bank manager, not the window
        // passed here.
        RecordingTransfers transfers(&mainWindow);
        transfers.cancelAfterUpdates = cancelAfter;
        transfers.windows = {&mainWindow, &bankManager};
        midi.SetDialogs(&transfers);

        const std::vector<uint8_t> bank = system->Virtual().Unit().BankFile();
        // SendBank is expected to return true in both rows, the cancelled one included.
        QVERIFY(midi.SendBank(bank));

        QCOMPARE(transfers.texts, texts);
        QVERIFY(transfers.dialogUsable);
        QCOMPARE(transfers.dialogParent, &bankManager);
        QVERIFY(transfers.windowsDisabled);
        // On Cancel the dialog has already gone before EndSendBank; a whole send leaves it up
        // until then.
        QCOMPARE(transfers.visibleAtEnd, cancelAfter < 0);
        QVERIFY(mainWindow.isEnabled());
        QVERIFY(bankManager.isEnabled());
        QVERIFY(!transfers.SendBankDialog());
    }

  private:
    // Created in initTestCase and destroyed in cleanupTestCase, after the singleton has let go of
    // it.
    std::unique_ptr<MidiSystem> system;
};

// Supplies main(), which creates the QApplication and runs the slots. The moc output included
// after it is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(DialogsTest)
#include "Dialogs_test.moc"
