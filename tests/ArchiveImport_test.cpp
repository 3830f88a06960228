// Patches into the archive and out of it: import of a mixed tree with its exact counts, its
// progress and cancel, what a full disk does to it; banks and files exported.

#include "tests/ArchiveFixture.h"

#include <thread>

using namespace archive_test;

namespace {

// The tree of the import test: what each file holds and what the import must count.
struct ImportTree {
    ScratchDir dir;
    std::set<PatchData> intact;  // every patch a file holds whole, checksums right
    std::set<PatchData> damaged; // those kept with a wrong checksum
    // Only the six files that hold patches count in files; the text and empty files count in
    // skipped, and patches counts every patch read, repeats included.
    int files = 0, patches = 0, skipped = 0;

    ImportTree() {
        const fs::path root = dir.path / "tree";
        // Two single-patch files, one of them also in the bank.
        const PatchData solo = DataOf(20, "Solo Echo");
        Write(root / "singles" / "solo.syx", B(PatchFileMessages(solo, 0)));
        // This holds the same patch as bank slot 5, so it is counted twice in patches but kept
        // once in the set, and the second reading is one of the known ones.
        Write(root / "singles" / "twice.syx", B(PatchFileMessages(DataOf(AlgorithmAtRow(5), "Patch 5"), 0)));
        Add(solo, 1);
        Add(DataOf(AlgorithmAtRow(5), "Patch 5"), 1);
        // A whole bank of 202.
        Write(root / "banks" / "bank.syx", MakeBankFile());
        for (int i = 0; i < kPatchCount; ++i)
            Add(DataOf(AlgorithmAtRow(i % kAlgorithmCount), Format("Patch %d", i)), 1);
        // A damaged bank: slot A3's message 3 has a wrong checksum, A4 lost its message 3.
        Bytes broken = MakeBankFile([](int slot) {
            return FreshPatch{AlgorithmAtRow(7), Format("Broken %d", slot)};
        });
        // Flips the low bit of the checksum byte in slot index 2's third message; the reader still
        // keeps that patch, marked damaged.
        broken[2 * kPatchImageSize + kImageMessage3.Checksum()] ^= 1;
        // Cuts slot index 3 from its third message to its end, so that patch never completes,
        // while the slots after it shift left and stay whole.
        broken.erase(broken.begin() + 3 * kPatchImageSize + kImageMessage3.start,
                     broken.begin() + 4 * kPatchImageSize);
        Write(root / "banks" / "broken.syx", broken);
        // Slot index 3 is expected nowhere and slot index 2 goes into damaged; every other slot is
        // intact.
        for (int i = 0; i < kPatchCount; ++i) {
            if (i == 3) continue;
            Add(DataOf(AlgorithmAtRow(7), Format("Broken %d", i)), 1, i == 2);
        }
        // Three patches in a row in one .syx, to the edit buffer and two slots.
        const PatchData x = DataOf(1, "Row One"), y = DataOf(2, "Row Two"), z = DataOf(3, "Row Three");
        // One file carrying three images for different targets must yield three patches, not one.
        Write(root / "row.syx", Cat({Image(x, kEditBufferSlot), Image(y, 40), Image(z, 41)}));
        Add(x, 1);
        Add(y, 1);
        Add(z, 1);
        // A MIDI file with five patches, the dump cut into 100-byte continuation packets.
        Bytes five;
        for (int i = 0; i < 5; ++i) {
            const PatchData d = DataOf(AlgorithmAtRow(10 + i), Format("Midi %d", i));
            five = Cat({five, Image(d, i)});
            Add(d, 1);
        }
        // A format 1 file whose first track is empty and whose second carries the five images
        // split into 100-byte packets.
        Write(root / "dump.mid", MidiFile(1, {Bytes{}, InPackets(five, 100)}));
        // solo, twice, bank, broken, row and dump.
        files = 6;
        // A text file and an empty file are passed over.
        Write(root / "readme.txt", Bytes{'h', 'i', '\n'});
        Write(root / "empty.syx", Bytes{});
        skipped = 2;
    }

