// The patch archive's core: the readers it recognises files with, import of a mixed tree, the
// search, similar and dupes, the user's data, the window's recorder, and what a damaged database
// or a full disk does to it.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive/Archive.h"
#include "archive/ArchiveExport.h"
#include "archive/ArchiveRecorder.h"
#include "archive/Sqlite.h"
#include "library/BankFile.h"
#include "midi/MessageRun.h"
#include "midi/StandardMidiFile.h"
#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/PatchImage.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The patch data of a fresh algorithm with every parameter at its default value and only the name
// set.
PatchData DataOf(int algorithm, const std::string& name) {
    VF1Algorithm a(algorithm);
    a.SetName(name);
    PatchData data{};
    a.WritePatchData(data.data());
    return data;
}

// Joins the parts end to end, in order.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <size_t N> Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// kEditBufferSlot picks the edit buffer's address. Any other slot is turned into that slot's patch
// address.
Bytes Image(const PatchData& data, int slot) {
    return B(PatchImageMessages(data, slot == kEditBufferSlot ? kEditBufferAddress : PatchAddress(slot), 0));
}

// A Standard MIDI File of one or more tracks, each a list of events already coded (delta included).
Bytes MidiFile(int format, const std::vector<Bytes>& tracks) {
    // The header chunk: length 6, then format, track count and division, each as 16-bit big-endian
    // values. Only their low bytes are set, so format and track count must be below 256. 0x01E0 is
    // 480 ticks per quarter note.
    Bytes file = {'M',  'T',
                  'h',  'd',
                  0,    0,
                  0,    6,
                  0,    static_cast<uint8_t>(format),
                  0,    static_cast<uint8_t>(tracks.size()),
                  0x01, 0xE0};
    for (const Bytes& t : tracks) {
        Bytes track = t;
        // Every track needs an end-of-track meta event, added here after a zero delta.
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        // The chunk length is written as 4 big-endian bytes.
        const auto n = static_cast<uint32_t>(track.size());
        file.insert(file.end(),
                    {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

// MIDI variable-length quantity: 7 bits per byte, most significant group first, and the high bit
// set on every byte but the last. Example: 200 is 1*128+72, giving 0x81 0x48. 0 gives the single
// byte 0x00.
Bytes Quantity(uint32_t n) {
    Bytes out{static_cast<uint8_t>(n & 0x7F)};
    while (n >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (n & 0x7F)));
    return out;
}

// An exclusive event: F0 (the message's own F0 left out) or F7 (a continuation packet).
Bytes Event(uint8_t kind, std::span<const uint8_t> bytes) {
    // A zero delta, the event kind, the byte count as a variable-length quantity, then the bytes.
    Bytes e = {0x00, kind};
    const Bytes n = Quantity(static_cast<uint32_t>(bytes.size()));
    e.insert(e.end(), n.begin(), n.end());
    e.insert(e.end(), bytes.begin(), bytes.end());
    return e;
}

// The messages cut into packets of size bytes as a sequencer records a long dump: the first an
// F0 event, the rest F7 continuation events.
Bytes InPackets(const Bytes& messages, size_t size) {
    // Relies on every message ending with kSysExEnd. end is then one past that byte, so each
    // message is cut on its own and no packet spans two messages.
    Bytes events;
    for (size_t at = 0; at < messages.size();) {
        // Each message starts an F0 event of its own.
        const size_t end = std::find(messages.begin() + static_cast<long>(at), messages.end(), kSysExEnd) -
                           messages.begin() + 1;
        for (size_t p = at; p < end; p += size) {
            const size_t n = std::min(size, end - p);
            // The F0 event leaves out the message's leading F0 byte. Example: a 150-byte message
            // in 64-byte packets gives an F0 event of 63 bytes, then F7 events of 64 and 22 bytes.
            const Bytes e = p == at ? Event(0xF0, std::span(messages).subspan(p + 1, n - 1))
                                    : Event(0xF7, std::span(messages).subspan(p, n));
            events.insert(events.end(), e.begin(), e.end());
        }
        at = end;
    }
    return events;
}

// Creates the missing folders first. A failed write fails the test, but the ASSERT returns only
// from Write.
void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(WriteFileSafely(path.string(), bytes), 0);
}

// mkdtemp fills in the X's with a folder name that does not exist yet and creates that folder. If
// it fails, path stays empty.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "quellin-archive-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    // Removes the whole tree and ignores errors, so a destructor never throws.
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// A failed open is reported as a test failure, carrying the archive's own message, and the caller
// gets whatever archive Open returned.
std::unique_ptr<Archive> OpenAt(const fs::path& path) {
    Archive::Opened opened = Archive::Open(path.string());
    EXPECT_EQ(opened.failure, ArchiveOpenFailure::None) << opened.message;
    return std::move(opened.archive);
}

// Turns on damaged and hidden patches, which default searches leave out, so a lookup can reach
// every stored patch.
ArchiveQuery Everything() {
    ArchiveQuery q;
    q.damaged = true;
    q.hidden = true;
    return q;
}

} // namespace

// Each offset's byte has its low bit flipped. The expected values are the 0-based indexes of the
// image's messages whose checksum no longer matches. A changed address byte breaks message 3's
// checksum too, so the checksum covers the address.
TEST(PatchImageTest, MessagesWithWrongChecksumNameEachBrokenMessage) {
    const PatchImage intact = MakePatchImage(3);
    struct Case {
        const char* name;
        std::vector<int> offsets; // bytes changed by one
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"intact", {}, {}},
        {"message 1's checksum", {kImageMessage1.Checksum()}, {0}},
        {"a data byte of message 2", {kImageMessage2.Data() + 100}, {1}},
        {"message 3's address and message 1's data",
         {kImageMessage3.Address() + 2, kImageMessage1.Data()},
         {0, 2}},
    };
    for (const Case& c : cases) {
        PatchImage image = intact;
        for (const int offset : c.offsets) image[static_cast<size_t>(offset)] ^= 1;
        EXPECT_EQ(MessagesWithWrongChecksum(image), c.expected) << c.name;
    }
}

