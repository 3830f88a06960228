// The kept session: every window keeps its own, locked while it runs; a start offers what windows
// that are gone left edited, never what a running one keeps; damaged sessions are set aside under
// names of their own; a thousand patches go round; Enter on the question opens them again, and
// patches opened again and left alone are not asked about after a normal close.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "midi/VF1MIDI.h"
#include "midi/drivers/MidiSystem.h"
#include "model/PatchLayout.h"
#include "model/Report.h"
#include "session/PatchHistory.h"
#include "tests/ui/SessionChild.h"
#include "tests/ui/VirtualUnitRig.h"
#include "tests/ui/WhenModal.h"
#include "ui/dialogs/VF1MessageBox.h"
#include "ui/editor/PatchSession.h"
#include "ui/editor/SessionFiles.h"
#include "ui/editor/VF1main.h"

namespace {

std::string HexOf(const PatchData& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())).toHex().toStdString();
}

// The session files in folder (not their locks, not set-aside copies).
QStringList SessionFilesIn(const QString& folder) {
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("session*")}, QDir::Files | QDir::System))
        if (!name.contains(QLatin1Char('.'))) files << name;
    return files;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray BytesOf(const Session& session) {
    const std::vector<uint8_t> bytes = SessionBytes(session);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// A window in a child process that keeps its session in folder, changes one value (the which-th
// value other than the one it starts with), reports the edited patch once its session holds it,
// and waits to be killed.
int SessionChild(int argc, char** argv) {
    SessionChildProgram program(argc, argv);
    VF1main window(VF1MIDI::Instance());
    window.show();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    window.KeepSession(folder.toStdString());
    VF1Param* param = window.Patches().GetCurrent()->GetBlock(0)->LiveParams().back();
    int which = std::atoi(argv[3]);
    for (int value = param->GetMin(); value <= param->GetMax(); ++value)
        if (value != param->GetValue() && which-- == 0) {
            param->SetValue(value);
            break;
        }
    return SayWhenKeptAndWait(folder, "patch 1 ",
                              "ready " + HexOf(window.Patches().GetCurrent()->GetPatchData()));
}

} // namespace

class SessionTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    VF1main& W() { return *window; }
    QString Folder() const { return dir->filePath(QStringLiteral("state/quellin")); }
    QString InFolder(const char* name) const { return Folder() + QLatin1Char('/') + QLatin1String(name); }
    // A window whose session goes in the test's folder, as the application starts one.
    void NewWindow() {
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        window->show();
        W().KeepSession(Folder().toStdString());
        W().WriteSessionNow();
    }
    std::set<std::string> OpenPatches() {
        std::set<std::string> open;
        for (int i = 0; i < W().Patches().GetCount(); ++i)
            open.insert(HexOf(W().Patches().GetAt(i)->GetPatchData()));
        return open;
    }
    // A child window that edited a patch: its process, and the patch as it edited it.
    struct Child {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        std::string edited;
    };
    Child StartChild(int which) {
        Child child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->path());
        child.process->setProcessEnvironment(environment);
        child.process->setWorkingDirectory(dir->path());
        child.process->start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--session-child"), Folder(), QString::number(which)});
        child.process->waitForStarted();
        QByteArray line;
        while (!line.contains('\n') && child.process->waitForReadyRead(20000))
            line += child.process->readAllStandardOutput();
        if (line.startsWith("ready ")) child.edited = line.mid(6).trimmed().toStdString();
        return child;
    }
    static void Kill(Child& child) {
        ::kill(pid_t(child.process->processId()), SIGKILL);
        child.process->waitForFinished();
    }
    // An earlier version's session file, with one edited patch.
    PatchData WriteOldSession() {
        PatchData data = W().Patches().GetCurrent()->GetPatchData();
        data[kNameOffset + 1] ^= 1; // the first letter of the name, one further on
        QDir().mkpath(Folder());
        WriteAll(InFolder("session"), BytesOf(Session{{SessionPatch{data, {}, "file", true}}, 0, {}}));
        return data;
    }

    std::unique_ptr<VF1main> window;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }
    void init() {
        StartUnit();
        NewWindow();
    }
    void cleanup() {
        window.reset();
        StopUnit();
    }

    // Two windows edit a patch each. While they run, a start offers neither and leaves their
    // files as they are; once both are killed, the next start offers both sets at one question,
    // opens them byte for byte, and their sessions go once its own holds them.
    void twoKilledWindowsAreBothOffered() {
        Child first = StartChild(0);
        Child second = StartChild(1);
        QVERIFY(!first.edited.empty() && !second.edited.empty());
        QVERIFY(first.edited != second.edited);
        const QStringList theirs = SessionFilesIn(Folder());
        QCOMPARE(theirs.size(), 3); // the two children's and the test window's own
        std::vector<QByteArray> before;
        for (const QString& name : theirs) before.push_back(ReadAll(Folder() + QLatin1Char('/') + name));

        W().ResumeSession(Folder().toStdString());
        QVERIFY(messages.empty());
        QCOMPARE(W().Patches().GetCount(), 1);
        QCOMPARE(SessionFilesIn(Folder()), theirs);
        for (int i = 0; i < theirs.size(); ++i)
            QCOMPARE(ReadAll(Folder() + QLatin1Char('/') + theirs[i]), before[size_t(i)]);

        Kill(first);
        Kill(second);
        W().ResumeSession(Folder().toStdString());
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(W().Patches().GetCount(), 3);
        const std::set<std::string> open = OpenPatches();
        QVERIFY(open.count(first.edited) && open.count(second.edited));
        QVERIFY(W().History().IsEdited(1) && W().History().IsEdited(2));
        // Only the test window's session is left, and it holds both.
        QCOMPARE(SessionFilesIn(Folder()).size(), 1);
        W().WriteSessionNow();
        const QByteArray own = ReadAll(Folder() + QLatin1Char('/') + SessionFilesIn(Folder())[0]);
        QCOMPARE(own.count("patch 1 "), 2);
    }

    // The real question box: Enter answers "Yes" and the patches come back. Closed normally, the
    // window does not ask about them again at the next start.
    void enterRestoresAndANormalCloseDoesNotAskAgain() {
        StopRecording();
        SetMessageHandler(ShowProgramMessage);
        const PatchData kept = WriteOldSession();
        bool asked = false;
        WhenModal<VF1MessageBox>([&](VF1MessageBox* box) {
            asked = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        W().ResumeSession(Folder().toStdString());
        RecordMessages();
        QVERIFY(asked);
        QCOMPARE(W().Patches().GetCount(), 2);
        QVERIFY(W().Patches().GetAt(1)->GetPatchData() == kept);
        QVERIFY(!QFile::exists(InFolder("session")));

        window.reset();
        NewWindow();
        messages.clear();
        W().ResumeSession(Folder().toStdString());
        QVERIFY2(messages.empty(), messages.empty() ? "" : messages[0].c_str());
        QCOMPARE(W().Patches().GetCount(), 1);
    }

    // A session whose bank finds no place in the bank manager stays with that bank alone: the
    // next start offers the bank again, not the patches that are open already.
    void aBankWithoutAPlaceStaysAloneForTheNextStart() {
        const PatchData kept = W().Patches().GetCurrent()->GetPatchData();
        PatchData edited = kept;
        edited[kNameOffset + 1] ^= 1;
        KeptBank bank;
        bank.name = "one.syx";
        bank.saved.assign(size_t(kPatchCount), PatchImage{});
        QDir().mkpath(Folder());
        WriteAll(InFolder("session"), BytesOf(Session{{SessionPatch{edited, kept, "file", true}}, 0, {bank}}));
        int offeredBanks = 0;
        bool place = false;
        W().KeepBanksInSession([] { return std::vector<KeptBank>{}; },
                               [&](const KeptBank& b) {
                                   ++offeredBanks;
                                   return place && b.name == "one.syx";
                               });
        W().ResumeSession(Folder().toStdString());
        QCOMPARE(offeredBanks, 1);
        QCOMPARE(W().Patches().GetCount(), 2);
        Session left;
        const QByteArray bytes = ReadAll(InFolder("session"));
        QVERIFY(ParseSession(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), left));
        QVERIFY(left.patches.empty());
        QCOMPARE(left.banks.size(), size_t(1));

        place = true;
        W().ResumeSession(Folder().toStdString());
        QCOMPARE(offeredBanks, 2);
        QCOMPARE(W().Patches().GetCount(), 2);
        QVERIFY(!QFile::exists(InFolder("session")));
    }

    // No discards the sessions offered, and only those.
    void declinedSessionsAreDiscarded() {
        WriteOldSession();
        answer = 2;
        W().ResumeSession(Folder().toStdString());
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(W().Patches().GetCount(), 1);
        QVERIFY(!QFile::exists(InFolder("session")));
        QCOMPARE(SessionFilesIn(Folder()).size(), 1); // the window's own
    }

    void damagedSessionsAreSetAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = BytesOf(Session{{SessionPatch{{}, {}, "file", true}}, 0, {}});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other file") << QByteArray("DevID=00;InIdx=00;OutIdx=00");
        QTest::newRow("cut short") << whole.left(whole.size() - 40);
        QTest::newRow("bad hexadecimal") << QByteArray(whole).replace("data 00", "data 0G");
        QTest::newRow("more patches than it holds") << QByteArray(whole).replace("patches 1", "patches 2");
        QTest::newRow("current outside") << QByteArray(whole).replace("current 0", "current 7");
        QTest::newRow("huge count") << QByteArray(whole).replace("patches 1", "patches 99999999999");
        QTest::newRow("larger than any session") << QByteArray(int(kMaxSessionBytes) + 10, 'x');
    }

    // A damaged session is set aside under a name of its own: an earlier damaged copy stays.
    void damagedSessionsAreSetAside() {
        QFETCH(QByteArray, bytes);
        QDir().mkpath(Folder());
        WriteAll(InFolder("session.damaged"), "an earlier one");
        WriteAll(InFolder("session"), bytes);
        W().ResumeSession(Folder().toStdString());
        QCOMPARE(W().Patches().GetCount(), 1);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(messages[0])
                    .contains(QStringLiteral("set aside as \"") + InFolder("session.damaged.2")));
        QVERIFY(!QFile::exists(InFolder("session")));
        QCOMPARE(ReadAll(InFolder("session.damaged")), QByteArray("an earlier one"));
        QCOMPARE(ReadAll(InFolder("session.damaged.2")), bytes);
    }

    // A pipe in a session's place is refused without waiting on it, and set aside.
    void aPipeNeverBlocks() {
        QDir().mkpath(Folder());
        QVERIFY(mkfifo(InFolder("session-1-1").toLocal8Bit().constData(), 0600) == 0);
        QElapsedTimer took;
        took.start();
        W().ResumeSession(Folder().toStdString());
        QVERIFY(took.elapsed() < 1000);
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(QFile::exists(InFolder("session-1-1.damaged")));
    }

    // What the writer writes the reader takes: a thousand open patches go round, within the bound.
    void aThousandPatchesGoRound() {
        Session session;
        for (int i = 0; i < 1000; ++i) {
            SessionPatch patch;
            for (size_t b = 0; b < patch.data.size(); ++b) patch.data[b] = uint8_t((i * 7 + b) & 0x7F);
            patch.stored[0] = uint8_t(i & 0x7F);
            patch.edited = i % 3 != 0;
            patch.from = "A" + std::to_string(i % 101 + 1);
            session.patches.push_back(patch);
        }
        session.current = 999;
        const std::vector<uint8_t> bytes = SessionBytes(session);
        QVERIFY(bytes.size() < kMaxSessionBytes);
        Session read;
        QVERIFY(ParseSession(bytes, read));
        QCOMPARE(read.patches.size(), size_t(1000));
        QCOMPARE(read.current, 999);
        for (size_t i = 0; i < 1000; ++i) {
            QVERIFY(read.patches[i].data == session.patches[i].data);
            QVERIFY(read.patches[i].stored == session.patches[i].stored);
            QCOMPARE(read.patches[i].edited, session.patches[i].edited);
            QCOMPARE(read.patches[i].from, session.patches[i].from);
        }
    }

    // A second window while the first runs is told apart by its title and stands beside it, not
    // over it; the title counts the windows that run, not those that ran.
    void aSecondWindowHasATitleAndAPlaceOfItsOwn() {
        QCOMPARE(W().windowTitle(), QStringLiteral("Quellin"));
        VF1main second(VF1MIDI::Instance());
        second.show();
        second.KeepSession(Folder().toStdString());
        QCOMPARE(second.windowTitle(), QStringLiteral("Quellin (2)"));
        QVERIFY(second.pos() != W().pos());
        window.reset();
        NewWindow();
        QCOMPARE(W().windowTitle(), QStringLiteral("Quellin (2)"));
    }

    // The state folder: a folder the program makes is the user's alone; one that is there, or
    // that a symlink leads to, keeps its mode; a read-only one is named with the system's reason.
    void theStateFolderKeepsItsMode() {
        window.reset();
        const QString target = dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(target.toLocal8Bit().constData(), 0755) == 0);
        const QString link = dir->filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(target, link));
        QCOMPARE(MakeStateFolder((link + QStringLiteral("/quellin")).toStdString()), 0);
        struct stat info {};
        QVERIFY(::stat(target.toLocal8Bit().constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0755));
        QVERIFY(::stat((target + QStringLiteral("/quellin")).toLocal8Bit().constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        // A folder that can't be made is named with the system's reason: a file stands in the way,
        // or (for a user other than root) a folder above is read-only.
        WriteAll(dir->filePath(QStringLiteral("file")), "x");
        std::vector<std::pair<QString, QString>> cases = {
            {dir->filePath(QStringLiteral("file/quellin")), QStringLiteral("Not a directory")}};
        QVERIFY(::chmod(target.toLocal8Bit().constData(), 0555) == 0);
        if (::geteuid() != 0)
            cases.emplace_back(link + QStringLiteral("/other"), QStringLiteral("Permission denied"));
        for (const auto& [folder, reason] : cases) {
            messages.clear();
            window = std::make_unique<VF1main>(VF1MIDI::Instance());
            W().KeepSession(folder.toStdString());
            QCOMPARE(messages.size(), size_t(1));
            QVERIFY2(QString::fromStdString(messages[0]).endsWith(reason), messages[0].c_str());
            QVERIFY(QString::fromStdString(messages[0]).contains(folder));
        }
        ::chmod(target.toLocal8Bit().constData(), 0755);
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--session-child") return SessionChild(argc, argv);
    QApplication app(argc, argv);
    SessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Session_test.moc"