    // patches grows by count for each call, while the sets drop repeats, so a patch added twice
    // raises patches by two and the set's size by one.
    void Add(const PatchData& data, int count, bool wrongChecksum = false) {
        patches += count;
        (wrongChecksum ? damaged : intact).insert(data);
    }
};

} // namespace

TEST(ArchiveImportTest, MixedTreeCountsExactlyStoresEveryPatchByteForByteAndReimportsNothing) {
    ImportTree tree;
    const auto archive = OpenAt(tree.dir.path / "archive.db");
    std::vector<std::string> skipped;
    ImportOptions options;
    options.skipped = [&](const std::string& path, const std::string& reason) {
        skipped.push_back(fs::path(path).filename().string() + ": " + reason);
    };
    const ImportCounts counts = archive->Import({(tree.dir.path / "tree").string()}, options);
    EXPECT_EQ(counts.files, tree.files);
    EXPECT_EQ(counts.patches, tree.patches);
    // added counts distinct new patches, so the repeated "Patch 5" adds one, and the damaged one
    // is stored too.
    EXPECT_EQ(counts.added, static_cast<int>(tree.intact.size() + tree.damaged.size()));
    // Every reading that is not new counts as known; here that is at least the second "Patch 5".
    EXPECT_EQ(counts.known, tree.patches - counts.added);
    EXPECT_EQ(counts.damaged, 1);
    EXPECT_EQ(counts.skipped, tree.skipped);
    // Both the wording and the order of the skip reports are checked.
    EXPECT_EQ(skipped, (std::vector<std::string>{"empty.syx: empty file",
                                                 "readme.txt: not a MIDI or exclusive-message file"}));

    // Every stored patch is one of the sources' patches, byte for byte, and every one is there.
    std::set<PatchData> stored;
    // Everything() reaches damaged patches as well, unlike the empty query below.
    for (const int64_t id : archive->FindIds(Everything())) stored.insert(*archive->Data(id));
    std::set<PatchData> expected = tree.intact;
    expected.insert(tree.damaged.begin(), tree.damaged.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(archive->FindIds({}).size(), tree.intact.size()) << "damaged patches are left out of searches";

    const ArchiveStats before = archive->Stats();
    // The same tree imported again: every patch is known, and the stats show that neither patches
    // nor sightings were added.
    const ImportCounts again = archive->Import({(tree.dir.path / "tree").string()});
    EXPECT_EQ(again.patches, tree.patches);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.known, tree.patches);
    const ArchiveStats after = archive->Stats();
    EXPECT_EQ(after.patches, before.patches);
    EXPECT_EQ(after.sightings, before.sightings);
    // Check returns the problems it finds; an empty list means the archive is consistent.
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveImportTest, ProgressIsToldPerFileAndCancelStopsAfterTheFileItIsIn) {
    ImportTree tree;
    const auto archive = OpenAt(tree.dir.path / "archive.db");
    std::atomic<bool> cancel = false;
    std::vector<ImportProgress> told;
    ImportOptions options;
    options.cancel = &cancel;
    options.progress = [&](const ImportProgress& p) {
        told.push_back(p);
        // Asking for a cancel inside the third report must stop the import there, so no fourth
        // report comes.
        if (p.filesDone == 3) cancel = true;
    };
    const ImportCounts counts = archive->Import({(tree.dir.path / "tree").string()}, options);
    ASSERT_EQ(told.size(), 3u);
    // The total covers skipped files too: six with patches plus two passed over, eight in all.
    EXPECT_EQ(told[0].filesTotal, tree.files + tree.skipped);
    EXPECT_EQ(told[2].filesDone, 3);
    // Skipped files count among the files done, so the three done split between these two counts.
    EXPECT_EQ(counts.files + counts.skipped, 3);
}