TEST(MessageRunTest, PatchesComeTogetherFromAnyPieces) {
    const PatchData a = DataOf(3, "Alpha"), b = DataOf(20, "Bravo"), c = DataOf(29, "Charlie");
    // Flipping message 3's checksum keeps the patch but marks its checksums as wrong.
    Bytes wrongChecksum = Image(b, 7);
    wrongChecksum[kImageMessage3.Checksum()] ^= 1;
    Bytes strayByte = Image(a, 1);
    // A status byte inside the data ends message 2, so that image stays unfinished while the next
    // image still reads whole.
    strayByte[kImageMessage2.Data() + 5] = 0x90;
    const Bytes imageA2 = Image(a, 2);
    Bytes clockInside = Image(c, 9);
    // A real-time clock byte placed inside message 2 must be skipped without breaking the message.
    clockInside.insert(clockInside.begin() + kImageMessage2.Data() + 7, 0xF8);
    const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x00, 0x01, 0x02, 0xF7};
    struct Expected {
        PatchData data;
        int slot;
        bool checksumsRight;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<Expected> patches;
        int unfinished;
    };
    const std::vector<Case> cases = {
        {"an image to the edit buffer", Image(a, kEditBufferSlot), {{a, kEditBufferSlot, true}}, 0},
        {"three patches in a row, other messages between",
         Cat({Image(a, 0), B(ClosingMessage(kBulkEndAddress, 0)), Image(b, 1), otherMaker, Image(c, 201)}),
         {{a, 0, true}, {b, 1, true}, {c, 201, true}},
         0},
        {"the unit's answer: messages 2 and 3",
         PatchReplyMessages(c, PatchAddress(105), 0),
         {{c, 105, true}},
         0},
        {"a patch sent to a slot: two halves",
         PatchSendMessages(b, PatchTarget::Memory(4), 0),
         {{b, 4, true}},
         0},
        {"a clock byte inside a message passes by", clockInside, {{c, 9, true}}, 0},
        {"a wrong checksum is kept and named", wrongChecksum, {{b, 7, false}}, 0},
        {"cut short", Bytes(imageA2.begin(), imageA2.begin() + kImageMessage3.start), {}, 1},
        {"a status byte inside message 2 ends it", Cat({strayByte, Image(c, 3)}), {{c, 3, true}}, 1},
        {"a slot address that is no patch's start",
         Cat({SysExMessage(0, kCommandDT1, AddressPlus(PatchAddress(0), 1), std::vector<uint8_t>(10, 0))}),
         {},
         0},
        {"no exclusive messages", Bytes{0x90, 0x40, 0x7F}, {}, 0},
    };
    // Counts are checked with ASSERT first, so the loop below never indexes past the patches that
    // were read.
    for (const Case& k : cases) {
        const MessageRun run = ReadMessageRun(k.bytes);
        ASSERT_EQ(run.patches.size(), k.patches.size()) << k.name;
        for (size_t i = 0; i < k.patches.size(); ++i) {
            EXPECT_EQ(run.patches[i].data, k.patches[i].data) << k.name << " #" << i;
            EXPECT_EQ(run.patches[i].slot, k.patches[i].slot) << k.name << " #" << i;
            EXPECT_EQ(run.patches[i].checksumsRight, k.patches[i].checksumsRight) << k.name << " #" << i;
        }
        EXPECT_EQ(run.unfinished, k.unfinished) << k.name;
    }
}

TEST(StandardMidiFileTest, ExclusiveEventsReadAsTheMessagesTheyWere) {
    const Bytes two = Cat({Image(DataOf(3, "Alpha"), 0), Image(DataOf(5, "Bravo"), 1)});
    // The channel events use running status, so the reader must keep the last status across events
    // to step over them to the exclusive events.
    const Bytes notes = {0x00, 0x90, 0x40, 0x7F, 0x10, 0x41, 0x7F, 0x00, 0xC0, 0x05, 0x00, 0x45};
    struct Case {
        const char* name;
        Bytes file;
        Bytes exclusive;
        SmfFailure failure;
    };
    // Packets of 10000 bytes exceed any message, so each message becomes a single F0 event.
    const Bytes whole = MidiFile(0, {InPackets(two, 10000)});
    const std::vector<Case> cases = {
        {"format 0, one event a message", whole, two, SmfFailure::None},
        {"format 1, packets of 64 bytes after notes with running status",
         MidiFile(1, {Cat({notes}), Cat({notes, InPackets(two, 64)})}), two, SmfFailure::None},
        {"format 2", MidiFile(2, {InPackets(two, 64)}), {}, SmfFailure::UnsupportedFormat},
        {"cut inside the track", Bytes(whole.begin(), whole.end() - 300),
         Bytes(two.begin(), two.begin() + kPatchImageSize), SmfFailure::Truncated},
        {"data with no status before it", MidiFile(0, {Bytes{0x00, 0x40, 0x7F}}), {}, SmfFailure::BadEvent},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o'}, {}, SmfFailure::NotMidiFile},
    };
    for (const Case& c : cases) {
        const SmfContents contents = ReadStandardMidiFile(c.file);
        EXPECT_EQ(contents.failure, c.failure) << c.name;
        // A cut file keeps whatever exclusive bytes it read, and the part at the cut is not
        // compared. It is enough that the first image is still whole and reads as one patch.
        if (c.failure != SmfFailure::Truncated) EXPECT_EQ(contents.exclusive, c.exclusive) << c.name;
        else EXPECT_EQ(ReadMessageRun(contents.exclusive).patches.size(), 1u) << c.name;
    }
}

