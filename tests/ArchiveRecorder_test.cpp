// The window's recorder and opening the archive: each event leaves its sighting without holding
// the calling thread, a failed write is reported and leaves nothing half written, the writer and
// the window build patches side by side, and what cannot be opened is named and left as it is.

#include "tests/ArchiveFixture.h"

#include "model/Report.h"

using namespace archive_test;

TEST(ArchiveRecorderTest, OpensReceivesSavesAndSendsEachLeaveTheirSightingQuickly) {
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    ASSERT_EQ(started.failure, ArchiveOpenFailure::None) << started.message;
    ArchiveRecorder& recorder = *started.recorder;

    // The time the calling thread itself spends: on a machine busy with other work, wall time
    // also counts the time others ran (bench/ArchiveBench.cpp measures it on a quiet one).
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    std::chrono::nanoseconds slowest{};
    // Keeps the largest CPU time of any one call.
    auto timed = [&](auto&& call) {
        const auto start = cpuNow();
        call();
        slowest = std::max(slowest, cpuNow() - start);
    };
    const PatchData opened = Made(20, "Opened");
    const PatchData edited = Made(20, "Opened", {{"Delay", "FB Lvl", 70}});
    // The reference binds the returned bank, which then lives as long as the reference.
    const Bytes& bank = MakeBankFile();
    // An image addressed to the edit buffer, recorded as opened from a file.
    const PatchImage image = PatchImageMessages(opened, kEditBufferAddress, 0);
    timed([&] {
        recorder.RecordImage(image, SightingKind::Opened, {Place::Type::File, "/music/opened.syx", {}});
    });
    timed([&] {
        // Only the bank's first kBankImagesSize bytes are handed over as received from the device.
        recorder.RecordBank(std::span(bank).first(kBankImagesSize), SightingKind::Received,
                            {Place::Type::Device, "VF-1 In", {}});
    });
    timed([&] {
        // The last argument names the patch the edit came from, which links the new version to
        // "Opened".
        recorder.RecordPatch(edited, SightingKind::Saved, {Place::Type::File, "/music/edited.syx", {}},
                             opened);
    });
    timed([&] {
        recorder.RecordPatch(edited, SightingKind::Sent, {Place::Type::Device, "VF-1 Out", 11}, opened);
    });
    // Flush before checking errors and reading, so the queued sightings are written by then.
    recorder.Flush();
    // Each record call must cost its thread under 5 ms of CPU.
    EXPECT_LT(slowest, std::chrono::milliseconds(5)) << "the user-interface thread only queues";
    EXPECT_TRUE(recorder.TakeErrors().empty());

    // The window's own connection and another program's see the same.
    const auto archive = OpenAt(path);
    const int64_t original = IdOf(*archive, "Opened");
    const PatchRecord first = *archive->Find(original);
    ASSERT_EQ(first.sightings.size(), 1u);
    EXPECT_EQ(first.sightings[0].kind, SightingKind::Opened);
    EXPECT_EQ(first.sightings[0].place->text, "/music/opened.syx");
    // The edited patch is listed as the one derivative of the opened one.
    ASSERT_EQ(first.derivatives.size(), 1u);

    const PatchRecord version = *archive->Find(first.derivatives[0]);
    EXPECT_EQ(version.data, edited);
    // Saving and sending the same data land on one patch, with its two sightings in the order
    // recorded.
    ASSERT_EQ(version.sightings.size(), 2u);
    EXPECT_EQ(version.sightings[0].kind, SightingKind::Saved);
    EXPECT_EQ(version.sightings[0].derivedFrom, original);
    EXPECT_EQ(version.sightings[1].kind, SightingKind::Sent);
    EXPECT_EQ(version.sightings[1].place->slot, 11);
    EXPECT_EQ(version.derivedFrom, std::vector<int64_t>{original});

    // Bank slot 17's patch, recorded with its slot number as its place.
    const PatchRecord slot = *archive->Find(IdOf(*archive, "Patch 17"));
    ASSERT_EQ(slot.sightings.size(), 1u);
    EXPECT_EQ(slot.sightings[0].kind, SightingKind::Received);
    EXPECT_EQ(slot.sightings[0].place->type, Place::Type::Device);
    EXPECT_EQ(slot.sightings[0].place->slot, 17);
    // The opened patch, its edit and every patch of the bank.
    EXPECT_EQ(archive->Stats().patches, 2 + kPatchCount);
}