TEST(ArchiveImportTest, AFullDiskFailsTheImportAndLeavesTheArchiveAsItWas) {
    ScratchDir dir;
    Write(dir.path / "first.syx", B(PatchFileMessages(Made(3, "First"), 0)));
    Write(dir.path / "bank.syx", MakeBankFile());
    const std::string path = (dir.path / "archive.db").string();
    {
        const auto archive = OpenAt(path);
        archive->Import({(dir.path / "first.syx").string()});
        // The limit holds until the end of this block, so only the bank import runs against it.
        const FileSizeLimit full(4096);
        // The failed import throws rather than returning partial counts.
        EXPECT_THROW(archive->Import({(dir.path / "bank.syx").string()}), ArchiveError);
    }
    // Reopened after the first handle is gone, the archive still holds only the first file's one
    // patch and one sighting.
    const auto archive = OpenAt(path);
    EXPECT_TRUE(archive->Check().empty());
    const ArchiveStats stats = archive->Stats();
    EXPECT_EQ(stats.patches, 1);
    EXPECT_EQ(stats.sightings, 1);
    // And once there is room again, the same import goes through.
    EXPECT_EQ(archive->Import({(dir.path / "bank.syx").string()}).added, kPatchCount);
}

TEST(ArchiveExportTest, BanksAndFilesOfSoundPatchesOnly) {
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    // Two intact patches, then one recorded with wrong checksums, which export must refuse.
    archive->Record(
        std::vector<Sighted>{Seen(Made(20, "Slapback"), "/a.syx"), Seen(Made(12, "Big Verb"), "/b.syx")});
    Sighted broken = Seen(Made(3, "Broken"), "/c.syx");
    broken.checksumsRight = false;
    archive->Record(std::span(&broken, 1));
    const int64_t slap = IdOf(*archive, "Slapback"), verb = IdOf(*archive, "Big Verb"),
                  bad = IdOf(*archive, "Broken");

    const std::string bank = (dir.path / "bank.syx").string();
    // Patches go into the bank in the order given, starting at the first slot; 5 is the device id
    // written into the file.
    const ExportResult written = ExportBank(*archive, std::vector<int64_t>{verb, slap}, bank, 5);
    ASSERT_EQ(written.failure, ExportFailure::None) << ExportFailureText(written);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadFileQuietly(bank, kBankReadLimit, bytes), 0);
    // A bank file is always full size, however few patches are given.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kBankFileSize));
    const MessageRun run = ReadMessageRun(bytes);
    ASSERT_EQ(run.patches.size(), static_cast<size_t>(kPatchCount));
    EXPECT_EQ(run.patches[0].data, *archive->Data(verb));
    EXPECT_EQ(run.patches[1].data, *archive->Data(slap));
    // Slots with no patch given hold a patch named "empty".
    EXPECT_EQ(PatchNameOf(run.patches[2].data), "empty");
    EXPECT_EQ(bytes[kDeviceIdByte], 5);

    struct Case {
        const char* name;
        ExportResult result;
        ExportFailure failure;
    };
    // One more id than a bank holds; repeating the same id is enough to exceed it.
    const std::vector<int64_t> many(kPatchCount + 1, slap);
    // Each export runs here as its case is built, and the results are checked below.
    const std::vector<Case> refused = {
        {"a damaged patch", ExportBank(*archive, std::vector<int64_t>{slap, bad}, bank, 0),
         ExportFailure::Damaged},
        {"a damaged patch, a file each",
         ExportEach(*archive, std::vector<int64_t>{bad}, (dir.path / "each").string(), 0),
         ExportFailure::Damaged},
        {"no such patch", ExportEach(*archive, std::vector<int64_t>{999}, (dir.path / "each").string(), 0),
         ExportFailure::NoSuchPatch},
        {"more than a bank", ExportBank(*archive, many, bank, 0), ExportFailure::TooMany},
        {"a folder in the way", ExportBank(*archive, std::vector<int64_t>{slap}, dir.path.string(), 0),
         ExportFailure::WriteFailed},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(c.result.failure, c.failure) << c.name;
        EXPECT_FALSE(ExportFailureText(c.result).empty()) << c.name;
    }
    // Slot 0 still holds "Big Verb": no refused bank export replaced the file written first.
    ASSERT_EQ(ReadFileQuietly(bank, kBankReadLimit, bytes), 0);
    EXPECT_EQ(ReadMessageRun(bytes).patches[0].data, *archive->Data(verb))
        << "a refused export leaves the file";

    const std::string each = (dir.path / "each").string();
    ASSERT_EQ(ExportEach(*archive, std::vector<int64_t>{slap}, each, 0).failure, ExportFailure::None);
    // The first file is kept, and the second export of the same patch takes the next free name.
    const ExportResult second = ExportEach(*archive, std::vector<int64_t>{slap}, each, 0);
    ASSERT_EQ(second.written.size(), 1u);
    EXPECT_EQ(fs::path(second.written[0]).filename(), "Slapback (2).syx");
}

