// The windows under a real window manager (openbox on Xvfb), driven by the keyboard through
// xdotool: which window has the focus and which stands above once a dialog closes.

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "app/VF1App.h"
#include "archive/Archive.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"

namespace {

// The X windows of the desktop from the bottom up, as the window manager stacks them.
std::vector<qulonglong> Stacking() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(5000);
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    std::vector<qulonglong> windows;
    const qsizetype at = line.indexOf(QLatin1Char('#'));
    if (at < 0) return windows;
    for (const QString& id : line.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        windows.push_back(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

// Whether upper stands above lower: the frame the manager put around each counts as the window.
bool Above(const QWidget& upper, const QWidget& lower) {
    const std::vector<qulonglong> order = Stacking();
    const auto place = [&order](const QWidget& w) {
        return std::find(order.begin(), order.end(), qulonglong(w.winId())) - order.begin();
    };
    return place(upper) < qsizetype(order.size()) && place(lower) < qsizetype(order.size()) &&
           place(upper) > place(lower);
}

void PressSoon(const char* key, int ms = 700) {
    QTimer::singleShot(ms, [key] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    });
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir;
    QProcess windowManager;
    MessageHandler previousHandler;

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("xdotool or xprop is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed");
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        windowManager.start(QStringLiteral("openbox"), {});
        QVERIFY(windowManager.waitForStarted());
        // The manager is in charge once it names itself on the root window.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                xprop.waitForFinished(5000);
                return xprop.readAllStandardOutput().contains("window id");
            }(),
            10000);
        previousHandler = SetMessageHandler([](const std::string&, MessageStyle) { return 1; });
        // The windows' leader is titled as the program is named when the first window is made.
        QCoreApplication::setApplicationName(QStringLiteral("Quellin"));
    }
    void cleanupTestCase() {
        SetMessageHandler(previousHandler);
        windowManager.terminate();
        windowManager.waitForFinished(5000);
        VF1MIDI::Release();
    }

    // One window is titled "Quellin", the main window: Qt's hidden leader of the windows is not.
    void oneWindowIsTitledQuellin() {
        VF1main window(VF1MIDI::Instance());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto titled = [] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Quellin$")});
            search.waitForFinished(5000);
            return QString::fromLatin1(search.readAllStandardOutput())
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QCOMPARE(titled().size(), 2); // the window and its leader, as Qt makes them
        VF1App::UntitleClientLeader(window);
        QCOMPARE(titled(), QStringList{QString::number(window.winId())});
    }

    // A dialog the archive window opened gives the focus back to it, and the bank manager (which
    // comes up with the main window) stays below it.
    void theArchiveKeepsTheFocusAfterItsDialogs_data() {
        QTest::addColumn<int>("action");
        QTest::newRow("import") << 0;
        QTest::newRow("tags") << 1;
        QTest::newRow("export") << 2;
    }
    void theArchiveKeepsTheFocusAfterItsDialogs() {
        QFETCH(int, action);
        const std::string path = dir.filePath(QStringLiteral("archive.db")).toStdString();
        {
            auto archive = std::move(Archive::Open(path).archive);
            QVERIFY(archive);
            VF1Algorithm patch(AlgorithmAtRow(2));
            patch.SetName("Archived");
            Sighted s;
            patch.WritePatchData(s.data.data());
            s.place = {Place::Type::File, "/banks/found.syx", std::nullopt};
            archive->Record(std::vector<Sighted>{s});
        }
        VF1BankDlg manager(VF1MIDI::Instance());
        VF1main window(VF1MIDI::Instance());
        VF1App::ConnectBankManager(window, manager);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ShowBankManager();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));
        ArchiveWindow archive(std::move(Archive::Open(path).archive), VF1MIDI::Instance(), window.Session(), {});
        archive.ShowFor(&window);
        archive.move(manager.frameGeometry().topLeft() + QPoint(60, 60));
        QVERIFY(QTest::qWaitForWindowExposed(&archive));
        archive.SelectPatch(archive.Model().IdAt(0));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &archive, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Above(archive, manager), 5000);

        PressSoon("Escape");
        if (action == 0) archive.ImportFiles();
        else if (action == 1) archive.TagSelected();
        else archive.ExportToFiles();
        QTest::qWait(800);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &archive, 5000);
        QVERIFY(Above(archive, manager));
    }
};

QTEST_MAIN(WindowManagerTest)
#include "WindowManager_test.moc"