TEST(ArchiveRecorderTest, AFailedWriteIsReportedAndTheBankLeavesNothingHalfWritten) {
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    ASSERT_TRUE(started.recorder);
    std::vector<std::string> told;
    std::mutex toldLock;
    // told is guarded by a lock, and it must end up with the same texts that TakeErrors returns.
    started.recorder->SetErrorHandler([&](const std::string& text) {
        const std::lock_guard<std::mutex> hold(toldLock);
        told.push_back(text);
    });
    {
        // The limit covers both the recording and the flush, so the bank's write fails inside it.
        const FileSizeLimit full(4096);
        started.recorder->RecordBank(std::span(MakeBankFile()).first(kBankImagesSize), SightingKind::Received,
                                     {Place::Type::Device, "VF-1 In", {}});
        started.recorder->Flush();
    }
    const std::vector<std::string> errors = started.recorder->TakeErrors();
    // One error for the whole bank, not one per patch.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("could not record what was received"), std::string::npos) << errors[0];
    EXPECT_EQ(told, errors);
    // The recorder is destroyed before the archive is reopened.
    started.recorder.reset();
    const auto archive = OpenAt(path);
    // None of the bank's patches was stored: the failed write left no part of it.
    EXPECT_EQ(archive->Stats().patches, 0);
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveOpenTest, WhatCannotBeOpenedIsNamedAndLeftAsItIs) {
    ScratchDir dir;
    const fs::path garbage = dir.path / "garbage.db";
    Bytes noise(8192);
    // A byte pattern that is not a database.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7 + 3);
    Write(garbage, noise);
    fs::create_directories(dir.path / "folder.db");
    struct Case {
        fs::path path;
        ArchiveOpenFailure failure;
        const char* words;
    };
    std::vector<Case> cases = {
        {garbage, ArchiveOpenFailure::Damaged, "is damaged"},
        {dir.path / "folder.db", ArchiveOpenFailure::CannotOpen, "can't be opened"},
    };
    // Tables of a version this program does not know: negative (once a crash: the version picked
    // the migration to run), later, or 0 with tables there (another program's database).
    for (const int version : {-5, -100000, INT32_MIN, 2, 99, 0}) {
        const fs::path path = dir.path / ("version" + std::to_string(version) + ".db");
        OpenAt(path);
        Connection db(path.string(), false);
        db.Execute(Format("PRAGMA user_version = %d", version).c_str());
        cases.push_back({path, ArchiveOpenFailure::OtherVersion, "was made by another version"});
    }
    {
        const fs::path path = dir.path / "foreign.db";
        // A database with a table of its own and version 0 is another program's.
        Connection db(path.string(), true);
        db.Execute("CREATE TABLE notes (text TEXT)");
        cases.push_back({path, ArchiveOpenFailure::OtherVersion, "was made by another version"});
    }
    // A folder has no bytes to compare, so it gives an empty list.
    const auto bytesOf = [](const fs::path& path) {
        if (fs::is_directory(path)) return Bytes();
        std::ifstream f(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    };
    for (const Case& c : cases) {
        const Bytes before = bytesOf(c.path);
        // Opening for writing and for reading must fail the same way, with the same words.
        for (const ArchiveAccess access : {ArchiveAccess::Write, ArchiveAccess::Read}) {
            const Archive::Opened opened = Archive::Open(c.path.string(), access);
            EXPECT_FALSE(opened.archive) << c.path;
            EXPECT_EQ(opened.failure, c.failure) << c.path;
            EXPECT_NE(opened.message.find(c.words), std::string::npos) << opened.message;
            if (c.failure == ArchiveOpenFailure::OtherVersion) {
                EXPECT_NE(opened.message.find("Nothing was changed."), std::string::npos) << opened.message;
            }
        }
        const ArchiveRecorder::Started started = ArchiveRecorder::Start(c.path.string());
        EXPECT_FALSE(started.recorder) << c.path;
        EXPECT_EQ(started.failure, c.failure) << c.path;
        // After every attempt, the file's bytes must be exactly what they were before.
        EXPECT_EQ(bytesOf(c.path), before) << c.path << ": not even its journal mode is changed";
    }
    std::vector<uint8_t> after;
    ASSERT_EQ(ReadFileQuietly(garbage.string(), 1 << 20, after), 0);
    EXPECT_EQ(after, noise) << "a damaged archive is never written";

    std::string error;
    // Moves the damaged file to the returned path with its bytes unchanged, which frees its name
    // for a new archive.
    const std::optional<std::string> aside = SetArchiveAside(garbage.string(), error);
    ASSERT_TRUE(aside) << error;
    ASSERT_EQ(ReadFileQuietly(*aside, 1 << 20, after), 0);
    EXPECT_EQ(after, noise);
    EXPECT_FALSE(fs::exists(garbage));
    EXPECT_TRUE(OpenAt(garbage));
}

TEST(ArchiveRecorderTest, TheWindowBuildsPatchesWhileTheWriterBuildsItsOwn) {
    // Both threads build algorithms (and so share the value types): under ThreadSanitizer
    // (QUELLIN_SANITIZE=thread) a race between them fails this test.
    ScratchDir dir;
    ArchiveRecorder::Started started = ArchiveRecorder::Start((dir.path / "archive.db").string());
    ASSERT_TRUE(started.recorder);
    for (int round = 0; round < 3; ++round) {
        // Names differ per round, so each round's patches are new.
        const Bytes bank = MakeBankFile([round](int slot) {
            return FreshPatch{AlgorithmAtRow((slot + round) % kAlgorithmCount),
                              Format("R%d S%d", round, slot)};
        });
        started.recorder->RecordBank(std::span(bank).first(kBankImagesSize), SightingKind::Received,
                                     {Place::Type::Device, "VF-1 In", {}});
        for (int a = 0; a < kAlgorithmCount; ++a) {
            const PatchData data = Made(AlgorithmAtRow(a), "Window");
            // The window's thread builds patches while the writer handles the bank just queued.
            EXPECT_TRUE(BuildQuietly(data));
        }
    }
    started.recorder->Flush();
    EXPECT_TRUE(started.recorder->TakeErrors().empty());
    started.recorder.reset();
    // All three rounds were stored, one patch per slot each.
    EXPECT_EQ(OpenAt(dir.path / "archive.db")->Stats().patches, 3 * kPatchCount);
}