// The tree of the import test: what each file holds and what the import must count.
struct ImportTree {
    // Declared first, so the folder exists before the constructor writes into it.
    ScratchDir dir;
    std::set<PatchData> intact;  // every patch a file holds whole, checksums right
    std::set<PatchData> damaged; // those kept with a wrong checksum
    // files counts the files that hold patches. patches counts every copy of a patch that a file
    // holds, repeats included. skipped counts the files passed over.
    int files = 0, patches = 0, skipped = 0;

    // Writes every file and counts what the import must find. The two sets remove repeats, so
    // their sizes give the patches added, and patches minus those gives the patches already known.
    ImportTree() {
        const fs::path root = dir.path / "tree";
        // Two single-patch files, one of them also in the bank.
        const PatchData solo = DataOf(20, "Solo Echo");
        Write(root / "singles" / "solo.syx", B(PatchFileMessages(solo, 0)));
        Write(root / "singles" / "twice.syx", B(PatchFileMessages(DataOf(AlgorithmAtRow(5), "Patch 5"), 0)));
        Add(solo, 1);
        // The same data as bank slot 5, so the sets hold it once while patches counts it twice,
        // and the import must count the second copy as known.
        Add(DataOf(AlgorithmAtRow(5), "Patch 5"), 1);
        // A whole bank of 202.
        Write(root / "banks" / "bank.syx", MakeBankFile());
        for (int i = 0; i < kPatchCount; ++i)
            Add(DataOf(AlgorithmAtRow(i % kAlgorithmCount), Format("Patch %d", i)), 1);
        // A damaged bank: slot A3's message 3 has a wrong checksum, A4 lost its message 3.
        Bytes broken = MakeBankFile([](int slot) {
            return FreshPatch{AlgorithmAtRow(7), Format("Broken %d", slot)};
        });
        // Only this one patch is stored with a wrong checksum, which is where counts.damaged == 1
        // comes from.
        broken[2 * kPatchImageSize + kImageMessage3.Checksum()] ^= 1;
        // Cutting from slot 3's message 3 to the end of that image loses slot 3 entirely, so the
        // loop below skips i == 3. The later images move up but stay whole.
        broken.erase(broken.begin() + 3 * kPatchImageSize + kImageMessage3.start,
                     broken.begin() + 4 * kPatchImageSize);
        Write(root / "banks" / "broken.syx", broken);
        for (int i = 0; i < kPatchCount; ++i) {
            if (i == 3) continue;
            Add(DataOf(AlgorithmAtRow(7), Format("Broken %d", i)), 1, i == 2);
        }
        // Three patches in a row in one .syx, to the edit buffer and two slots.
        const PatchData x = DataOf(1, "Row One"), y = DataOf(2, "Row Two"), z = DataOf(3, "Row Three");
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
        // A format 1 file whose first track is empty and whose second holds the packets.
        Write(root / "dump.mid", MidiFile(1, {Bytes{}, InPackets(five, 100)}));
        // solo.syx, twice.syx, bank.syx, broken.syx, row.syx and dump.mid.
        files = 6;
        // A text file and an empty file are passed over.
        Write(root / "readme.txt", Bytes{'h', 'i', '\n'});
        Write(root / "empty.syx", Bytes{});
        skipped = 2;
    }

    // count is added to the total every time, while the set keeps one copy of each patch's data.
    void Add(const PatchData& data, int count, bool wrongChecksum = false) {
        patches += count;
        (wrongChecksum ? damaged : intact).insert(data);
    }
};

TEST(ArchiveImportTest, MixedTreeCountsExactlyStoresEveryPatchByteForByteAndReimportsNothing) {
    ImportTree tree;
    const auto archive = OpenAt(tree.dir.path / "archive.db");
    std::vector<std::string> skipped;
    ImportOptions options;
    // Collects each passed-over file as its file name and reason, to compare with the list below.
    options.skipped = [&](const std::string& path, const std::string& reason) {
        skipped.push_back(fs::path(path).filename().string() + ": " + reason);
    };
    const ImportCounts counts = archive->Import({(tree.dir.path / "tree").string()}, options);
    EXPECT_EQ(counts.files, tree.files);
    EXPECT_EQ(counts.patches, tree.patches);
    // Damaged patches are stored too, so they count as added.
    EXPECT_EQ(counts.added, static_cast<int>(tree.intact.size() + tree.damaged.size()));
    EXPECT_EQ(counts.known, tree.patches - counts.added);
    EXPECT_EQ(counts.damaged, 1);
    EXPECT_EQ(counts.skipped, tree.skipped);
    EXPECT_EQ(skipped, (std::vector<std::string>{"empty.syx: empty file",
                                                 "readme.txt: not a MIDI or exclusive-message file"}));

    // Every stored patch is one of the sources' patches, byte for byte, and every one is there.
    std::set<PatchData> stored;
    // Everything() reaches the damaged patch as well, so the comparison covers every patch that
    // was stored.
    for (const int64_t id : archive->FindIds(Everything())) stored.insert(*archive->Data(id));
    std::set<PatchData> expected = tree.intact;
    expected.insert(tree.damaged.begin(), tree.damaged.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(archive->FindIds({}).size(), tree.intact.size()) << "damaged patches are left out of searches";

    // The second import over the same tree must add neither patches nor sightings. Every copy is
    // known, and its place has already been seen.
    const ArchiveStats before = archive->Stats();
    const ImportCounts again = archive->Import({(tree.dir.path / "tree").string()});
    EXPECT_EQ(again.patches, tree.patches);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.known, tree.patches);
    const ArchiveStats after = archive->Stats();
    EXPECT_EQ(after.patches, before.patches);
    EXPECT_EQ(after.sightings, before.sightings);
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveImportTest, ProgressIsToldPerFileAndCancelStopsAfterTheFileItIsIn) {
    ImportTree tree;
    const auto archive = OpenAt(tree.dir.path / "archive.db");
    // Import reads this flag while the progress callback, on the same call, sets it.
    std::atomic<bool> cancel = false;
    std::vector<ImportProgress> told;
    ImportOptions options;
    options.cancel = &cancel;
    options.progress = [&](const ImportProgress& p) {
        told.push_back(p);
        // Set once the third file is done, so the import stops there and reports no further
        // progress.
        if (p.filesDone == 3) cancel = true;
    };
    const ImportCounts counts = archive->Import({(tree.dir.path / "tree").string()}, options);
    ASSERT_EQ(told.size(), 3u);
    // filesTotal counts every file found, including the two that are passed over, so it is 8.
    EXPECT_EQ(told[0].filesTotal, tree.files + tree.skipped);
    EXPECT_EQ(told[2].filesDone, 3);
    EXPECT_EQ(counts.files + counts.skipped, 3);
}

