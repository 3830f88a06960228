// What the window records into the archive, as the application wires it: every patch it opens,
// receives, saves and sends and every bank it loads, receives, saves and sends leaves its
// sighting, written by the recorder's own thread; a save of an edited patch is linked to the patch
// it was opened as; and a window without an archive works on and says so once.

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ArchiveLink.h"
#include "app/VF1App.h"
#include "archive/Archive.h"
#include "archive/Sqlite.h"
#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestDrivers.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/VirtualUnitRig.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"

namespace {

using Id = VF1main::ControlId;

PatchData Made(int algorithm, const std::string& name) {
    VF1Algorithm patch(algorithm);
    patch.SetName(name);
    PatchData data{};
    patch.WritePatchData(data.data());
    return data;
}

// A sighting as the tests compare it: "kind place #slot", the place a file's name or "unit".
QString Describe(const SightingRecord& s) {
    QString place = QStringLiteral("-");
    if (s.place) {
        place = s.place->type == Place::Type::Device ? QStringLiteral("unit")
                                                     : QString::fromStdString(s.place->text).section('/', -1);
        if (s.place->slot) place += QStringLiteral(" #%1").arg(*s.place->slot);
    }
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(SightingKindName(s.kind)), place);
}

// The thread's own time, so that a busy machine does not count others' work.
std::chrono::nanoseconds ThreadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

class ArchiveRecordingTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    std::string ArchivePath() { return dir->filePath(QStringLiteral("archive.db")).toStdString(); }
    QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    // What the recorder has written, read through a connection of the test's own.
    std::unique_ptr<Archive> Written() {
        link->Flush();
        Archive::Opened opened = Archive::Open(ArchivePath());
        if (!opened.archive) qWarning("%s", opened.message.c_str());
        return std::move(opened.archive);
    }
    // The sightings of every stored patch of that name, oldest first.
    QStringList SightingsOf(Archive& archive, const std::string& name) {
        QStringList seen;
        ArchiveQuery query;
        query.text = name;
        for (const ArchiveRow& row : archive.Search(query))
            if (const auto record = archive.Find(row.id); record && row.name == name)
                for (const SightingRecord& s : record->sightings) seen << Describe(s);
        return seen;
    }
    int64_t IdOf(Archive& archive, const std::string& name, const PatchData& data) {
        ArchiveQuery query;
        query.text = name;
        for (const ArchiveRow& row : archive.Search(query))
            if (archive.Data(row.id) == data) return row.id;
        return 0;
    }

    std::unique_ptr<VF1BankDlg> manager;
    std::unique_ptr<VF1main> window;
    std::unique_ptr<ScriptedTransfers> transfers;
    std::unique_ptr<ArchiveLink> link;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    void init() {
        StartUnit();
        manager = std::make_unique<VF1BankDlg>(VF1MIDI::Instance());
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        VF1App::ConnectBankManager(*window, *manager);
        transfers = std::make_unique<ScriptedTransfers>();
        VF1MIDI::Instance().SetDialogs(transfers.get());
        link = std::make_unique<ArchiveLink>(ArchivePath());
        link->Watch(*window, *manager, VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        link.reset();
        VF1MIDI::Instance().SetDialogs(nullptr);
        transfers.reset();
        window.reset();
        manager.reset();
        StopUnit();
    }

    void patchesOpenedReceivedSavedAndSentLeaveTheirSightings() {
        const PatchData opened = Made(20, "Opened");
        QCOMPARE(WriteFileSafely(Path("opened.syx").toStdString(), PatchFileMessages(opened, 0)), 0);
        QVERIFY(window->LoadPatchFromFile(Path("opened.syx")));

        // The patch is edited (its category) and saved, then sent to A5 as saved.
        auto* category = qobject_cast<QComboBox*>(window->ControlById(Id::kCategoryList));
        category->setCurrentIndex(6);
        emit category->activated(6);
        const PatchData edited = window->Patches().GetCurrent()->GetPatchData();
        QVERIFY(edited != opened);
        QVERIFY(window->SavePatchToFile(Path("edited.syx")));
        QTest::mouseClick(window->ControlById(Id::kTargetA), Qt::LeftButton);
        qobject_cast<QComboBox*>(window->ControlById(Id::kPatchNumberList))->setCurrentIndex(4);
        window->SendCurrentPatch();
        QCOMPARE(Unit().Patch(4), edited);

        // A patch the unit holds in B17, requested.
        Unit().SetPatch(117, Made(12, "From Unit"));
        QTest::mouseClick(window->ControlById(Id::kTargetB), Qt::LeftButton);
        qobject_cast<QComboBox*>(window->ControlById(Id::kPatchNumberList))->setCurrentIndex(16);
        transfers->waitForBytes = 410;
        window->RequestPatch();
        QCOMPARE(window->Patches().GetCount(), 3);

        const auto archive = Written();
        QVERIFY(archive);
        QCOMPARE(SightingsOf(*archive, "Opened"),
                 (QStringList{"opened opened.syx", "saved edited.syx", "sent unit #4"}));
        QCOMPARE(SightingsOf(*archive, "From Unit"), QStringList{"received unit #117"});
        // The saved version is linked to the patch it was opened as; sent unedited since the save,
        // it is linked to nothing more.
        const PatchRecord version = *archive->Find(IdOf(*archive, "Opened", edited));
        const int64_t origin = IdOf(*archive, "Opened", opened);
        QCOMPARE(version.sightings[0].derivedFrom, std::optional<int64_t>(origin));
        QVERIFY(!version.sightings[1].derivedFrom);
        QCOMPARE(version.derivedFrom, std::vector<int64_t>{origin});
        QCOMPARE(archive->Find(origin)->derivatives, std::vector<int64_t>{version.row.id});
        QVERIFY(messages.empty());
    }

    // A hill-climb's candidate kept in the window: seen nowhere else, made from the climb's start.
    void aKeptCandidateIsRecordedAsMadeFromItsStart() {
        const PatchData start = Made(20, "Climb Start");
        const PatchData kept = Made(20, "Climbed");
        QVERIFY(window->KeepPatch(start, kept));
        const auto archive = Written();
        QVERIFY(archive);
        QCOMPARE(SightingsOf(*archive, "Climbed"), QStringList{"made -"});
        const PatchRecord made = *archive->Find(IdOf(*archive, "Climbed", kept));
        QCOMPARE(made.derivedFrom, std::vector<int64_t>{IdOf(*archive, "Climb Start", start)});
    }

    void banksLoadedReceivedSavedAndSentEachAsOneEvent() {
        QCOMPARE(WriteFileSafely(Path("one.syx").toStdString(), MakeBankFile([](int slot) {
                                     return FreshPatch{AlgorithmAtRow(slot % kAlgorithmCount),
                                                       "One " + std::to_string(slot)};
                                 })),
                 0);
        QVERIFY(manager->LoadBankFile(1, Path("one.syx")));
        // B3 opened in the editor from the bank.
        manager->List(1)->SelectIndex(103);
        manager->EditPatch();
        QCOMPARE(window->Patches().GetCount(), 2);

        manager->SelectBank(2);
        transfers->waitForBytes = kBankFileSize;
        manager->ReceiveBank();
        QCOMPARE(manager->NameBox(2)->text(), QStringLiteral("from VF-1"));
        QVERIFY(manager->SaveBankFile(Path("two.syx")));
        manager->SendBank();

        const auto archive = Written();
        QVERIFY(archive);
        QCOMPARE(SightingsOf(*archive, "One 7"), QStringList{"opened one.syx #7"});
        QCOMPARE(SightingsOf(*archive, "One 103"), (QStringList{"opened one.syx #103", "opened one.syx #103"}));
        // The unit's own bank: received, saved and sent, each patch in its slot.
        QCOMPARE(SightingsOf(*archive, "Init B50"),
                 (QStringList{"received unit #150", "saved two.syx #150", "sent unit #150"}));
        QCOMPARE(archive->Stats().sightings, 4 * kPatchCount + 1);
        QVERIFY(messages.empty());
    }

    // A bank received with A8's message 1 lost on the way and A10 changed: the bank manager and
    // the archive read it with the one bank reader, so the archive records the 201 patches the
    // bank manager shows, each in its slot, A8 rebuilt, and A10 no more than the bank manager.
    void aDamagedReceivedBankGivesTheArchiveTheBankManagersSlots() {
        std::vector<uint8_t> dump = MakeBankFile();
        const auto at = [](int slot, int offset) {
            return static_cast<long>(kPatchImageSize * slot + offset);
        };
        dump[static_cast<size_t>(at(9, kImageMessage2.Data() + 50))] ^= 0x01;
        dump.erase(dump.begin() + at(7, 0), dump.begin() + at(7, kImageMessage2.start));
        RecordingDriver driver;
        VF1MIDI::Instance().SetDriver(&driver);
        VF1MIDI::Instance().SetInDevice(0);
        transfers->waitForBytes = static_cast<int>(dump.size());
        transfers->onOpen = [&] { driver.Reply(dump, {4096}); };
        manager->SelectBank(2);
        manager->ReceiveBank();
        driver.WaitForReplies();
        VF1MIDI::Instance().SetDriver(devices.get());
        transfers->onOpen = {};
        QCOMPARE(messages,
                 std::vector<std::string>{"Some patches of the bank arrived damaged, and their slots "
                                          "had to be left empty: A10.  Every other patch arrived "
                                          "whole."});
        messages.clear();
        std::map<int, PatchData> shown;
        for (int slot = 0; slot < kPatchCount; ++slot) {
            const VF1Patch& patch = *manager->Bank(2)->GetAt(slot);
            PatchImage image = patch.Image();
            if (patch.IsValid()) QVERIFY(ParseImageData(image, ChecksumRepair::None, shown[slot]));
        }
        QCOMPARE(int(shown.size()), kPatchCount - 1);
        QVERIFY(!shown.contains(9));

        const auto archive = Written();
        QVERIFY(archive);
        std::map<int, PatchData> recorded;
        ArchiveQuery everything;
        everything.damaged = true;
        for (const int64_t id : archive->FindIds(everything)) {
            const PatchRecord record = *archive->Find(id);
            QVERIFY(!record.row.damaged);
            for (const SightingRecord& seen : record.sightings) {
                QVERIFY(seen.kind == SightingKind::Received && seen.place && seen.place->slot);
                recorded[*seen.place->slot] = record.data;
            }
        }
        QCOMPARE(recorded, shown);
        QCOMPARE(archive->Stats().sightings, int64_t(kPatchCount - 1));
    }

    // Each hand-over costs the window's thread a copy of the bytes, a bank's too.
    void handingOverTakesTheWindowUnderFiveMilliseconds() {
        const std::vector<uint8_t> bank = MakeBankFile();
        const PatchData data = Made(3, "Quick");
        std::chrono::nanoseconds slowest{};
        auto timed = [&](auto&& handOver) {
            const auto start = ThreadTime();
            handOver();
            slowest = std::max(slowest, ThreadTime() - start);
        };
        timed([&] { emit window->patchOpened(data, Path("quick.syx")); });
        timed([&] { emit window->patchReceived(data, PatchTarget::EditBuffer()); });
        timed([&] { emit window->patchSaved(data, Path("quick.syx"), data); });
        timed([&] { emit window->patchSent(data, PatchTarget::Memory(3), data); });
        timed([&] { emit manager->bankLoaded(bank, Path("bank.syx")); });
        timed([&] { emit manager->bankReceived(bank); });
        timed([&] { emit manager->bankSaved(bank, Path("bank.syx")); });
        timed([&] { emit manager->bankSent(bank); });
        QVERIFY2(slowest < std::chrono::milliseconds(5),
                 qPrintable(QStringLiteral("%1 us").arg(slowest.count() / 1000)));
        QCOMPARE(Written()->Stats().sightings, 4 + 4 * kPatchCount);
    }

    // An archive that cannot be opened, or was made by another version (a negative one once
    // crashed the window at start): the window records nothing, works on, and says so once.
    void withoutAnArchiveTheWindowWorksOnAndSaysSoOnce() {
        QVERIFY(QDir().mkpath(Path("folder.db")));
        const std::string other = Path("other.db").toStdString();
        QVERIFY(Archive::Open(other).archive);
        Connection(other, false).Execute("PRAGMA user_version = -5");
        const std::vector<std::pair<QString, QString>> cases = {
            {Path("folder.db"), QStringLiteral("can't be opened")},
            {Path("other.db"), QStringLiteral("was made by another version")},
        };
        for (const auto& [path, words] : cases) {
            link.reset();
            messages.clear();
            link = std::make_unique<ArchiveLink>(path.toStdString());
            link->Watch(*window, *manager, VF1MIDI::Instance());
            QVERIFY(!link->Recorder());
            link->TellFailure();
            link->TellFailure();
            QCOMPARE(messages.size(), size_t(1));
            QVERIFY2(QString::fromStdString(messages[0]).contains(words), messages[0].c_str());
            const PatchData opened = Made(20, "Opened");
            QCOMPARE(WriteFileSafely(Path("opened.syx").toStdString(), PatchFileMessages(opened, 0)), 0);
            QVERIFY(window->LoadPatchFromFile(Path("opened.syx")));
            QVERIFY(window->SavePatchToFile(Path("again.syx")));
            QVERIFY(!link->OpenWindow(window.get()));
            QCOMPARE(messages.size(), size_t(2));
        }
    }
};

QTEST_MAIN(ArchiveRecordingTest)
#include "ArchiveRecording_test.moc"
