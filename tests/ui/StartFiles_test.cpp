// The files named on the command line, opened as the application opens them, on the offscreen
// platform with the built-in virtual unit: the window paints before they open, twenty patch files
// open without sending each (the one that ends current is sent once), a bank file goes into the
// bank manager, and the files that fail make one message that names them.

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/VF1App.h"
#include "midi/PatchFile.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/VirtualUnitRig.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/dialogs/FileFailures.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"

namespace {

constexpr int kPatchFiles = 20;

void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

class StartFilesTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }
    void init() { StartUnit(); }
    void cleanup() { StopUnit(); }

    void twentyPatchFilesOpenAndOneIsSent() {
        // A bank, twenty patches, and two files that are no patches among them.
        QStringList files{dir->filePath(QStringLiteral("live.syx"))};
        WriteBytes(files.back(), MakeBankFile());
        std::vector<PatchData> patches;
        for (int i = 0; i < kPatchFiles; ++i) {
            VF1Algorithm patch(AlgorithmAtRow(i % kAlgorithmCount));
            patch.SetName(Format("File %d", i + 1));
            patches.push_back(patch.GetPatchData());
            files << dir->filePath(QStringLiteral("patch%1.syx").arg(i + 1));
            QVERIFY(SavePatchFile(patches.back(), 0, files.back().toStdString()));
            if (i == 9) {
                files << dir->filePath(QStringLiteral("short.syx"));
                WriteBytes(files.back(), std::vector<uint8_t>(100, 0xF0));
            }
        }
        files << dir->filePath(QStringLiteral("garbled.syx"));
        WriteBytes(files.back(), std::vector<uint8_t>(kPatchFileSize, 0x55));

        QElapsedTimer clock;
        clock.start();
        VF1BankDlg manager(VF1MIDI::Instance());
        VF1main window(VF1MIDI::Instance());
        VF1App::ConnectBankManager(window, manager);
        DialogTransfers transfers(&window);
        VF1MIDI::Instance().SetDialogs(&transfers);
        qint64 paintedAfter = -1;
        int rowsWhenPainted = -1;
        connect(&window, &VF1main::firstPainted, &window, [&] {
            paintedAfter = clock.elapsed();
            rowsWhenPainted = window.PatchListView()->RowCount();
        });
        VF1App::OpenFilesOnceShown(files, window, manager);
        window.show();

        // The window paints first, with its one patch, well within 300 ms; then the files open.
        QTRY_VERIFY(paintedAfter >= 0);
        QCOMPARE(rowsWhenPainted, 1);
        QVERIFY2(paintedAfter < 300, qPrintable(QStringLiteral("first paint after %1 ms").arg(paintedAfter)));
        QTRY_COMPARE(window.PatchListView()->RowCount(), 1 + kPatchFiles);

        // The last patch opened is current and the only one sent: its three messages.
        QCOMPARE(window.Patches().GetCurrentIndex(), kPatchFiles);
        QCOMPARE(window.PatchListView()->SelectedRow(), kPatchFiles);
        QCOMPARE(window.Patches().GetCurrent()->GetName(), std::string("File 20"));
        QTRY_COMPARE(Unit().GoodMessages(), 3);
        QCOMPARE(Unit().Patch(-1), patches.back());
        for (int i = 0; i < kPatchFiles; ++i)
            QCOMPARE(window.PatchListView()->Text(1 + i, VF1PatchListCtrl::kFromColumn),
                     QStringLiteral("file"));

        // The bank is in Bank 1; one message names the two files that failed, and why.
        QCOMPARE(manager.BankName(1), QStringLiteral("live.syx"));
        QCOMPARE(int(messages.size()), 1);
        const QString message = QString::fromStdString(messages.front());
        QVERIFY2(message.startsWith(QStringLiteral("These files could not be opened:")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("\nshort.syx: Incorrect SysEx file size.")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("\ngarbled.syx: ")), qPrintable(message));
        VF1MIDI::Instance().SetDialogs(nullptr);
    }

    void droppedFilesOpenTheSameWay() {
        // Three dropped on the list: one message for the one that fails, the last good one sent.
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << dir->filePath(QStringLiteral("drop%1.syx").arg(i));
            if (i == 1) WriteBytes(files.back(), {0xF0, 0x41});
            else
                QVERIFY(SavePatchFile(VF1Algorithm(AlgorithmAtRow(i)).GetPatchData(), 0,
                                      files.back().toStdString()));
        }
        VF1main window(VF1MIDI::Instance());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.OpenFiles(files);
        QCOMPARE(window.PatchListView()->RowCount(), 3);
        QCOMPARE(window.Patches().GetCurrentIndex(), 2);
        QTRY_COMPARE(Unit().GoodMessages(), 3);
        QCOMPARE(int(messages.size()), 1);
        QVERIFY(QString::fromStdString(messages.front()).contains(QStringLiteral("drop1.syx: ")));
        QVERIFY(!QString::fromStdString(messages.front()).contains(QStringLiteral("drop0.syx")));
    }

    void theMessageNamesEachFileOnItsOwnLine() {
        const std::string message =
            FileFailures::Message({{QStringLiteral("/a/one.syx"),
                                    "SysEx formatting error - unable to load.\n\nData bytes are 00H to 7FH."},
                                   {QStringLiteral("two.syx"), "Incorrect SysEx file size."}});
        QCOMPARE(
            QString::fromStdString(message),
            QStringLiteral("These files could not be opened:\n\none.syx: SysEx formatting error - unable to "
                           "load.  Data bytes are 00H to 7FH.\ntwo.syx: Incorrect SysEx file size."));
    }
};

QTEST_MAIN(StartFilesTest)
#include "StartFiles_test.moc"