namespace {

// A patch of the algorithm with the name, some parameters set: {block, parameter, stored value}.
struct Setting {
    std::string block, param;
    int value;
};
// Every setting names a block and parameter of the layout, and every match gets the stored value.
// A misspelt name fails the test instead of silently leaving the default.
PatchData Made(int algorithm, const std::string& name, const std::vector<Setting>& settings = {}) {
    VF1Algorithm a(algorithm);
    a.SetName(name);
    const std::vector<ArchiveParam> params = ArchiveParams(a);
    for (const Setting& s : settings) {
        bool found = false;
        for (const ArchiveParam& p : params)
            if (p.blockName == s.block && p.name == s.param) {
                p.param->SetValue(s.value);
                found = true;
            }
        EXPECT_TRUE(found) << s.block << ":" << s.param;
    }
    PatchData data{};
    a.WritePatchData(data.data());
    return data;
}

// A Found sighting in a file. The slot stays empty unless one is given.
Sighted Seen(const PatchData& data, const std::string& file, std::optional<int> slot = std::nullopt) {
    Sighted s;
    s.data = data;
    s.kind = SightingKind::Found;
    s.place = {Place::Type::File, file, slot};
    return s;
}

// The names, in the order Rows returns the rows for the ids.
std::vector<std::string> Names(Archive& archive, const std::vector<int64_t>& ids) {
    std::vector<std::string> names;
    for (const ArchiveRow& r : archive.Rows(ids)) names.push_back(r.name);
    return names;
}

// The text search also finds other names that share a prefix, so only an exact name match is
// taken. With no match, the test fails without stopping and gets 0.
int64_t IdOf(Archive& archive, const std::string& name) {
    ArchiveQuery q = Everything();
    q.text = name;
    for (const ArchiveRow& r : archive.Search(q))
        if (r.name == name) return r.id;
    ADD_FAILURE() << "no patch " << name;
    return 0;
}

// The search's crafted set: two Multitap Dly patches (20), a Reverb 2 (12), a 10-Band GEQ (29),
// and a hidden Rotary Multi (5).
class ArchiveSearchTest : public ::testing::Test {
  protected:
    // Ids exist only after Record, so the tags, the note, the favourite and the hidden flag are
    // set after it.
    void SetUp() override {
        archive = OpenAt(dir.path / "archive.db");
        const std::vector<Sighted> seen = {
            Seen(Made(20, "Slapback", {{"Delay", "FB Lvl", 10}}), "/music/old/dump.syx", 16),
            Seen(Made(20, "Slap Copy", {{"Delay", "FB Lvl", 50}, {"Delay", "FB Dly", 5}}),
                 "/music/new/copy.syx"),
            Seen(Made(12, "Big Verb"), "/music/old/sub/verb.syx"),
            Seen(Made(29, "Clean Hall"), "/music/oldies.syx"),
            Seen(Made(5, "Secret"), "/music/new/secret.syx"),
        };
        archive->Record(seen);
        ASSERT_TRUE(archive->Tag(IdOf(*archive, "Slapback"), std::vector<std::string>{"rock", "slap"}));
        ASSERT_TRUE(archive->Tag(IdOf(*archive, "Big Verb"), std::vector<std::string>{"ambient"}));
        ASSERT_TRUE(archive->SetNote(IdOf(*archive, "Big Verb"), "for the bridge"));
        ASSERT_TRUE(archive->SetFavourite(IdOf(*archive, "Slapback"), true));
        ASSERT_TRUE(archive->SetHidden(IdOf(*archive, "Secret"), true));
    }

    // Built before archive and destroyed after it, so the database is closed before its folder is
    // removed.
    ScratchDir dir;
    std::unique_ptr<Archive> archive;
};

} // namespace