TEST(ArchiveImportTest, TheLogStaysSmallWhileAnImportGoesOn) {
    // Copied into the archive as it grows: on a small disk the log must not be what fills it.
    ScratchDir dir;
    constexpr int kBanks = 12;
    for (int i = 0; i < kBanks; ++i)
        Write(dir.path / "banks" / ("bank" + std::to_string(i) + ".syx"), MakeBankFile([i](int slot) {
                  return FreshPatch{static_cast<int>((i * kPatchCount + slot) % kAlgorithmCount),
                                    "B" + std::to_string(i) + "S" + std::to_string(slot)};
              }));
    const std::string path = (dir.path / "archive.db").string();
    const auto archive = OpenAt(path);
    uintmax_t largest = 0;
    ImportOptions options;
    // Each progress report samples the size of the log beside the archive; a missing log is passed
    // over.
    options.progress = [&](const ImportProgress&) {
        std::error_code error;
        const uintmax_t size = fs::file_size(path + "-wal", error);
        if (!error) largest = std::max(largest, size);
    };
    EXPECT_EQ(archive->Import({(dir.path / "banks").string()}, options).added, kBanks * kPatchCount);
    // Over 1 MiB of archive against a log that stays under 2 MiB.
    EXPECT_GT(fs::file_size(path), 1u << 20) << "the import is large enough to tell";
    EXPECT_LT(largest, 2u << 20) << "the log's largest size";
}

TEST(ArchiveExportTest, TwoExportsIntoOneFolderAtOnceKeepEveryFile) {
    // Each export takes a name only by making the file new: the other takes the next one.
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    std::vector<Sighted> seen;
    // 150 sightings, with names repeating every 50, all exported into the same folder by both
    // threads.
    for (int i = 0; i < 150; ++i)
        seen.push_back(Seen(Made(i % kAlgorithmCount, "P" + std::to_string(i % 50)), "/x.syx", i));
    OpenAt(path)->Record(seen);
    const std::string each = (dir.path / "each").string();
    std::vector<ExportResult> results(2);
    // Each thread opens its own connection and exports every patch.
    auto run = [&](ExportResult& result) {
        const auto archive = OpenAt(path);
        result = ExportEach(*archive, archive->FindIds(Everything()), each, 0);
    };
    std::thread a(run, std::ref(results[0]));
    std::thread b(run, std::ref(results[1]));
    a.join();
    b.join();
    std::set<std::string> written;
    for (const ExportResult& r : results) {
        ASSERT_EQ(r.failure, ExportFailure::None) << ExportFailureText(r);
        EXPECT_EQ(r.written.size(), 150u);
        written.insert(r.written.begin(), r.written.end());
    }
    // 300 different paths and 300 entries in the folder mean no export overwrote a file of the
    // other, even where names clash.
    EXPECT_EQ(written.size(), 300u) << "no file written twice";
    EXPECT_EQ(std::distance(fs::directory_iterator(each), fs::directory_iterator()), 300);
}
