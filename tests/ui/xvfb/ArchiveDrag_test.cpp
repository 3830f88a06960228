// A row of the archive window dragged into the bank manager with the real pointer of an X server
// (Xvfb, driven by xdotool): the drag's start in the results, the bank list's answers and the drop.

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "library/VF1Bank.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/ui/xvfb/PointerDrag.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchiveView.h"
#include "session/EditSession.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/librarian/VF1BankDlg.h"
#include "ui/librarian/VF1BankListBox.h"

class ArchiveDragTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir;
    // The drag runs in this process: StartPointerDrag starts it and PointerDragDone is checked
    // after the drop, while the test's event loop keeps handling the X events.
    QProcess xdotool;
    MessageHandler previousHandler;

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        // The handler answers every message with 1 and shows nothing, so no message box can stop
        // the pointer drag; the previous handler is kept so cleanupTestCase can put it back.
        previousHandler = SetMessageHandler([](const std::string&, MessageStyle) { return 1; });
    }
    void cleanupTestCase() {
        SetMessageHandler(previousHandler);
        VF1MIDI::Release();
    }

    void aRowDraggedOntoABankSlotGoesIn() {
        const std::string path = dir.filePath(QStringLiteral("archive.db")).toStdString();
        {
            auto archive = std::move(Archive::Open(path).archive);
            QVERIFY(archive);
            std::vector<Sighted> sightings;
            // Two patches give two rows, so the one at model row 1 is "Archived Two".
            for (const char* name : {"Archived One", "Archived Two"}) {
                VF1Algorithm patch(AlgorithmAtRow(2));
                patch.SetName(name);
                Sighted s;
                patch.WritePatchData(s.data.data());
                s.place = {Place::Type::File, "/banks/found.syx", std::nullopt};
                sightings.push_back(s);
            }
            archive->Record(sightings);
        }
        VF1BankDlg manager(VF1MIDI::Instance());
        manager.ShowManager();
        manager.move(10, 10);
        QVERIFY(QTest::qWaitForWindowActive(&manager));
        EditSession session(&VF1MIDI::Instance());
        ArchiveWindow window(std::move(Archive::Open(path).archive), VF1MIDI::Instance(), session, {});
        window.ShowFor(&manager);
        window.move(manager.frameGeometry().right() + 20, 10);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.Model().Count(), 2);
        QTest::qWait(300);

        ArchiveView* results = window.Results();
        const QRect second = results->visualRect(window.Model().index(1, 0));
        const QPoint from = results->viewport()->mapToGlobal(second.center());
        VF1BankListBox* list = manager.List(2);
        // The name at index 4 is noted before the drop; when it is found at index 5 afterwards,
        // the dragged patch was inserted ahead of it, not written over it.
        const std::string wasAt5 = SlotName(*manager.Bank(2), 4);
        const QPoint to = list->viewport()->mapToGlobal(list->visualItemRect(list->item(4)).center());
        QVERIFY(StartPointerDrag(xdotool, from, to, {}, 8));
        // The drop arrives through the X server, so the slot is polled for up to 10000 ms rather
        // than read once.
        QTRY_COMPARE_WITH_TIMEOUT(SlotName(*manager.Bank(2), 4), std::string("Archived Two"), 10000);
        QCOMPARE(SlotName(*manager.Bank(2), 5), wasAt5);
        // The xdotool run is checked only after the drop has been seen.
        QVERIFY(PointerDragDone(xdotool));
        // The archive keeps what was dragged out of it.
        QCOMPARE(window.Model().Count(), 2);
    }
};

QTEST_MAIN(ArchiveDragTest)
#include "ArchiveDrag_test.moc"
