// The readers the archive recognises files with: which messages of an image carry a wrong
// checksum, runs of the unit's messages in any pieces, and the exclusive events of MIDI files.

#include "tests/ArchiveFixture.h"

using namespace archive_test;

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