TEST_F(ArchiveSearchTest, EachFilterAndTheirCombinations) {
    // An unreadable clause fails the case with the parser's message and falls back to an empty
    // clause.
    auto where = [](const char* text) {
        std::string error;
        const auto clause = ParseWhere(text, error);
        EXPECT_TRUE(clause) << error;
        return clause.value_or(WhereClause{});
    };
    struct Case {
        const char* name;
        ArchiveQuery query;
        std::vector<std::string> expected;
    };
    auto q = [](auto&& fill) {
        ArchiveQuery query;
        fill(query);
        return query;
    };
    // The default order is natural and ignores case. A blank sorts before a letter, so "Slap Copy"
    // precedes "Slapback".
    const std::vector<Case> cases = {
        {"everything shown, by name", {}, {"Big Verb", "Clean Hall", "Slap Copy", "Slapback"}},
        {"a word's prefix", q([](ArchiveQuery& x) { x.text = "sla"; }), {"Slap Copy", "Slapback"}},
        {"a whole word", q([](ArchiveQuery& x) { x.text = "slapback"; }), {"Slapback"}},
        {"two words, both needed", q([](ArchiveQuery& x) { x.text = "slap cop"; }), {"Slap Copy"}},
        {"a block's name", q([](ArchiveQuery& x) { x.text = "graphic"; }), {"Clean Hall"}},
        {"the algorithm's name", q([](ArchiveQuery& x) { x.text = "multitap"; }), {"Slap Copy", "Slapback"}},
        {"a tag", q([](ArchiveQuery& x) { x.text = "rock"; }), {"Slapback"}},
        {"the note", q([](ArchiveQuery& x) { x.text = "bridge"; }), {"Big Verb"}},
        {"FTS syntax is only text",
         q([](ArchiveQuery& x) { x.text = "(slap* -\""; }),
         {"Slap Copy", "Slapback"}},
        {"algorithm by number", q([](ArchiveQuery& x) { x.algorithm = 12; }), {"Big Verb"}},
        {"a block", q([](ArchiveQuery& x) { x.blocks = {"graphic eq"}; }), {"Clean Hall"}},
        {"two blocks",
         q([](ArchiveQuery& x) {
             x.blocks = {"EQ", "Delay"};
         }),
         {"Slap Copy", "Slapback"}},
        {"a tag filter", q([](ArchiveQuery& x) { x.tags = {"ambient"}; }), {"Big Verb"}},
        {"favourites", q([](ArchiveQuery& x) { x.favourites = true; }), {"Slapback"}},
        {"hidden ones when asked",
         q([](ArchiveQuery& x) {
             x.text = "secret";
             x.hidden = true;
         }),
         {"Secret"}},
        {"hidden ones not otherwise", q([](ArchiveQuery& x) { x.text = "secret"; }), {}},
        {"seen below a folder", q([](ArchiveQuery& x) { x.from = "/music/old/"; }), {"Big Verb", "Slapback"}},
        {"seen in one file", q([](ArchiveQuery& x) { x.from = "/music/new/copy.syx"; }), {"Slap Copy"}},
        {"stored value, >=",
         q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Lvl>=50")}; }),
         {"Slap Copy"}},
        {"stored value, blanks and case",
         q([&](ArchiveQuery& x) { x.where = {where("delay : fb lvl = 10")}; }),
         {"Slapback"}},
        {"shown text", q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Dly=200 ms")}; }), {"Slapback"}},
        {"shown text, ordered",
         q([&](ArchiveQuery& x) { x.where = {where("Delay:FB Dly<200 ms")}; }),
         {"Slap Copy"}},
        {"the algorithm's name for the block",
         q([&](ArchiveQuery& x) { x.where = {where("Multitap Dly:FB Lvl>20")}; }),
         {"Slap Copy"}},
        {"a parameter no layout has", q([&](ArchiveQuery& x) { x.where = {where("Delay:No Such=1")}; }), {}},
        {"text, algorithm and where together",
         q([&](ArchiveQuery& x) {
             // Text keeps both algorithm-20 patches, algorithm 20 keeps both, and FB Lvl<20 keeps
             // only Slapback (10).
             x.text = "slap";
             x.algorithm = 20;
             x.where = {where("Delay:FB Lvl<20")};
         }),
         {"Slapback"}},
        {"limit and offset",
         q([](ArchiveQuery& x) {
             // Over Big Verb, Clean Hall, Slap Copy, Slapback, this skips one row and takes two.
             x.offset = 1;
             x.limit = 2;
         }),
         {"Clean Hall", "Slap Copy"}},
        {"limit after where",
         q([&](ArchiveQuery& x) {
             // The limit counts rows left after the where clause: of Slap Copy and Slapback, Slap
             // Copy comes first by name.
             x.where = {where("Delay:FB Lvl>0")};
             x.limit = 1;
         }),
         {"Slap Copy"}},
        {"sorted by algorithm, descending",
         q([](ArchiveQuery& x) {
             // Ties on algorithm 20 keep ascending name order even in a descending sort.
             x.sort = ArchiveSort::Algorithm;
             x.descending = true;
         }),
         {"Clean Hall", "Slap Copy", "Slapback", "Big Verb"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(*archive, archive->FindIds(c.query)), c.expected) << c.name;
}

TEST(ArchiveWhereTest, ClausesThatCannotBeReadAreRefused) {
    // Each text lacks a part of block:parameter, operator and value, and must be refused with a
    // message.
    for (const char* text : {"Delay FB Lvl=1", "Delay:FB Lvl", "Delay:FB Lvl>=", ":"}) {
        std::string error;
        EXPECT_FALSE(ParseWhere(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(ArchiveSearchTest, TagsNotesAndRemovalKeepTheTextSearchTrue) {
    const int64_t verb = IdOf(*archive, "Big Verb");
    auto found = [&](const char* text) {
        ArchiveQuery q;
        q.text = text;
        return Names(*archive, archive->FindIds(q));
    };
    ASSERT_TRUE(archive->Untag(verb, std::vector<std::string>{"ambient"}));
    EXPECT_TRUE(found("ambient").empty());
    // The untagged "ambient" is gone from AllTags once no patch carries it.
    EXPECT_EQ(archive->AllTags(), (std::vector<std::string>{"rock", "slap"}));
    const std::vector<std::string> blocks = archive->AllBlocks();
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Delay"), 1);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Graphic EQ"), 1);
    ASSERT_TRUE(archive->SetNote(verb, "outro"));
    EXPECT_TRUE(found("bridge").empty());
    EXPECT_EQ(found("outro"), std::vector<std::string>{"Big Verb"});
    // An id no patch has cannot be tagged.
    EXPECT_FALSE(archive->Tag(999, std::vector<std::string>{"x"}));

    const int64_t slap = IdOf(*archive, "Slapback");
    // A copy taken before removal, to compare against after Restore.
    const PatchRecord before = *archive->Find(slap);
    const std::vector<RemovedPatch> removed = archive->Remove(std::vector<int64_t>{slap});
    EXPECT_FALSE(archive->Find(slap));
    EXPECT_TRUE(found("rock").empty());
    // Restore gets only what Remove returned, yet brings back the data, tags, favourite and
    // sightings.
    archive->Restore(removed);
    const PatchRecord after = *archive->Find(slap);
    EXPECT_EQ(after.data, before.data);
    EXPECT_EQ(after.row.tags, before.row.tags);
    EXPECT_EQ(after.row.favourite, true);
    EXPECT_EQ(after.sightings.size(), before.sightings.size());
    EXPECT_EQ(found("rock"), std::vector<std::string>{"Slapback"});
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveSimilarTest, SimilarRanksByEqualParametersAndDupesGroupTheSameSound) {
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    const std::vector<Sighted> seen = {
        Seen(Made(20, "Base"), "/a.syx"),
        Seen(Made(20, "Base Twin"), "/b.syx"),
        Seen(Made(20, "One Off", {{"Delay", "FB Lvl", 33}}), "/c.syx"),
        Seen(Made(20, "Far",
                  {{"Delay", "FB Lvl", 33},
                   {"Delay", "FB Dly", 3},
                   {"Delay", "FX Lvl", 5},
                   {"Delay", "Dir Lvl", 7},
                   {"EQ", "Lo EQ", 2},
                   {"EQ", "Hi EQ", 3}}),
             "/d.syx"),
        Seen(Made(12, "Other Algo"), "/e.syx"),
        Seen(Made(12, "Other Twin"), "/f.syx"),
    };
    archive->Record(seen);
    const int64_t base = IdOf(*archive, "Base");
    VF1Algorithm a(20);
    // The layout's parameter count is the denominator of the percent: one differing parameter
    // gives 100(n-1)/n.
    const double n = static_cast<double>(ArchiveParams(a).size());

    // Only the other algorithm-20 patches are compared, and Base itself is left out, so three come
    // back, highest first.
    const auto all = *archive->Similar(base, 0);
    std::vector<std::pair<std::string, double>> ranked;
    for (const SimilarPatch& s : all) ranked.emplace_back(Names(*archive, {s.id}).front(), s.percent);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0], std::make_pair(std::string("Base Twin"), 100.0));
    EXPECT_EQ(ranked[1].first, "One Off");
    EXPECT_DOUBLE_EQ(ranked[1].second, 100.0 * (n - 1) / n);
    EXPECT_EQ(ranked[2].first, "Far");
    EXPECT_DOUBLE_EQ(ranked[2].second, 100.0 * (n - 6) / n);

    EXPECT_EQ(archive->Similar(base, 100)->size(), 1u);
    // An unknown id gives no result at all rather than an empty list.
    EXPECT_FALSE(archive->Similar(12345, 50));

    std::vector<std::vector<std::string>> groups;
    // The groups are sorted before comparing, so the test does not rely on the order Dupes gives
    // them in.
    for (const auto& group : archive->Dupes()) groups.push_back(Names(*archive, group));
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups,
              (std::vector<std::vector<std::string>>{{"Base", "Base Twin"}, {"Other Algo", "Other Twin"}}));
}

TEST(ArchiveRecorderTest, OpensReceivesSavesAndSendsEachLeaveTheirSightingQuickly) {
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    // Start opens the archive and gives back a recorder, or a failure with its message.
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
    // Keeps the longest of the timed calls, so one slow call fails the check below.
    auto timed = [&](auto&& call) {
        const auto start = cpuNow();
        call();
        slowest = std::max(slowest, cpuNow() - start);
    };
    const PatchData opened = Made(20, "Opened");
    const PatchData edited = Made(20, "Opened", {{"Delay", "FB Lvl", 70}});
    // Binding the returned temporary to a const reference keeps it alive for the whole test.
    const Bytes& bank = MakeBankFile();
    const PatchImage image = PatchImageMessages(opened, kEditBufferAddress, 0);
    timed([&] {
        recorder.RecordImage(image, SightingKind::Opened, {Place::Type::File, "/music/opened.syx", {}});
    });
    timed([&] {
        // Passes only the bank file's patch images, not any bytes that follow them.
        recorder.RecordBank(std::span(bank).first(kBankImagesSize), SightingKind::Received,
                            {Place::Type::Device, "VF-1 In", {}});
    });
    timed([&] {
        // Passing the opened patch as source makes the edited one a derivative of it, with
        // derivedFrom set on this sighting.
        recorder.RecordPatch(edited, SightingKind::Saved, {Place::Type::File, "/music/edited.syx", {}},
                             opened);
    });
    timed([&] {
        recorder.RecordPatch(edited, SightingKind::Sent, {Place::Type::Device, "VF-1 Out", 11}, opened);
    });
    // Waits until the writer has stored everything queued, so the archive opened below sees every
    // sighting.
    recorder.Flush();
    EXPECT_LT(slowest, std::chrono::milliseconds(5)) << "the user-interface thread only queues";
    EXPECT_TRUE(recorder.TakeErrors().empty());

    // The window's own connection and another program's see the same.
    const auto archive = OpenAt(path);
    // The window's recorder and this separate Archive connection share one database file.
    const int64_t original = IdOf(*archive, "Opened");
    const PatchRecord first = *archive->Find(original);
    ASSERT_EQ(first.sightings.size(), 1u);
    EXPECT_EQ(first.sightings[0].kind, SightingKind::Opened);
    EXPECT_EQ(first.sightings[0].place->text, "/music/opened.syx");
    ASSERT_EQ(first.derivatives.size(), 1u);

    const PatchRecord version = *archive->Find(first.derivatives[0]);
    EXPECT_EQ(version.data, edited);
    // The version keeps its sightings in the order they were recorded: Saved before Sent.
    ASSERT_EQ(version.sightings.size(), 2u);
    EXPECT_EQ(version.sightings[0].kind, SightingKind::Saved);
    EXPECT_EQ(version.sightings[0].derivedFrom, original);
    EXPECT_EQ(version.sightings[1].kind, SightingKind::Sent);
    EXPECT_EQ(version.sightings[1].place->slot, 11);
    EXPECT_EQ(version.derivedFrom, std::vector<int64_t>{original});

    // The received bank's slot 17 is recorded on the device place, with slot 17.
    const PatchRecord slot = *archive->Find(IdOf(*archive, "Patch 17"));
    ASSERT_EQ(slot.sightings.size(), 1u);
    EXPECT_EQ(slot.sightings[0].kind, SightingKind::Received);
    EXPECT_EQ(slot.sightings[0].place->type, Place::Type::Device);
    EXPECT_EQ(slot.sightings[0].place->slot, 17);
    // Opened and its edited version, plus every patch of the received bank.
    EXPECT_EQ(archive->Stats().patches, 2 + kPatchCount);
}

TEST(ArchiveRecorderTest, AFailedWriteIsReportedAndTheBankLeavesNothingHalfWritten) {
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    ASSERT_TRUE(started.recorder);
    std::vector<std::string> told;
    std::mutex toldLock;
    // The handler runs on the writer's thread, so told is guarded by a lock.
    started.recorder->SetErrorHandler([&](const std::string& text) {
        const std::lock_guard<std::mutex> hold(toldLock);
        told.push_back(text);
    });
    {
        // The limit is lifted at the end of this block. Flush inside it makes the bank's write
        // happen while the limit holds.
        const FileSizeLimit full(4096);
        started.recorder->RecordBank(std::span(MakeBankFile()).first(kBankImagesSize), SightingKind::Received,
                                     {Place::Type::Device, "VF-1 In", {}});
        started.recorder->Flush();
    }
    const std::vector<std::string> errors = started.recorder->TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("could not record what was received"), std::string::npos) << errors[0];
    // The handler is told each error exactly once, as TakeErrors lists it.
    EXPECT_EQ(told, errors);
    // Closing the recorder first, so the archive is opened with no writer left on the file.
    started.recorder.reset();
    const auto archive = OpenAt(path);
    // The failed bank write stored none of its patches, and the check finds the database whole.
    EXPECT_EQ(archive->Stats().patches, 0);
    EXPECT_TRUE(archive->Check().empty());
}

TEST(ArchiveOpenTest, WhatCannotBeOpenedIsNamedAndLeftAsItIs) {
    ScratchDir dir;
    const fs::path garbage = dir.path / "garbage.db";
    Bytes noise(8192);
    // A byte pattern that is not an SQLite database, which Open must name as damaged.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7 + 3);
    Write(garbage, noise);
    const fs::path newer = dir.path / "newer.db";
    {
        const auto archive = OpenAt(newer);
        // A raw connection sets a schema version the archive reads as newer than its own, while
        // the first archive is still open.
        Connection db(newer.string(), false);
        db.Execute("PRAGMA user_version = 99");
    }
    const Bytes newerBytes = [&] {
        std::ifstream f(newer, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }();
    // A folder at the database's path can't be opened as a file.
    fs::create_directories(dir.path / "folder.db");
    struct Case {
        fs::path path;
        ArchiveOpenFailure failure;
        const char* words;
    };
    const std::vector<Case> cases = {
        {garbage, ArchiveOpenFailure::Damaged, "is damaged"},
        {newer, ArchiveOpenFailure::NewerVersion, "later version"},
        {dir.path / "folder.db", ArchiveOpenFailure::CannotOpen, "can't be opened"},
    };
    for (const Case& c : cases) {
        const Archive::Opened opened = Archive::Open(c.path.string());
        EXPECT_FALSE(opened.archive) << c.path;
        EXPECT_EQ(opened.failure, c.failure) << c.path;
        EXPECT_NE(opened.message.find(c.words), std::string::npos) << opened.message;
        // The recorder must refuse the same path with the same failure.
        const ArchiveRecorder::Started started = ArchiveRecorder::Start(c.path.string());
        EXPECT_FALSE(started.recorder) << c.path;
        EXPECT_EQ(started.failure, c.failure) << c.path;
    }
    std::vector<uint8_t> after;
    // Neither Open nor Start changed a byte of the damaged file.
    ASSERT_EQ(ReadFileQuietly(garbage.string(), 1 << 20, after), 0);
    EXPECT_EQ(after, noise) << "a damaged archive is never written";

    std::string error;
    // Moves the damaged file to a new path that it returns, unchanged, leaving the old path free.
    const std::optional<std::string> aside = SetArchiveAside(garbage.string(), error);
    ASSERT_TRUE(aside) << error;
    ASSERT_EQ(ReadFileQuietly(*aside, 1 << 20, after), 0);
    EXPECT_EQ(after, noise);
    EXPECT_FALSE(fs::exists(garbage));
    // With the damaged file moved away, the same path opens as a new archive.
    EXPECT_TRUE(OpenAt(garbage));
}

TEST(ArchiveImportTest, AFullDiskFailsTheImportAndLeavesTheArchiveAsItWas) {
    ScratchDir dir;
    Write(dir.path / "first.syx", B(PatchFileMessages(Made(3, "First"), 0)));
    Write(dir.path / "bank.syx", MakeBankFile());
    const std::string path = (dir.path / "archive.db").string();
    {
        // The archive is declared before the limit, so the limit is lifted before the archive
        // closes at the end of this block.
        const auto archive = OpenAt(path);
        archive->Import({(dir.path / "first.syx").string()});
        const FileSizeLimit full(4096);
        // The bank's import fails with ArchiveError under the limit.
        EXPECT_THROW(archive->Import({(dir.path / "bank.syx").string()}), ArchiveError);
    }
    const auto archive = OpenAt(path);
    // The failed import left only the first file's patch and its sighting.
    EXPECT_TRUE(archive->Check().empty());
    const ArchiveStats stats = archive->Stats();
    EXPECT_EQ(stats.patches, 1);
    EXPECT_EQ(stats.sightings, 1);
    // And once there is room again, the same import goes through.
    EXPECT_EQ(archive->Import({(dir.path / "bank.syx").string()}).added, kPatchCount);
}

TEST(ArchiveSearchPathsTest, BroadSearchesGiveTheOrderOfTheNarrowOnes) {
    // More patches than a text search looks up one by one: every one has a Master block, so the
    // text "master" and a --where that every patch passes find them all, in the order of the plain
    // search.
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    std::vector<Sighted> seen;
    // 3200 generated patches in one file, their slots running through 0 to 201.
    for (uint32_t i = 0; i < 3200; ++i)
        seen.push_back(Seen(GeneratedPatchData(i), "/gen.syx", static_cast<int>(i % 202)));
    archive->Record(seen);
    std::string error;
    for (const ArchiveSort sort : {ArchiveSort::Name, ArchiveSort::Algorithm}) {
        for (const bool descending : {false, true}) {
            ArchiveQuery plain;
            plain.sort = sort;
            plain.descending = descending;
            // The plain search's order is the reference that the text and where paths must repeat.
            const std::vector<int64_t> all = archive->FindIds(plain);
            ASSERT_GT(all.size(), 3000u);
            ArchiveQuery text = plain;
            text.text = "mast";
            ArchiveQuery where = plain;
            where.where = {*ParseWhere("Master:Master Lvl>=0", error)};
            EXPECT_EQ(archive->FindIds(text), all);
            EXPECT_EQ(archive->FindIds(where), all);
            for (ArchiveQuery* q : {&plain, &text, &where}) {
                q->offset = 100;
                q->limit = 7;
                // The same page of seven ids from each of the three paths.
                EXPECT_EQ(archive->FindIds(*q), std::vector<int64_t>(all.begin() + 100, all.begin() + 107));
            }
        }
    }
}

TEST(ArchiveExportTest, BanksAndFilesOfSoundPatchesOnly) {
    ScratchDir dir;
    const auto archive = OpenAt(dir.path / "archive.db");
    archive->Record(
        std::vector<Sighted>{Seen(Made(20, "Slapback"), "/a.syx"), Seen(Made(12, "Big Verb"), "/b.syx")});
    Sighted broken = Seen(Made(3, "Broken"), "/c.syx");
    // Marked as having a wrong checksum, so it is stored as damaged and every export must refuse
    // it.
    broken.checksumsRight = false;
    archive->Record(std::span(&broken, 1));
    const int64_t slap = IdOf(*archive, "Slapback"), verb = IdOf(*archive, "Big Verb"),
                  bad = IdOf(*archive, "Broken");

    const std::string bank = (dir.path / "bank.syx").string();
    // Patches fill the bank's slots in the order given, Big Verb first. The last argument becomes
    // the device id written into the file.
    const ExportResult written = ExportBank(*archive, std::vector<int64_t>{verb, slap}, bank, 5);
    ASSERT_EQ(written.failure, ExportFailure::None) << ExportFailureText(written);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadFileQuietly(bank, kBankReadLimit, bytes), 0);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kBankFileSize));
    const MessageRun run = ReadMessageRun(bytes);
    ASSERT_EQ(run.patches.size(), static_cast<size_t>(kPatchCount));
    EXPECT_EQ(run.patches[0].data, *archive->Data(verb));
    EXPECT_EQ(run.patches[1].data, *archive->Data(slap));
    // The slots left over hold patches named "empty", so the bank still has kPatchCount patches.
    EXPECT_EQ(PatchNameOf(run.patches[2].data), "empty");
    EXPECT_EQ(bytes[kDeviceIdByte], 5);

    struct Case {
        const char* name;
        ExportResult result;
        ExportFailure failure;
    };
    // One id more than a bank holds, which the export refuses as too many.
    const std::vector<int64_t> many(kPatchCount + 1, slap);
    // Each export is refused with its own failure, and each failure has a text to show the user.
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
    ASSERT_EQ(ReadFileQuietly(bank, kBankReadLimit, bytes), 0);
    // The refused bank exports aimed at the same path left the earlier bank file as it was.
    EXPECT_EQ(ReadMessageRun(bytes).patches[0].data, *archive->Data(verb))
        << "a refused export leaves the file";

    const std::string each = (dir.path / "each").string();
    ASSERT_EQ(ExportEach(*archive, std::vector<int64_t>{slap}, each, 0).failure, ExportFailure::None);
    const ExportResult second = ExportEach(*archive, std::vector<int64_t>{slap}, each, 0);
    ASSERT_EQ(second.written.size(), 1u);
    // Exporting the same patch into the same folder again writes a new file with " (2)" added
    // rather than replacing the first.
    EXPECT_EQ(fs::path(second.written[0]).filename(), "Slapback (2).syx");
}

