// The readers the archive recognises files with: which messages of an image carry a wrong
// checksum, runs of the unit's messages in any pieces, and the exclusive events of MIDI files.

#include <map>

#include "tests/ArchiveFixture.h"

using namespace archive_test;

namespace {

// One message of an image.
Bytes Message(const Bytes& image, const ImageMessage& m) {
    return Bytes(image.begin() + m.start, image.begin() + m.End() + 1);
}

// An exclusive event delta ticks after the one before it in its track: F0 and the message's bytes
// after its F0, or F7 and a continuation packet's bytes.
Bytes Timed(uint32_t delta, uint8_t kind, std::span<const uint8_t> bytes) {
    Bytes e = Quantity(delta);
    e.push_back(kind);
    const std::span<const uint8_t> body = kind == 0xF0 ? bytes.subspan(1) : bytes;
    const Bytes n = Quantity(static_cast<uint32_t>(body.size()));
    e.insert(e.end(), n.begin(), n.end());
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

} // namespace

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
    Bytes wrongChecksum = Image(b, 7);
    wrongChecksum[kImageMessage3.Checksum()] ^= 1;
    Bytes strayByte = Image(a, 1);
    strayByte[kImageMessage2.Data() + 5] = 0x90;
    const Bytes imageA2 = Image(a, 2);
    Bytes clockInside = Image(c, 9);
    clockInside.insert(clockInside.begin() + kImageMessage2.Data() + 7, 0xF8);
    const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x00, 0x01, 0x02, 0xF7};
    Bytes wrongFirst = Image(c, 5);
    wrongFirst[kImageMessage1.Data() + 40] ^= 1;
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
        // A patch is made only of messages that agree: another patch's message 1 between b's
        // messages 2 and 3 leaves both unfinished, where it once made one patch of the two.
        {"another patch's message 1 between messages 2 and 3",
         Cat({Message(Image(b, 4), kImageMessage2), Message(Image(a, 4), kImageMessage1),
              Message(Image(b, 4), kImageMessage3)}),
         {},
         2},
        {"a damaged message 1 is repeated by message 2: the patch is marked", wrongFirst, {{c, 5, false}}, 0},
    };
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
    const Bytes notes = {0x00, 0x90, 0x40, 0x7F, 0x10, 0x41, 0x7F, 0x00, 0xC0, 0x05, 0x00, 0x45};
    struct Case {
        const char* name;
        Bytes file;
        Bytes exclusive;
        SmfFailure failure;
    };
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
        if (c.failure != SmfFailure::Truncated) EXPECT_EQ(contents.exclusive, c.exclusive) << c.name;
        else EXPECT_EQ(ReadMessageRun(contents.exclusive).patches.size(), 1u) << c.name;
    }
}

// The tracks of a format 1 file play at once: their messages reach the reader in the order of
// time a player sends them, events at the same time in track order, so that two patches whose
// messages are spread over two tracks are each stored whole, and a message that another track's
// message broke into is not stored at all.
TEST(StandardMidiFileTest, TracksAreMergedByTimeAsAPlayerSendsThem) {
    const PatchData x = DataOf(3, "Xray"), y = DataOf(5, "Yankee");
    const Bytes xi = Image(x, kEditBufferSlot), yi = Image(y, kEditBufferSlot);
    const Bytes x1 = Message(xi, kImageMessage1), x2 = Message(xi, kImageMessage2),
                x3 = Message(xi, kImageMessage3);
    const Bytes y1 = Message(yi, kImageMessage1), y2 = Message(yi, kImageMessage2),
                y3 = Message(yi, kImageMessage3);
    const std::span<const uint8_t> x2s(x2);
    struct Case {
        const char* name;
        Bytes file;
        std::set<PatchData> stored;
    };
    const std::vector<Case> cases = {
        // Track 1: X1 X2 Y1 Y2 at 0, 10, 30, 40; track 2: X3 Y3 at 20, 50.
        {"two patches spread over two tracks",
         MidiFile(1,
                  {Cat({Timed(0, 0xF0, x1), Timed(10, 0xF0, x2), Timed(20, 0xF0, y1), Timed(10, 0xF0, y2)}),
                   Cat({Timed(20, 0xF0, x3), Timed(30, 0xF0, y3)})}),
         {x, y}},
        {"events at the same time keep their tracks' order",
         MidiFile(1, {Cat({Timed(0, 0xF0, x1), Timed(0, 0xF0, x2), Timed(10, 0xF0, y1), Timed(0, 0xF0, y2)}),
                      Cat({Timed(0, 0xF0, x3), Timed(10, 0xF0, y3)})}),
         {x, y}},
        // X2 is sent in two packets at 10 and 30; Y's three messages at 20 break into it.
        {"another track's messages between a message's packets",
         MidiFile(1, {Cat({Timed(0, 0xF0, x1), Timed(10, 0xF0, x2s.first(100)),
                           Timed(20, 0xF7, x2s.subspan(100)), Timed(10, 0xF0, x3)}),
                      Cat({Timed(20, 0xF0, y1), Timed(0, 0xF0, y2), Timed(0, 0xF0, y3)})}),
         {y}},
    };
    for (const Case& c : cases) {
        const SourceContents contents = ReadPatchSource(c.file);
        std::set<PatchData> stored;
        for (const FoundPatch& p : contents.patches) {
            EXPECT_TRUE(p.checksumsRight) << c.name;
            stored.insert(p.data);
        }
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(contents.patches.size(), c.stored.size()) << c.name;
    }
}

