// The bank manager on the offscreen platform: its name boxes, files, the transfers with the built-in
// virtual unit, the patches it opens in the editor, and the manager beside the main window.

#include "tests/ui/BankManagerRig.h"

#include <QProcess>
#include <signal.h>
#include <sys/stat.h>

#include "tests/support/TestDrivers.h"
#include "midi/UnitLink.h"
#include "ui/dialogs/VF1RcvBankDlg.h"
#include "ui/dialogs/VF1SendBankDlg.h"
#include "tests/ui/SessionChild.h"

using namespace bank_test;

namespace {

// The child of the crash test: the window and the bank manager as the application connects them,
// keeping their session in folder; bank 1 loaded from bankFile, its slot A6 changed and the bank
// renamed; once the session holds the bank it says so and waits to be killed.
int BankSessionChild(int argc, char** argv) {
    SessionChildProgram program(argc, argv);
    VF1BankDlg manager(VF1MIDI::Instance());
    VF1main window(VF1MIDI::Instance());
    VF1App::ConnectBankManager(window, manager);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    window.KeepSession(folder.toStdString());
    if (!manager.LoadBankFile(1, QString::fromLocal8Bit(argv[3]))) return 3;
    manager.Bank(1)->GetAt(5)->SetImage(NamedImage("Changed", 3));
    manager.List(1)->Refill();
    manager.History().Record(QStringLiteral("Change"));
    return SayWhenKeptAndWait(folder, "banks 1", "ready");
}

} // namespace

class BankManagerTest : public QObject, BankManagerRig {
    Q_OBJECT

