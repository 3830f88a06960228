// The archive from the command line as a user runs it: import, search, show, get and export; the
// user's data; and the archive's reliability: a kill in the middle of an import, two imports at
// once, a damaged database file.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "archive/Archive.h"
#include "archive/Sqlite.h"
#include "midi/SysExMessages.h"
#include "tests/CliFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// A bank file of generated patches, seeds from first on: every patch of it different from every
// other bank's.
Bytes GeneratedBank(uint32_t first) {
    // Patch seeds run from first to first + kPatchCount - 1, one per slot, each image addressed to
    // its own slot; with first = 1 the bank holds seeds 1, 2, 3 and on, and Banks moves each next
    // file on by kPatchCount so no two of its files share a seed.
    Bytes bytes;
    for (int slot = 0; slot < kPatchCount; ++slot) {
        const PatchImage image = PatchImageMessages(GeneratedPatchData(first + static_cast<uint32_t>(slot)),
                                                    PatchAddress(slot), 0);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    // The end-of-bulk message closes the dump after the last patch image.
    const ClosingMessageBytes end = EndOfBulkMessage(0);
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

// Every helper aims the command line at the one archive.db in the fixture's scratch folder, so
// commands run one after another see each other's changes.
class ArchiveCliTest : public CliTest {
  protected:
    CliRun Archive(std::vector<std::string> args) const {
        // The global --archive option and the archive subcommand go in front, so callers pass only
        // the archive command and its own arguments, as in {"search", "slap"}.
        args.insert(args.begin(), {"--archive", (dir / "archive.db").string(), "archive"});
        return Cli(args);
    }
    // Asks for JSON output and expects exit status 0; parse is called with exceptions off, so
    // output that is not JSON gives a discarded value and the checks after it fail rather than the
    // test throwing.
    ordered_json Json(std::vector<std::string> args) const {
        args.push_back("--json");
        const CliRun run = Archive(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return ordered_json::parse(run.out, nullptr, false);
    }
    // Bank files of generated patches under folder, count of them from seed first on.
    void Banks(const std::string& folder, int count, uint32_t first) const {
        // Bank i starts at seed first + i * kPatchCount: with first = 1, bank0 starts at 1 and
        // bank1 at 1 + kPatchCount.
        fs::create_directories(dir / folder);
        for (int i = 0; i < count; ++i)
            Write(folder + "/bank" + std::to_string(i) + ".syx",
                  GeneratedBank(first + static_cast<uint32_t>(i) * kPatchCount));
    }
    // Opens the same file in this process, beside any running child, so a test can watch what an
    // import has committed; on failure it records a test failure and returns what Open gave.
    std::unique_ptr<::Archive> Open() const {
        auto opened = ::Archive::Open((dir / "archive.db").string());
        EXPECT_TRUE(opened.archive) << opened.message;
        return std::move(opened.archive);
    }
    // Starts the import as a separate process and returns without waiting, so a test can kill it
    // midway or run two side by side; --json makes its output parseable once it ends.
    ChildProcess Import(const std::string& folder) const {
        return ChildProcess({QUELLIN_CLI_PATH, "--archive", (dir / "archive.db").string(), "archive",
                             "import", folder, "--json"},
                            dir);
    }
};

} // namespace

TEST_F(ArchiveCliTest, ImportSearchShowGetAndExport) {
    fs::create_directories(dir / "in");
    New(20, "in/slap.syx", {"--name", "Slapback"});
    New(20, "in/copy.syx", {"--name", "Slap Copy"});
    New(12, "in/verb.syx", {"--name", "Big Verb"});
    // Neither MIDI nor exclusive messages: counted as skipped, with its reason.
    Write("in/notes.txt", Bytes{'x'});
    // The FIFO sits outside in, so the first import never sees it; the second names it directly to
    // check that a non-regular file is skipped.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    // Three .syx files give three patches, all new; notes.txt is the one skip.
    const ordered_json counts = Json({"import", "in", "--tag", "mine"});
    EXPECT_EQ(counts["files"], 3);
    EXPECT_EQ(counts["patches"], 3);
    EXPECT_EQ(counts["new"], 3);
    EXPECT_EQ(counts["known"], 0);
    EXPECT_EQ(counts["skipped"], 1);
    EXPECT_EQ(counts["skippedFiles"][0]["reason"], "not a MIDI or exclusive-message file");
    // Importing the same folder again finds every patch already known; the skips are now two,
    // notes.txt and the FIFO, each named on stderr.
    const CliRun again = Archive({"import", "in", "fifo"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out,
              "Files read: 3, patches found: 3, new: 0, already known: 3, damaged: 0, skipped: 2\n");
    EXPECT_NE(again.err.find("fifo: not a regular file"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("notes.txt: not a MIDI or exclusive-message file"), std::string::npos)
        << again.err;

    // Both "Slap" names match the text; the test expects "Slap Copy" first and keeps Slapback's id
    // for the commands below.
    const ordered_json slap = Json({"search", "slap", "--algorithm", "multitap dly", "--tag", "mine"});
    ASSERT_EQ(slap.size(), 2u);
    EXPECT_EQ(slap[0]["name"], "Slap Copy");
    EXPECT_EQ(slap[1]["name"], "Slapback");
    const std::string id = std::to_string(slap[1]["id"].get<int>());
    // Without --json, search prints one line a patch, so two lines means two patches match both
    // the category and the condition.
    const CliRun lines = Archive({"search", "--category", "Studio", "--where", "Delay:FB Dly=200 ms"});
    EXPECT_EQ(Lines(lines.out).size(), 2u) << lines.out << lines.err;
    // Usage errors give status 2: an algorithm name that is not known, and a condition without the
    // block:parameter form.
    EXPECT_EQ(Archive({"search", "--algorithm", "Nope"}).status, 2);
    EXPECT_EQ(Archive({"search", "--where", "Delay FB"}).status, 2);

    EXPECT_EQ(Archive({"fav", id}).status, 0);
    EXPECT_EQ(Archive({"note", id, "the old one"}).status, 0);
    EXPECT_EQ(Archive({"tag", id, "rock"}).status, 0);
    // An id with no patch is a failure of the command, status 1, not a usage error.
    EXPECT_EQ(Archive({"fav", "999"}).status, 1);
    const ordered_json shown = Json({"show", id});
    EXPECT_EQ(shown["name"], "Slapback");
    EXPECT_EQ(shown["favourite"], true);
    EXPECT_EQ(shown["note"], "the old one");
    // The import's tag comes before the one added by hand.
    EXPECT_EQ(shown["tags"], ordered_json::array({"mine", "rock"}));
    EXPECT_EQ(shown["patch"], Show("in/slap.syx")) << "the patch as show prints it";
    ASSERT_EQ(shown["sightings"].size(), 1u);
    EXPECT_EQ(shown["sightings"][0]["kind"], "found");
    // A sighting keeps the file's canonical, absolute path, not the relative argument it was
    // imported by.
    EXPECT_EQ(shown["sightings"][0]["file"], (fs::canonical(dir) / "in/slap.syx").string());
    EXPECT_EQ(Json({"search", "--favourite"}).size(), 1u);

    ASSERT_EQ(Archive({"get", id, "-o", "got.syx"}).status, 0);
    EXPECT_EQ(Read("got.syx"), Read("in/slap.syx")) << "byte for byte the file it was found in";

    // Exporting by algorithm number fills a bank in the order checked below, names padded to their
    // fixed width, with slots past the matches left empty.
    ASSERT_EQ(Archive({"export", "--algorithm", "20", "-o", "bank.syx"}).status, 0);
    const CliRun list = Cli({"bank", "list", "bank.syx", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const ordered_json slots = ordered_json::parse(list.out);
    EXPECT_EQ(slots[0]["name"], "Slap Copy    ");
    EXPECT_EQ(slots[1]["name"], "Slapback     ");
    EXPECT_EQ(slots[2]["name"], "empty        ");

    ASSERT_EQ(Archive({"export", "--each", "each"}).status, 0);
    // A second export into the same folder must not replace the first file; the repeat gets " (2)"
    // before the extension.
    ASSERT_EQ(Archive({"export", "--each", "each"}).status, 0);
    EXPECT_EQ(Read("each/Slapback.syx"), Read("in/slap.syx"));
    EXPECT_EQ(Read("each/Slapback (2).syx"), Read("in/slap.syx")) << "never over a file that is there";
    EXPECT_EQ(Archive({"export", "slap"}).status, 2) << "neither -o nor --each";
    ASSERT_EQ(Archive({"export", "verb", "-o", "verb.syx"}).status, 0);
    EXPECT_EQ(ordered_json::parse(Cli({"bank", "list", "verb.syx", "--json"}).out)[0]["name"],
              "Big Verb     ");

    // Only the other algorithm-20 patch is expected to reach the 50 percent floor, scoring 100.
    const ordered_json similar = Json({"similar", id, "--min", "50"});
    ASSERT_EQ(similar.size(), 1u);
    EXPECT_EQ(similar[0]["name"], "Slap Copy");
    EXPECT_EQ(similar[0]["percent"], 100.0);
    // One group of duplicates, holding the two Slap patches.
    const ordered_json dupes = Json({"dupes"});
    ASSERT_EQ(dupes.size(), 1u);
    EXPECT_EQ(dupes[0].size(), 2u);

    const ordered_json stats = Json({"stats"});
    EXPECT_EQ(stats["patches"], 3);
    EXPECT_EQ(stats["favourites"], 1);
    EXPECT_EQ(Archive({"check"}).status, 0);
    // The backup must be a working archive of its own, opened here through --archive.
    ASSERT_EQ(Archive({"backup", "-o", "copy.db"}).status, 0);
    const CliRun copy = Cli({"--archive", "copy.db", "archive", "stats", "--json"});
    EXPECT_EQ(ordered_json::parse(copy.out)["patches"], 3) << copy.err;
}

TEST_F(ArchiveCliTest, ADamagedArchiveIsReportedNeverWrittenAndSetAsideOnlyWhenAsked) {
    // Filler bytes that do not make a database; the pattern only needs to be fixed so the file can
    // be compared afterwards.
    Bytes noise(20000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 13 + 1);
    Write("archive.db", noise);
    New(3, "one.syx");
    // Write, search and read commands alike refuse with status 1, say the file is damaged, and
    // point to archive set-aside.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"import", "one.syx"}, {"search"}, {"stats"}}) {
        const CliRun run = Archive(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("is damaged"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("archive set-aside"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Read("archive.db"), noise);

    const CliRun aside = Archive({"set-aside"});
    ASSERT_EQ(aside.status, 0) << aside.err;
    EXPECT_FALSE(Exists("archive.db"));
    bool kept = false;
    // rfind with position 0 tests for the prefix archive.db.damaged-, whatever follows it; the
    // file found there must hold the noise byte for byte.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("archive.db.damaged-", 0) == 0)
            kept = Read(entry.path().filename().string()) == noise;
    EXPECT_TRUE(kept) << "the damaged file is kept whole beside the new one";
    EXPECT_EQ(Json({"import", "one.syx"})["new"], 1);
    EXPECT_EQ(Archive({"set-aside"}).status, 1) << "a sound archive is never moved";
    EXPECT_TRUE(Exists("archive.db"));

    // Damage inside a file whose header is sound: found by the check, and then it may be moved.
    Banks("banks", 2, 1);
    // Two banks make the file large enough that overwriting 40000 bytes from its middle leaves its
    // start, and so the header, as written.
    ASSERT_EQ(Archive({"import", "banks"}).status, 0);
    Bytes db = Read("archive.db");
    ASSERT_GT(db.size(), 200000u);
    for (size_t i = db.size() / 2; i < db.size() / 2 + 40000; ++i) db[i] = static_cast<uint8_t>(i * 31);
    Write("archive.db", db);
    // Opening still works, so only the check finds the damage, and it must not write to the file.
    const CliRun check = Archive({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_EQ(Read("archive.db"), db) << "checking writes nothing";
    const CliRun moved = Archive({"set-aside"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_FALSE(Exists("archive.db"));
}

TEST_F(ArchiveCliTest, AKillDuringALargeImportLeavesWholeFilesOnly) {
    constexpr int kBanks = 40;
    Banks("banks", kBanks, 1);
    // The archive starts empty, so every patch counted later came from this import.
    ASSERT_EQ(Json({"stats"})["patches"], 0);
    ChildProcess import = Import("banks");
    ASSERT_TRUE(import.Started());
    const auto archive = Open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64_t seen = 0;
    // Polls every 2 ms until three banks' worth of patches are visible or 60 seconds pass; the
    // kill comes before the assertion, so the child is never left running when the wait runs out.
    while ((seen = archive->Stats().patches) < 3 * kPatchCount && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    import.Signal(SIGKILL);
    import.Wait(10);
    ASSERT_GE(seen, 3 * kPatchCount);

    const CliRun check = Archive({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Every bank is in the archive whole or not at all: 202 patches, each seen once in its file.
    const int64_t patches = Json({"stats"})["patches"];
    // If every bank got in before the kill, the test shows nothing about an interrupted import.
    EXPECT_LT(patches, kBanks * kPatchCount) << "the kill came too late to test anything";
    // A total that is a whole number of banks shows no bank was stored in part.
    EXPECT_EQ(patches % kPatchCount, 0);
    for (int i = 0; i < kBanks; ++i) {
        const std::string bank =
            (fs::canonical(dir) / "banks" / ("bank" + std::to_string(i) + ".syx")).string();
        // Each bank file's own sightings: none, or all kPatchCount of its patches.
        const ordered_json from = Json({"search", "--from", bank});
        EXPECT_TRUE(from.empty() || from.size() == static_cast<size_t>(kPatchCount))
            << bank << ": " << from.size();
    }
    // The same import again brings in the rest.
    const ordered_json rest = Json({"import", "banks"});
    // Importing again adds exactly what the kill left out, the earlier patches being known.
    EXPECT_EQ(rest["new"], kBanks * kPatchCount - patches);
}

TEST_F(ArchiveCliTest, TwoImportsAtOnceBothComplete) {
    // Seeds of the two folders start at 1 and 100000, and the shared bank at 500000; the test
    // relies on these ranges not meeting.
    Banks("one", 8, 1);
    Banks("two", 8, 100000);
    // Both also hold the same bank: its patches are stored once.
    Write("one/shared.syx", GeneratedBank(500000));
    Write("two/shared.syx", GeneratedBank(500000));
    ASSERT_EQ(Json({"stats"})["patches"], 0);
    // Both children start before either is waited on, so their imports can run over the same
    // archive at once.
    ChildProcess first = Import("one");
    ChildProcess second = Import("two");
    EXPECT_EQ(first.Wait(120), 0) << first.Err();
    EXPECT_EQ(second.Wait(120), 0) << second.Err();
    const ordered_json a = ordered_json::parse(first.Out());
    const ordered_json b = ordered_json::parse(second.Out());
    // Each import reads its eight banks plus the shared one, nine banks' worth.
    EXPECT_EQ(a["patches"], 9 * kPatchCount);
    EXPECT_EQ(b["patches"], 9 * kPatchCount);
    // Together the two find 17 banks of new patches: eight apiece plus the shared bank, new to
    // only one of them.
    EXPECT_EQ(a["new"].get<int>() + b["new"].get<int>(), 17 * kPatchCount);
    EXPECT_EQ(Json({"stats"})["patches"], 17 * kPatchCount);
    EXPECT_EQ(Archive({"check"}).status, 0);
}

TEST_F(ArchiveCliTest, DamageFoundByTheCheckStopsEveryWrite) {
    // Damage in one page or another of a sound-looking file: wherever the check finds it, no write
    // command goes on; the file stays byte for byte, and the check names the damage.
    Banks("banks", 1, 1);
    New(3, "one.syx");
    ASSERT_EQ(Archive({"import", "banks"}).status, 0);
    // A known-good copy; each probe below starts again from it.
    const Bytes sound = Read("archive.db");
    ASSERT_GT(sound.size(), 100000u);
    int found = 0;
    // Probes start at byte 4096, so the first 4096 bytes stay as written, and step by a 24th of
    // the file, at most 24 probes, each overwriting 64 bytes.
    for (size_t at = 4096; at + 64 < sound.size(); at += sound.size() / 24) {
        Bytes db = sound;
        for (size_t i = at; i < at + 64; ++i) db[i] = static_cast<uint8_t>(i * 31 + 7);
        Write("archive.db", db);
        const CliRun check = Archive({"check"});
        const std::string said = check.out + check.err;
        // Damage SQLite sees (not only a patch whose bytes and columns disagree); a page the
        // damage leaves readable (free space, say) is no case.
        if (check.status == 0 || (said.find("database: ") == std::string::npos &&
                                  said.find("text search: ") == std::string::npos &&
                                  said.find("is damaged") == std::string::npos))
            continue;
        ++found;
        // The damage must be reported as such, not as an allocation failure.
        EXPECT_EQ(said.find("out of memory"), std::string::npos) << at << ": " << said;
        EXPECT_NE(said.find("archive set-aside"), std::string::npos) << said;
        // Once the check could run: what can still be read may be copied.
        if (!check.out.empty()) {
            EXPECT_NE(said.find("archive backup"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("archive check"), std::string::npos) << "advice to do what was done: " << said;
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"import", "one.syx"}, {"tag", "1", "rock"}, {"note", "1", "x"}, {"fav", "1"}, {"hide", "1"}}) {
            const CliRun run = Archive(args);
            EXPECT_EQ(run.status, 1) << at << " " << args[0] << ": " << run.out;
            EXPECT_NE(run.err.find("is damaged"), std::string::npos) << args[0] << ": " << run.err;
            EXPECT_NE(run.err.find("Nothing was changed"), std::string::npos) << args[0] << ": " << run.err;
        }
        // After every refused write the file must still be the damaged copy, untouched.
        EXPECT_EQ(Read("archive.db"), db) << at << ": written into";
    }
    // Fewer than eight counted probes would leave the loop's checks too thin to mean anything.
    EXPECT_GE(found, 8) << "too few damaged pages to tell";
}

TEST_F(ArchiveCliTest, AnotherVersionsArchiveIsNamedAndNeverTouched) {
    New(3, "one.syx");
    ASSERT_EQ(Archive({"import", "one.syx"}).status, 0);
    for (const char* version : {"-5", "-2147483648", "7"}) {
        // Writes another user_version straight into the file through the Connection wrapper, so
        // the archive seen next claims another version.
        Connection((dir / "archive.db").string(), false).Execute((std::string("PRAGMA user_version=") + version).c_str());
        const Bytes before = Read("archive.db");
        // set-aside refuses too: a file from another version is not treated as damaged.
        for (const auto& args : std::vector<std::vector<std::string>>{{"stats"}, {"import", "one.syx"}, {"set-aside"}}) {
            const CliRun run = Archive(args);
            EXPECT_EQ(run.status, 1) << version << " " << args[0];
            EXPECT_NE(run.err.find("was made by another version of Quellin"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
        }
        EXPECT_EQ(Read("archive.db"), before) << version;
    }
}

TEST_F(ArchiveCliTest, SetAsideSaysWhyItRefuses) {
    New(3, "one.syx");
    // Each case names itself, builds the state before set-aside, and gives words expected in its
    // error.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"none", [] {}, "There is no archive"},
        {"sound", [&] { Archive({"import", "one.syx"}); }, "is not damaged; nothing was moved."},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps one case's archive from carrying into the next.
        fs::remove(dir / "archive.db");
        c.make();
        const CliRun run = Archive({"set-aside"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << c.name << ": " << run.err;
    }
    // Filler bytes make a damaged file; the folder loses owner write so the move fails, and write
    // is given back before any check so the scratch folder can still be removed.
    if (geteuid() != 0) { // root may write into any folder
        Write("archive.db", Bytes(20000, 0x55));
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        const CliRun run = Archive({"set-aside"});
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("could not be moved aside: Permission denied"), std::string::npos) << run.err;
    }
}

TEST_F(ArchiveCliTest, WhatCannotBeReadIsNamedCountedAndFailsTheImport) {
    fs::create_directories(dir / "in/sub");
    fs::create_directories(dir / "in/locked");
    New(3, "in/one.syx");
    New(4, "in/sub/two.syx");
    // A missing path fails the import with status 1, but the folder beside it is still imported,
    // subfolders included: one.syx and sub/two.syx give the two patches.
    const CliRun missing = Archive({"import", "in", "nothere.syx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothere.syx: No such file or directory"), std::string::npos) << missing.err;
    EXPECT_NE(missing.out.find("patches found: 2"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("could not be read: 1"), std::string::npos) << missing.out;
    if (geteuid() == 0) GTEST_SKIP() << "root reads any folder";
    New(5, "in/locked/three.syx");
    // A folder with no permissions cannot be listed; root would read it anyway, hence the skip
    // above.
    fs::permissions(dir / "in/locked", fs::perms::none);
    // Parses the JSON even though the exit status is 1, since the counts are still expected on
    // stdout.
    const ordered_json counts = [&] {
        const CliRun run = Archive({"import", "in", "--json"});
        EXPECT_EQ(run.status, 1) << run.err;
        return ordered_json::parse(run.out, nullptr, false);
    }();
    // Names the locked folder itself while still locked; permissions are restored before the
    // checks so cleanup can remove it.
    const CliRun top = Archive({"import", "in/locked"});
    fs::permissions(dir / "in/locked", fs::perms::owner_all);
    // The two readable files are counted; the locked folder is counted once as unreadable, under
    // its canonical path.
    EXPECT_EQ(counts["files"], 2);
    EXPECT_EQ(counts["unreadable"], 1);
    EXPECT_EQ(counts["unreadableFiles"][0]["path"], (fs::canonical(dir) / "in/locked").string());
    EXPECT_EQ(top.status, 1);
    EXPECT_NE(top.err.find("locked: Permission denied"), std::string::npos) << top.err;
    EXPECT_NE(top.out.find("Files read: 0"), std::string::npos) << top.out;
}

TEST_F(ArchiveCliTest, MalformedConditionsAreUsageErrorsNamingThem) {
    // Values past the integer range, doubled or unknown operators, an empty block or parameter,
    // and nan or inf are each to be rejected.
    for (const char* where : {"Delay:FB Dly>=4294967296", "Delay:FB Dly>=99999999999999999999",
                              "Delay:FB Dly<-2147483649", "Delay:FB Dly<=>5", "Delay:FB Dly==5", "==5",
                              ":Dly Time=1", "Delay:=1", "Delay:BPM=nan", "Delay:FB Dly>inf"}) {
        // search and export --each both take --where; each must exit with status 2 and quote the
        // condition.
        for (const auto& command : std::vector<std::vector<std::string>>{{"search"}, {"export", "--each", "out"}}) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--where", where});
            const CliRun run = Archive(args);
            EXPECT_EQ(run.status, 2) << command[0] << " " << where << ": " << run.out;
            EXPECT_NE(run.err.find(where), std::string::npos) << where << ": " << run.err;
        }
    }
    // A rejected condition stops export before it makes its output folder.
    EXPECT_FALSE(Exists("out"));
    // A negative number within range and a value with a unit are accepted.
    EXPECT_EQ(Archive({"search", "--where", "Delay:FB Dly>=-5"}).status, 0);
    EXPECT_EQ(Archive({"search", "--where", "Delay:FB Dly=200 ms"}).status, 0);
}

TEST_F(ArchiveCliTest, TextOutputShowsControlCharactersEscaped) {
    New(20, "slap.syx", {"--name", "Slapback"});
    New(12, "verb.syx", {"--name", "Big Verb"});
    ASSERT_EQ(Archive({"import", "slap.syx", "verb.syx"}).status, 0);
    const std::string id = std::to_string(Json({"search", "slapback"})[0]["id"].get<int>());
    // The note holds escape sequences, a bell and a carriage return; the tag below holds a
    // newline.
    const std::string note = "\x1b]0;owned\x07 red\x1b[2J\rline";
    ASSERT_EQ(Archive({"note", id, note}).status, 0);
    ASSERT_EQ(Archive({"tag", id, "two\nlines"}).status, 0);
    // True when text holds a control byte other than newline, or DEL.
    const auto raw = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; });
    };
    const CliRun search = Archive({"search"});
    // The newline inside the tag must not break a patch's line in two.
    EXPECT_EQ(Lines(search.out).size(), 2u) << "one line a patch: " << search.out;
    // Control bytes are shown as \x and two upper-case hex digits, so the newline reads \x0A.
    EXPECT_NE(search.out.find("two\\x0Alines"), std::string::npos) << search.out;
    const CliRun show = Archive({"show", id});
    EXPECT_FALSE(raw(search.out) || raw(show.out)) << search.out << show.out;
    EXPECT_NE(show.out.find("Note:      \\x1B]0;owned\\x07 red\\x1B[2J\\x0Dline"), std::string::npos) << show.out;
    const ordered_json shown = Json({"show", id});
    // Only text output escapes; JSON gives the note and tag as stored.
    EXPECT_EQ(shown["note"], note) << "JSON keeps the text as it is";
    EXPECT_EQ(shown["tags"][0], "two\nlines");
}

namespace {

// A small file system of its own at a folder, for as long as it lives: one that can be made
// read-only, or filled up. Root only; Mounted() says whether it is there.
class SmallDisk {
  public:
    // Mounts a tmpfs of the given size only when running as root; otherwise && skips the mount and
    // mounted stays false, as it does when the mount command fails.
    SmallDisk(const fs::path& at, const char* size) : at(at) {
        fs::create_directories(at);
        mounted = geteuid() == 0 && Run("mount -t tmpfs -o size=" + std::string(size) + " quellin-test " + Quote(at));
    }
    ~SmallDisk() {
        if (mounted) Run("umount " + Quote(at.string()));
    }
    bool Mounted() const { return mounted; }
    // Remounts read-only in place; true when the command exits with 0.
    bool ReadOnly() const { return Run("mount -o remount,ro " + Quote(at.string())); }
    // Fills what is left of it.
    void Fill() const { Run("dd if=/dev/zero of=" + Quote((at / "filler").string()) + " bs=4k 2>/dev/null"); }

  private:
    // True only when the shell command exits with status 0.
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
    fs::path at;
    bool mounted = false;
};

} // namespace

TEST_F(ArchiveCliTest, WhereNothingCanBeWrittenReadsWorkAndWritesSayWhy) {
    New(3, "one.syx");
    New(4, "two.syx");
    const auto cli = [&](const std::string& folder, std::vector<std::string> args) {
        args.insert(args.begin(), {"--archive", folder + "/archive.db", "archive"});
        return Cli(args);
    };
    // Reads give what the archive holds and leave nothing beside it.
    const auto readsWork = [&](const std::string& folder) {
        // Four read commands must succeed, search must list the one imported patch, and no -wal or
        // -shm file may be left beside the archive.
        for (const auto& args : std::vector<std::vector<std::string>>{{"search"}, {"stats"}, {"show", "1"}, {"check"}}) {
            const CliRun run = cli(folder, args);
            EXPECT_EQ(run.status, 0) << folder << " " << args[0] << ": " << run.err;
        }
        EXPECT_EQ(Lines(cli(folder, {"search"}).out).size(), 1u) << folder;
        EXPECT_FALSE(Exists(folder + "/archive.db-wal") || Exists(folder + "/archive.db-shm")) << folder;
    };

    // A 1 MB tmpfs for the read-only case; without root it is a plain folder.
    SmallDisk readOnly(dir / "ro", "1m");
    ASSERT_EQ(cli("ro", {"import", "one.syx"}).status, 0);
    const Bytes stored = Read("ro/archive.db");
    if (readOnly.Mounted()) {
        ASSERT_TRUE(readOnly.ReadOnly());
    } else {
        // Without the mount, the folder loses write permission instead.
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Root with no mount is skipped: root can write into the folder despite its permissions.
    if (readOnly.Mounted() || geteuid() != 0) {
        readsWork("ro");
        const CliRun tag = cli("ro", {"tag", "1", "rock"});
        EXPECT_EQ(tag.status, 1);
        // A write fails with status 1, names the read-only place, says nothing changed, and leaves
        // the file as it was.
        EXPECT_NE(tag.err.find("read-only"), std::string::npos) << tag.err;
        EXPECT_NE(tag.err.find("Nothing was changed."), std::string::npos) << tag.err;
        EXPECT_EQ(Read("ro/archive.db"), stored);
    }
    if (!readOnly.Mounted()) fs::permissions(dir / "ro", fs::perms::owner_all, fs::perm_options::add);

    // A second tmpfs, filled after one import, so the archive file exists before the disk runs out
    // of room.
    SmallDisk full(dir / "full", "1m");
    if (!full.Mounted()) GTEST_SKIP() << "a full disk is made as root only";
    ASSERT_EQ(cli("full", {"import", "one.syx"}).status, 0);
    const Bytes before = Read("full/archive.db");
    full.Fill();
    readsWork("full");
    // Both an import and a tag must fail naming the full disk, leaving no -wal or -shm file.
    for (const auto& args : std::vector<std::vector<std::string>>{{"import", "two.syx"}, {"tag", "1", "rock"}}) {
        const CliRun run = cli("full", args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("the disk is full"), std::string::npos) << args[0] << ": " << run.err;
        EXPECT_FALSE(Exists("full/archive.db-wal") || Exists("full/archive.db-shm")) << args[0];
    }
    EXPECT_EQ(Read("full/archive.db"), before);
    // Freeing the filler gives the disk room again, and the same import must now succeed.
    fs::remove(dir / "full/filler");
    EXPECT_EQ(cli("full", {"import", "two.syx"}).status, 0) << "once there is room again";
}