// One bank reader: a bank received with A8's message 1 lost on the way and A10 changed gives the
// bank manager (TakeBank, as its Receive takes the dump in) and the window's recorder the same
// slots: A8 rebuilt in its place, A10 left out by both, where the archive once recorded it from a
// reader of its own. Import of the same bytes reads the same slots and keeps A10 marked damaged,
// as the tool's bank list keeps it, with a line naming it.
TEST(OneBankReaderTest, TheBankManagerAndTheArchiveSeeTheSameSlots) {
    Bytes dump = MakeBankFile();
    const auto at = [](int slot, int offset) { return static_cast<size_t>(kPatchImageSize * slot + offset); };
    dump[at(9, kImageMessage2.Data() + 50)] ^= 1;
    dump.erase(dump.begin() + static_cast<long>(at(7, 0)),
               dump.begin() + static_cast<long>(at(7, kImageMessage2.start)));

    // The bank manager.
    std::map<int, PatchData> shown;
    {
        MessageCapture said;
        const std::unique_ptr<VF1Bank> bank =
            TakeBank(dump.data(), dump.size(), {BankReading::Source::Dump, BankReading::Damaged::Empty});
        ASSERT_TRUE(bank);
        EXPECT_EQ(said.Messages(),
                  std::vector<std::string>{"Some patches of the bank arrived damaged, and their "
                                           "slots had to be left empty: A10.  Every other patch "
                                           "arrived whole."});
        for (int i = 0; i < kPatchCount; ++i) {
            const VF1Patch& patch = *bank->GetAt(i);
            if (!patch.IsValid()) continue;
            PatchImage image = patch.Image();
            PatchData data{};
            ASSERT_TRUE(ParseImageData(image, ChecksumRepair::None, data));
            shown[i] = data;
        }
    }
    ASSERT_EQ(shown.size(), size_t(kPatchCount - 1));
    EXPECT_FALSE(shown.contains(9));
    EXPECT_EQ(shown.at(7), DataOf(AlgorithmAtRow(7 % kAlgorithmCount), "Patch 7"));

    // Import of the same bytes.
    const SourceContents found = ReadPatchSource(dump);
    std::map<int, PatchData> imported;
    std::vector<int> damaged;
    for (const FoundPatch& p : found.patches) {
        if (p.checksumsRight) imported[*p.slot] = p.data;
        else damaged.push_back(*p.slot);
    }
    EXPECT_EQ(imported, shown);
    EXPECT_EQ(damaged, std::vector<int>{9});
    EXPECT_EQ(found.notes, std::vector<std::string>{"slots whose checksums are wrong, kept as damaged: A10"});

    // The window's recorder, as the bank manager hands it the received bytes.
    ScratchDir dir;
    const std::string path = (dir.path / "archive.db").string();
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    ASSERT_EQ(started.failure, ArchiveOpenFailure::None) << started.message;
    started.recorder->RecordSource(dump, SightingKind::Received, {Place::Type::Device, "VF-1 In", {}});
    started.recorder->Flush();
    EXPECT_TRUE(started.recorder->TakeErrors().empty());
    const auto archive = OpenAt(path);
    std::map<int, PatchData> recorded;
    for (const int64_t id : archive->FindIds(Everything())) {
        const PatchRecord record = *archive->Find(id);
        EXPECT_FALSE(record.row.damaged);
        for (const SightingRecord& s : record.sightings) {
            ASSERT_TRUE(s.place && s.place->slot);
            recorded[*s.place->slot] = record.data;
        }
    }
    EXPECT_EQ(recorded, shown);
}