    // Receive into bank 2, as a user does: once the receiving dialog is up, opened() runs (the
    // unit's part), and Load is clicked as soon as it is offered.
    void ReceiveIntoBank2(const std::function<void()>& opened = {}) {
        bool started = false;
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [&] {
            auto* receiving = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* load = receiving ? receiving->findChild<QPushButton*>(QStringLiteral("1")) : nullptr;
            if (receiving && !started && opened) opened();
            started = started || receiving != nullptr;
            if (load && load->isEnabled()) {
                poll->stop();
                load->click();
            }
        });
        poll->start(50);
        Click(Id::kBank2Radio);
        Click(Id::kReceive);
        delete poll;
    }

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }
    void init() { StartManager(); }
    void cleanup() { StopManager(); }

    void opensWithTwoEmptyBanksAndAnEmptyHolder() {
        QCOMPARE(D().windowTitle(), QStringLiteral("  Patch Banks"));
        QCOMPARE(D().size(), QSize(585, 543));
        for (const int bank : {1, 2}) {
            QCOMPARE(L(bank)->count(), kPatchCount);
            QCOMPARE(L(bank)->item(0)->text(), QStringLiteral("empty          "));
            QCOMPARE(L(bank)->SelectedIndex(), -1);
            QCOMPARE(D().NameBox(bank)->text(), QString());
            QCOMPARE(NameBoxColour(bank), Colours::Lime);
            QVERIFY(D().NameBox(bank)->isReadOnly());
        }
        QCOMPARE(D().HolderList()->count(), 1);
        QVERIFY(qobject_cast<QRadioButton*>(D().ControlById(Id::kBank1Radio))->isChecked());
        QCOMPARE(D().ActiveBankNumber(), 1);
        QVERIFY(!D().HasUnsavedChanges());
    }

    void loadAndSaveRoundTrip() {
        WriteFile(Path("one.syx"), BankFile("One "));
        QVERIFY(D().LoadBankFile(1, Path("one.syx")));
        QVERIFY(messages.empty());
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("one.syx"));
        QCOMPARE(NameBoxColour(1), Colours::Lime);
        QCOMPARE(Name(B(1), 57), std::string("One 57"));
        QCOMPARE(L(1)->item(57)->text().left(6), QStringLiteral("One 57"));
        QVERIFY(!D().HasUnsavedChanges());

        QVERIFY(D().SaveBankFile(Path("copy.syx")));
        QCOMPARE(ReadFile(Path("copy.syx")), BankFile("One "));
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("copy.syx"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.syx*")}, QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("copy.syx"), QStringLiteral("one.syx")}));
    }

    // Load and Save through their buttons and file dialogs; the saved file gets ".syx".
    void buttonsLoadAndSaveThroughFileDialogs() {
        WriteFile(Path("two.syx"), BankFile("Two "));
        Click(Id::kBank2Radio);
        AnswerFileDialog(Path("two.syx"));
        Click(Id::kLoad);
        QCOMPARE(D().NameBox(2)->text(), QStringLiteral("two.syx"));
        AnswerFileDialog(Path("saved"));
        Click(Id::kSave);
        QCOMPARE(ReadFile(Path("saved.syx")), BankFile("Two "));
        QCOMPARE(D().NameBox(2)->text(), QStringLiteral("saved.syx"));
        QVERIFY(messages.empty());
    }

    void loadTakesBankSizedFilesAndReadsAtMostAFewMore_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one byte short") << 118182 << false << QStringList{QString::fromLatin1(kTooSmall)};
        QTest::newRow("a bank") << 118183 << true << QStringList{};
        QTest::newRow("empty") << 0 << false << QStringList{QString::fromLatin1(kTooSmall)};
    }

    void loadTakesBankSizedFilesAndReadsAtMostAFewMore() {
        QFETCH(int, size);
        QFETCH(bool, loads);
        QFETCH(QStringList, expected);
        WriteFile(Path("two.syx"), BankFile("Two "));
        QVERIFY(D().LoadBankFile(1, Path("two.syx")));
        std::vector<uint8_t> bytes = BankFile("One ");
        bytes.resize(static_cast<size_t>(size));
        WriteFile(Path("file.syx"), bytes);
        QCOMPARE(D().LoadBankFile(1, Path("file.syx")), loads);
        QStringList shown;
        for (const std::string& text : messages) shown << QString::fromStdString(text);
        QCOMPARE(shown, expected);
        QCOMPARE(Name(B(1), 0), std::string(loads ? "One 0" : "Two 0"));
        QCOMPARE(D().NameBox(1)->text(), QString::fromLatin1(loads ? "file.syx" : "two.syx"));
    }

    // Only the first 121000 bytes of a larger file are read: patches placed beyond them are not
    // found.
    void loadReadsNoFurtherThanTheLimit() {
        const std::vector<uint8_t>& bank = BankFile("One ");
        std::vector<uint8_t> bytes(bank.begin(), bank.begin() + kPatchImageSize * 200);
        bytes.resize(121000, 0x00);
        bytes.insert(bytes.end(), bank.begin() + kPatchImageSize * 200, bank.end());
        WriteFile(Path("long.syx"), bytes);
        QVERIFY(D().LoadBankFile(2, Path("long.syx")));
        QCOMPARE(messages.size(), size_t(1)); // the slots it could not find were skipped
        QCOMPARE(Name(B(2), 199), std::string("One 199"));
        QVERIFY(!B(2).GetAt(200)->IsValid());
        QVERIFY(!B(2).GetAt(201)->IsValid());
    }

    void unparseableFileKeepsTheOldBank() {
        WriteFile(Path("one.syx"), BankFile("One "));
        QVERIFY(D().LoadBankFile(1, Path("one.syx")));
        std::vector<uint8_t> bytes = BankFile("Two ");
        bytes[0] = 0x00;
        WriteFile(Path("bad.syx"), bytes);
        QVERIFY(!D().LoadBankFile(1, Path("bad.syx")));
        QCOMPARE(messages,
                 (std::vector<std::string>{
                     "This doesn't appear to be a valid VF-1 patch bank file.  The first byte isn't 0xF0.",
                     kCatastrophicFailure}));
        QCOMPARE(Name(B(1), 3), std::string("One 3"));
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("one.syx"));
        QVERIFY(!D().LoadBankFile(1, Path("missing.syx")));
        QVERIFY(QString::fromStdString(messages.back()).contains(QStringLiteral("missing.syx")));
    }

    // Loading into a bank with unsaved changes asks first; No keeps everything.
    void unsavedChangesAreAskedAbout() {
        LoadBoth();
        SelectRow(L(2), 0);
        QTest::keyClick(L(2), Qt::Key_Delete);
        QVERIFY(D().HasUnsavedChanges());
        Click(Id::kBank2Radio);
        QCOMPARE(D().ActiveBankNumber(), 2);
        answer = 2;
        Click(Id::kLoad);
        Click(Id::kReceive);
        QCOMPARE(messages, (std::vector<std::string>{kDiscardQuestion, kDiscardQuestion}));
        QCOMPARE(Name(B(2), 0), std::string("Two 1"));
        QCOMPARE(NameBoxColour(2), Colours::Red);
        // Bank 1 has nothing to lose: no question.
        messages.clear();
        Click(Id::kBank1Radio);
        QVERIFY(D().LoadBankFile(1, Path("two.syx")));
        QVERIFY(messages.empty());
    }

    // A bank with an empty slot is neither saved nor sent; filled with Ctrl+drop, it saves.
    void emptySlotsBlockSaveAndSend() {
        QVERIFY(!D().SaveBankFile(Path("empty.syx")));
        Click(Id::kSend);
        QCOMPARE(messages, (std::vector<std::string>{kCantSave, kCantSend}));
        QVERIFY(!QFile::exists(Path("empty.syx")));
        QCOMPARE(devices->Virtual().Unit().GoodMessages(), 0);

        LoadBoth();
        SelectRow(L(1), 0);
        QTest::keyClick(L(1), Qt::Key_Delete);
        QCOMPARE(NameBoxColour(1), Colours::Red);
        messages.clear();
        QVERIFY(!D().SaveBankFile(Path("one.syx")));
        QCOMPARE(messages, std::vector<std::string>{kCantSave});
        QVERIFY(L(1)->DropFrom(L(2), 9, kPatchCount - 1, DropEffect::Replace));
        QVERIFY(D().SaveBankFile(Path("one.syx")));
        QCOMPARE(NameBoxColour(1), Colours::Lime);
        QVERIFY(!B(1).IsModified());
        VF1Bank reread(ReadFile(Path("one.syx")).data(), kBankFileSize);
        QCOMPARE(Name(reread, 0), std::string("One 1"));
        QCOMPARE(Name(reread, kPatchCount - 1), std::string("Two 9"));
    }

    // A save that fails leaves the file on disk as it was and the bank unsaved, and says why.
    void failedSaveKeepsTheOldFileAndTheBankUnsaved() {
        LoadBoth();
        SelectRow(L(1), 5);
        QVERIFY(L(1)->DropFrom(L(2), 7, 5, DropEffect::Replace));
        QCOMPARE(NameBoxColour(1), Colours::Red);
        const std::vector<uint8_t> before = ReadFile(Path("one.syx"));

        // The disk fills up half way: a write past this size fails.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 50000;
        setrlimit(RLIMIT_FSIZE, &small);
        messages.clear();
        const bool saved1 = D().SaveBankFile(Path("one.syx"));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousSignal);
        QVERIFY(!saved1);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(QString::fromStdString(messages[0]).contains(Path("one.syx")), messages[0].c_str());
        QVERIFY2(QString::fromStdString(messages[0]).contains(QStringLiteral("File too large")),
                 messages[0].c_str());
        QCOMPARE(ReadFile(Path("one.syx")), before);
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("one.syx*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("one.syx")});
        QVERIFY(B(1).IsModified());
        QCOMPARE(NameBoxColour(1), Colours::Red);
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("one.syx"));

        // A folder that doesn't exist: the file cannot be created.
        messages.clear();
        QVERIFY(!D().SaveBankFile(Path("nowhere/one.syx")));
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0]).contains(QStringLiteral("No such file or directory")));
        QVERIFY(D().HasUnsavedChanges());
    }

    // A received bank whose slot A57 arrived with a wrong checksum: that slot is left empty and
    // named in one message, as a dump's damage is named; the 201 others are kept.
    void aReceivedBankLosesOnlyItsDamagedSlot() {
        std::vector<uint8_t> dump = BankFile("Unit ");
        dump[size_t(kPatchImageSize * 56 + kImageMessage2.start + 20)] ^= 0x01;
        RecordingDriver driver;
        VF1MIDI::Instance().SetDriver(&driver);
        VF1MIDI::Instance().SetInDevice(0);
        ReceiveIntoBank2([&] { driver.Reply(dump, {4096}); });
        VF1MIDI::Instance().SetDriver(devices.get());
        QCOMPARE(messages,
                 std::vector<std::string>{"Some patches of the bank arrived damaged, and their slots had "
                                          "to be left empty: A57.  Every other patch arrived whole."});
        for (int slot = 0; slot < kPatchCount; ++slot) QCOMPARE(B(2).GetAt(slot)->IsValid(), slot != 56);
    }

    // Through the built-in virtual unit: a received bank is the unit's memory, named "from VF-1"
    // and not unsaved; a sent bank becomes the unit's memory.
    void receiveAndSendThroughTheVirtualUnit() {
        VirtualUnit& unit = devices->Virtual().Unit();
        QVERIFY(unit.LoadBankFile(BankFile("Unit ")));
        ReceiveIntoBank2();
        QVERIFY(messages.empty());
        QCOMPARE(D().NameBox(2)->text(), QStringLiteral("from VF-1"));
        QCOMPARE(NameBoxColour(2), Colours::Lime);
        QVERIFY(!D().HasUnsavedChanges());
        for (const int slot : {0, 100, 201}) QCOMPARE(Name(B(2), slot), "Unit " + std::to_string(slot));

        WriteFile(Path("one.syx"), BankFile("One "));
        QVERIFY(D().LoadBankFile(1, Path("one.syx")));
        SelectRow(L(1), 2);
        QTest::keyClick(L(1), Qt::Key_Delete);
        QVERIFY(L(1)->DropFrom(L(2), 0, kPatchCount - 1, DropEffect::Replace));
        Click(Id::kBank1Radio);
        // The unit takes the bank at once, yet the progress is seen to its end, and clicks on Send
        // meanwhile start no second send.
        QSignalSpy sends(&D(), &VF1BankDlg::bankSent);
        QStringList seen;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (VF1SendBankDlg* progress = transfers->SendBankDialog(); progress && progress->isVisible())
                seen << progress->findChild<QLabel*>(QStringLiteral("1111"))->text();
            Click(Id::kSend);
        });
        watch.start(20);
        Click(Id::kSend);
        watch.stop();
        QCOMPARE(sends.count(), 1);
        QVERIFY2(seen.size() > 5 && seen.contains(QStringLiteral("20 / 202")) && seen.last() == "202 / 202",
                 qPrintable(seen.join(QStringLiteral(", "))));
        unit.Flush();
        QVERIFY(messages.empty());
        const std::vector<uint8_t> memory = unit.BankFile();
        VF1Bank sent(memory.data(), memory.size());
        for (int slot = 0; slot < kPatchCount; ++slot) QCOMPARE(Name(sent, slot), Name(B(1), slot));
        QCOMPARE(Name(sent, kPatchCount - 1), std::string("Unit 0"));
        // Sending is not saving.
        QVERIFY(B(1).IsModified());
    }

    // A manager over the link, as the program makes it: Receive and Send hand their transfer over
    // and return at once; the dialogs are views of the tickets, the send's progress is seen to its
    // end, and a click on Send meanwhile starts nothing.
    void receiveAndSendOverTheLink() {
        UnitLink link(VF1MIDI::Instance());
        dialog = std::make_unique<VF1BankDlg>(VF1MIDI::Instance(), link);
        transfers = std::make_unique<DialogTransfers>(dialog.get());
        dialog->ShowManager();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        VirtualUnit& unit = devices->Virtual().Unit();
        QVERIFY(unit.LoadBankFile(BankFile("Unit ")));
        const auto quick = [](const std::function<void()>& act) {
            const auto before = std::chrono::steady_clock::now();
            act();
            return std::chrono::steady_clock::now() - before < std::chrono::milliseconds(50);
        };

        Click(Id::kBank2Radio);
        QVERIFY2(quick([&] { Click(Id::kReceive); }), "Receive waited for the dump");
        auto* receiving = D().findChild<VF1RcvBankDlg*>();
        QVERIFY(receiving != nullptr && receiving->isModal());
        auto* load = receiving->findChild<QPushButton*>(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(load->isEnabled(), 10000);
        load->click();
        QTRY_COMPARE(D().NameBox(2)->text(), QStringLiteral("from VF-1"));
        for (const int slot : {0, 100, 201}) QCOMPARE(Name(B(2), slot), "Unit " + std::to_string(slot));

        WriteFile(Path("one.syx"), BankFile("One "));
        QVERIFY(D().LoadBankFile(1, Path("one.syx")));
        Click(Id::kBank1Radio);
        QSignalSpy sends(&D(), &VF1BankDlg::bankSent);
        QVERIFY2(quick([&] { Click(Id::kSend); }), "Send waited for the wire");
        auto* progress = D().findChild<VF1SendBankDlg*>();
        QVERIFY(progress != nullptr && progress->isVisible());
        auto* count = progress->findChild<QLabel*>(QStringLiteral("1111"));
        Click(Id::kSend);
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("202 / 202"), 10000);
        QTRY_VERIFY(D().findChild<VF1SendBankDlg*>() == nullptr);
        QCOMPARE(sends.count(), 1);
        QVERIFY(D().isEnabled());
        unit.Flush();
        const std::vector<uint8_t> memory = unit.BankFile();
        VF1Bank sent(memory.data(), memory.size());
        for (const int slot : {0, 100, 201}) QCOMPARE(Name(sent, slot), "One " + std::to_string(slot));
        QVERIFY(messages.empty());
        dialog.reset();
        transfers.reset();
    }

    void stepPatchWrapsAround_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("expected");
        QTest::newRow("forward from B101") << 201 << 1 << 0;
        QTest::newRow("backward from A1") << 0 << 0 << 201;
        QTest::newRow("forward from nothing") << -1 << 1 << 0;
        QTest::newRow("backward from nothing") << -1 << 0 << 201;
        QTest::newRow("forward") << 57 << 1 << 58;
        QTest::newRow("backward") << 57 << 0 << 56;
    }

    void stepPatchWrapsAround() {
        QFETCH(int, selected);
        QFETCH(int, next);
        QFETCH(int, expected);
        LoadBoth();
        Click(Id::kBank2Radio);
        if (selected >= 0) L(2)->SelectIndex(selected);
        D().StepPatch(next ? SlotStep::Next : SlotStep::Previous);
        QCOMPARE(L(2)->SelectedIndex(), expected);
        QCOMPARE(opened, (std::vector<std::tuple<int, int, std::string>>{
                             {2, expected, "Two " + std::to_string(expected)}}));
    }

    // An empty slot is selected but not opened; Edit-> follows the radio buttons, a double-click
    // its own list.
    void openingPatches() {
        LoadBoth();
        SelectRow(L(1), kPatchCount - 1);
        QTest::keyClick(L(1), Qt::Key_Delete);
        L(1)->SelectIndex(kPatchCount - 2);
        D().StepPatch(SlotStep::Next);
        QCOMPARE(L(1)->SelectedIndex(), kPatchCount - 1);
        Click(Id::kEdit);
        QVERIFY(opened.empty());

        SelectRow(L(2), 4);
        QTest::mouseDClick(L(2)->viewport(), Qt::LeftButton, {}, RowCentre(L(2), 4));
        QCOMPARE(D().ActiveBankNumber(), 1);
        SelectRow(L(1), 7);
        Click(Id::kEdit);
        L(2)->setFocus();
        QTest::keyClick(L(2), Qt::Key_Return);
        QCOMPARE(opened, (std::vector<std::tuple<int, int, std::string>>{
                             {2, 4, "Two 4"}, {1, 7, "One 7"}, {2, 4, "Two 4"}}));
    }

    void editedPatchComesFromTheEditor() {
        const PatchImage image = NamedImage("Fresh", 5);
        D().PutEditedPatch(image);
        QCOMPARE(D().HolderList()->item(0)->text(),
                 QStringLiteral("Fresh          ") +
                     QString::fromLatin1(AlgorithmDisplayName(AlgorithmAtRow(5))));
        // Dragged into a bank it is inserted, or copies over a row with Ctrl; it offers no swap.
        LoadBoth();
        QCOMPARE(DragOver(D().HolderList(), 0, L(2), 3, Qt::AltModifier),
                 std::make_tuple(false, Qt::IgnoreAction));
        QCOMPARE(DragOver(D().HolderList(), 0, L(2), 3, Qt::NoModifier),
                 std::make_tuple(true, Qt::CopyAction));
        QCOMPARE(Name(B(2), 3), std::string("Fresh"));
        QCOMPARE(Name(B(2), 4), std::string("Two 3"));
        QCOMPARE(DragOver(D().HolderList(), 0, L(1), 8, Qt::ControlModifier),
                 std::make_tuple(true, Qt::MoveAction));
        QCOMPARE(Name(B(1), 8), std::string("Fresh"));
        QCOMPARE(Name(B(1), 9), std::string("One 9"));
        // The holder takes no drop at all.
        QCOMPARE(DragOver(L(1), 0, D().HolderList(), 0, Qt::NoModifier),
                 std::make_tuple(false, Qt::IgnoreAction));
        QCOMPARE(Name(D().Holder(), 0), std::string("Fresh"));
    }

    // Killed with a changed bank, the program offers the bank back with the patches: it comes back
    // under its name, with its changed slot, unsaved; Undo takes it back to the bank as loaded.
    void unsavedBanksComeBackAfterACrash() {
        const QString folder = Path("state");
        WriteFile(Path("one.syx"), BankFile("One "));
        QProcess child;
        child.setWorkingDirectory(dir->path());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--bank-session-child"), folder, Path("one.syx")});
        QVERIFY(child.waitForStarted());
        QByteArray line;
        while (!line.contains('\n') && child.waitForReadyRead(20000)) line += child.readAllStandardOutput();
        QCOMPARE(line, QByteArray("ready\n"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());

        VF1main window(VF1MIDI::Instance());
        VF1App::ConnectBankManager(window, D());
        window.KeepSession(folder.toStdString());
        window.ResumeSession(folder.toStdString());
        QCOMPARE(messages,
                 std::vector<std::string>{"Banks you changed in the last session were neither saved nor "
                                          "sent.  Do you want to open them again?"});
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("one.syx"));
        QCOMPARE(Name(B(1), 5), std::string("Changed"));
        QCOMPARE(Name(B(1), 6), std::string("One 6"));
        QVERIFY(B(1).IsModified());
        QCOMPARE(NameBoxColour(1), Colours::Red);
        QVERIFY(!B(2).IsModified());
        D().History().Undo(1);
        QCOMPARE(Name(B(1), 5), std::string("One 5"));
        QVERIFY(!B(1).IsModified());
    }

    // Quitting throws no bank away: the question says the banks stay, and the next start offers
    // them back; once saved, they are asked about no more and their session goes.
    void unsavedBanksComeBackAfterAQuit() {
        const QString folder = Path("state");
        WriteFile(Path("one.syx"), BankFile("One "));
        {
            VF1main window(VF1MIDI::Instance());
            VF1App::ConnectBankManager(window, D());
            window.KeepSession(folder.toStdString());
            QVERIFY(D().LoadBankFile(1, Path("one.syx")));
            D().Bank(1)->GetAt(5)->SetImage(NamedImage("Changed", 3));
            D().List(1)->Refill();
            D().History().Record(QStringLiteral("Change"));
            window.show();
            messages.clear();
            answer = 1;
            window.close();
            QVERIFY(!window.isVisible());
            QCOMPARE(messages, std::vector<std::string>{
                                   "You have unsaved changes in your banks.  Are you sure you want to quit "
                                   "without saving them?  They will be offered again at the next start."});
        }
        // The next start: a manager of its own.
        {
            VF1BankDlg manager(VF1MIDI::Instance());
            VF1main window(VF1MIDI::Instance());
            VF1App::ConnectBankManager(window, manager);
            window.KeepSession(folder.toStdString());
            messages.clear();
            window.ResumeSession(folder.toStdString());
            QCOMPARE(messages, std::vector<std::string>{"Banks you changed in the last session were neither "
                                                        "saved nor sent.  Do you want to open them again?"});
            QCOMPARE(Name(*manager.Bank(1), 5), std::string("Changed"));
            QVERIFY(manager.Bank(1)->IsModified());
            QVERIFY(manager.SaveBankFile(Path("saved.syx")));
            messages.clear();
            window.show();
            window.close();
            QVERIFY(messages.empty());
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // A pipe in a bank file's place is refused at once, never waited on.
    void aPipeIsNoBankFile() {
        QVERIFY(mkfifo(Path("pipe.syx").toLocal8Bit().constData(), 0600) == 0);
        QElapsedTimer took;
        took.start();
        QVERIFY(!D().LoadBankFile(1, Path("pipe.syx")));
        QVERIFY(took.elapsed() < 1000);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0]).contains(QStringLiteral("Is a named pipe")));
    }

    // The main window and the bank manager as the application connects them.
    void mainWindowAndBankManagerTogether() {
        VF1main window(VF1MIDI::Instance());
        VF1App::ConnectBankManager(window, D());
        // The manager belongs to the main window: the desktop keeps it above it.
        QCOMPARE(D().windowHandle()->transientParent(), window.windowHandle());
        D().HideManager();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VF1PatchListCtrl* patches = window.PatchListView();

        // "Banks" shows the manager.
        QTest::mouseClick(window.ControlById(VF1main::kBanks), Qt::LeftButton);
        QVERIFY(D().isVisible());

        // "Patch -> Bank" fills the holder with the editor's patch.
        window.Patches().GetCurrent()->SetName("To The Bank");
        QTest::mouseClick(window.ControlById(VF1main::kPatchToBank), Qt::LeftButton);
        QCOMPARE(Name(D().Holder(), 0), std::string("To The Bank"));

        // The bank patch "+" opens the next patch of the active bank in the editor.
        WriteFile(Path("two.syx"), BankFile("Two "));
        QVERIFY(D().LoadBankFile(2, Path("two.syx")));
        Click(Id::kBank2Radio);
        L(2)->SelectIndex(kPatchCount - 1);
        QTest::mouseClick(window.ControlById(VF1main::kNextBankPatch), Qt::LeftButton);
        QCOMPARE(patches->RowCount(), 2);
        QCOMPARE(patches->Text(1, VF1PatchListCtrl::kFromColumn), QStringLiteral("2:A1"));
        QCOMPARE(QString::fromStdString(window.Patches().GetCurrent()->GetName()).trimmed(),
                 QStringLiteral("Two 0"));
        QTest::mouseClick(window.ControlById(VF1main::kPreviousBankPatch), Qt::LeftButton);
        QCOMPARE(patches->Text(2, VF1PatchListCtrl::kFromColumn), QStringLiteral("2:B101"));

        // A patch file dropped onto the patch list opens there as Load opens it.
        VF1Patch patch;
        patch.SetImage(NamedImage("From A File", 4));
        std::vector<uint8_t> file(kPatchFileSize);
        std::copy(patch.Image().begin(), patch.Image().end(), file.begin());
        const std::vector<uint8_t>& bank = BankFile("Two ");
        std::copy(bank.begin() + kBankImagesSize, bank.end(), file.begin() + kPatchImageSize);
        file[kPatchImageSize + 6] = 0x60; // the single-patch file's closing message
        WriteFile(Path("patch.syx"), file);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Path("patch.syx"))});
        const QPoint at = patches->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(patches->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(patches->viewport(), &drop);
        QTRY_COMPARE(patches->RowCount(), 4);
        QCOMPARE(patches->Text(3, VF1PatchListCtrl::kNameColumn), QStringLiteral("From A File"));
        QCOMPARE(patches->Text(3, VF1PatchListCtrl::kFromColumn), QStringLiteral("file"));

        // Unsaved banks make the main window ask before it closes.
        SelectRow(L(2), 0);
        QTest::keyClick(L(2), Qt::Key_Delete);
        messages.clear();
        answer = 2;
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(messages,
                 std::vector<std::string>{"You have unsaved changes in your banks.  Are you sure you "
                                          "want to quit without saving them?"});
        answer = 1;
    }

    // Files named on the command line: bank files into Bank 1, then Bank 2; the rest is the
    // editor's.
    void commandLineBankFiles() {
        WriteFile(Path("one.syx"), BankFile("One "));
        WriteFile(Path("two.syx"), BankFile("Two "));
        std::vector<uint8_t> longer = BankFile("One ");
        longer.resize(130000, 0);
        WriteFile(Path("longer.syx"), longer);
        WriteFile(Path("patch.syx"), std::vector<uint8_t>(kPatchFileSize, 0xF0));
        WriteFile(Path("short.syx"), std::vector<uint8_t>(kBankFileSize - 1, 0xF0));
        const QStringList rest =
            D().TakeBankFiles({Path("patch.syx"), Path("two.syx"), Path("short.syx"), Path("one.syx"),
                               Path("missing.syx"), Path("longer.syx")});
        QCOMPARE(rest, (QStringList{Path("patch.syx"), Path("short.syx"), Path("missing.syx")}));
        QCOMPARE(Name(B(1), 0), std::string("Two 0"));
        QCOMPARE(Name(B(2), 0), std::string("One 0"));
        QCOMPARE(D().NameBox(1)->text(), QStringLiteral("two.syx"));
        QCOMPARE(D().NameBox(2)->text(), QStringLiteral("one.syx"));
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0]).contains(QStringLiteral("longer.syx")));
    }

    void closingOnlyHides() {
        QSignalSpy closed(&D(), &VF1BankDlg::closed);
        D().close();
        QVERIFY(!D().isVisible());
        QCOMPARE(closed.count(), 1);
        D().ShowManager();
        QVERIFY(D().isVisible());
        D().HideManager();
        QCOMPARE(closed.count(), 1);
    }

    // While the manager is hidden its rows tell assistive technology that they are not showing;
    // a row chosen meanwhile (the main window's bank patch +) is in view once it shows.
    void hiddenRowsAreNotShowing() {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(L(1));
        QVERIFY(!list->child(0)->state().invisible);
        QVERIFY(list->child(120)->state().invisible);
        D().HideManager();
        for (const int row : {0, 120}) QVERIFY(list->child(row)->state().invisible);
        L(1)->SelectIndex(150);
        D().ShowManager();
        QVERIFY(QTest::qWaitForWindowExposed(&D()));
        QVERIFY(!list->child(150)->state().invisible);
        QVERIFY(L(1)->viewport()->rect().contains(L(1)->visualItemRect(L(1)->item(150))));
        QVERIFY(list->child(0)->state().invisible);
    }

    void helpNamesEveryGesture() {
        // A click, or Enter once Tab has reached it.
        QTest::mouseClick(D().ControlById(Id::kHelp), Qt::LeftButton);
        QCOMPARE(messages.size(), size_t(1));
        D().ControlById(Id::kReceive)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 20 && QApplication::focusWidget() != D().ControlById(Id::kHelp); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), D().ControlById(Id::kHelp));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(messages.size(), size_t(2));
        messages.pop_back();
        QCOMPARE(messages,
                 std::vector<std::string>{"Instructions:\n\nSend Patch to main window for editing: "
                                          "Double-Click\n\nBank Management:\n\nMove "
                                          "w/ insertion (same bank): Drag\n\nCopy w/ insertion (other bank): "
                                          "Drag\n\nCopy w/ replacement: "
                                          "Ctrl+Drag\n\nSwap: Alt+Drag\n\nSwap: Shift+Drag\n\nDelete: Del"});
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--bank-session-child") return BankSessionChild(argc, argv);
    QApplication app(argc, argv);
    BankManagerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "BankManager_test.moc"