TEST(ArchiveRecorderTest, TheWindowBuildsPatchesWhileTheWriterBuildsItsOwn) {
    // Both threads build algorithms (and so share the value types): under ThreadSanitizer
    // (QUELLIN_SANITIZE=thread) a race between them fails this test.
    ScratchDir dir;
    ArchiveRecorder::Started started = ArchiveRecorder::Start((dir.path / "archive.db").string());
    ASSERT_TRUE(started.recorder);
    for (int round = 0; round < 3; ++round) {
        // The algorithms are shifted and the names carry the round, so every round's patches are
        // new and all three banks are stored.
        const Bytes bank = MakeBankFile([round](int slot) {
            return FreshPatch{AlgorithmAtRow((slot + round) % kAlgorithmCount),
                              Format("R%d S%d", round, slot)};
        });
        started.recorder->RecordBank(std::span(bank).first(kBankImagesSize), SightingKind::Received,
                                     {Place::Type::Device, "VF-1 In", {}});
        for (int a = 0; a < kAlgorithmCount; ++a) {
            // The window thread builds every algorithm while the writer thread is storing the bank
            // it was given.
            const PatchData data = Made(AlgorithmAtRow(a), "Window");
            EXPECT_TRUE(BuildQuietly(data));
        }
    }
    started.recorder->Flush();
    EXPECT_TRUE(started.recorder->TakeErrors().empty());
    // Closing the recorder before reopening the database, to count what the writer stored.
    started.recorder.reset();
    EXPECT_EQ(OpenAt(dir.path / "archive.db")->Stats().patches, 3 * kPatchCount);
}
