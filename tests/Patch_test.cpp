/*
 * Tests the SysEx helpers (checksums, patch addresses, nibble coding), the global record's layout
 * and texts, the parsing of three-message patch images, single-patch file loading and saving, and
 * VF1Patch's state. Images are built from a VF1Algorithm through EditBufferImage, damaged at fixed
 * offsets, then handed to PatchFromImage, ParseImageData and VF1Patch::SetImage, whose results
 * must agree. A MessageRecorder in each test collects what the code reports, so a case can require
 * exactly one text or silence. File tests use the PatchFileTest fixture, whose directory is made
 * before and removed after each test.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "midi/PatchFile.h"
#include "midi/SysExMessages.h"
#include "model/GlobalRecord.h"
#include "model/Report.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Patch.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The texts the loaders report, compared word for word, including the double space in the size
// message.
constexpr const char* kFormattingError = "SysEx formatting error - unable to load.";
constexpr const char* kSizeError = "Incorrect SysEx file size.  A single patch file will be 598 bytes.";

// Message starts and data lengths of the three messages of an image.
constexpr std::pair<int, int> kMessages[] = {{0, 164}, {175, 244}, {430, 144}};

// With data from offset 9 of the message, the checksum lies at 9 + length and the address at 6..8;
// for message 1 (start 0, 164 data bytes) that is offset 173, for message 2 175+9+244 = 428, for
// message 3 430+9+144 = 583.
bool ChecksumRight(const uint8_t* image, int start, int length) {
    const uint8_t* m = image + start;
    return m[9 + length] == SysExChecksum(m[6] + m[7] + m[8], std::span<const uint8_t>(m + 9, length));
}

// The edit-buffer image of the algorithm's current patch data, with the given device ID in each
// message.
PatchImage ImageOf(VF1Algorithm& algorithm, int deviceId = 0) {
    return EditBufferImage(algorithm.GetPatchData(), deviceId);
}

// The number picks the algorithm's preset, so different numbers give images of different
// algorithms.
PatchImage NamedImage(const std::string& name, int number = 0) {
    VF1Algorithm algorithm(number);
    algorithm.SetName(name);
    return ImageOf(algorithm);
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// trunc makes a shorter write replace a longer old file entirely, which the size cases rely on.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own for each test's files.
class PatchFileTest : public ::testing::Test {
  protected:
    // The process ID and test name keep concurrent runs and different tests out of each other's
    // files; removing first clears anything left by an earlier run under the same name.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("quellin-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Set in SetUp, so only valid between SetUp and TearDown.
    fs::path dir;
};

} // namespace

// The checksum makes address sum plus data sum plus checksum a multiple of 128: for 0x7F*3 with
// data 0F 0F 0F the total is 426, which is 42 mod 128, and 128 - 42 = 86 = 0x56.
TEST(SysEx, Checksums) {
    struct Case {
        int addressSum;
        std::vector<uint8_t> data;
        uint8_t checksum;
    };
    // Message 3's address 10 01 74 sums to 133, which is 5 mod 128, so its checksum is 123 = 0x7B.
    const Case cases[] = {
        {0x10, {}, 0x70},                     // 10 00 00, no data
        {0x60, {0x00, 0x00}, 0x20},           // the single-patch file's closing message
        {0x10 + 0x01 + 0x74, {}, 0x7B},       // message 3 of an image at 10 00 00
        {0x70, {0x00, 0x00}, 0x10},           // the end-of-bulk message
        {0x00, {0x7F, 0x7F, 0x7F}, 0x03},     // sums past 127 wrap
        {0x00, {}, 0x00},                     // a total of 0 gives 0, not 128
        {0x7F * 3, {0x0F, 0x0F, 0x0F}, 0x56}, // only the total mod 128 counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysExChecksum(c.addressSum, c.data), c.checksum) << "address sum " << c.addressSum;
}

// Patches run in steps of 04 in the middle byte, 32 to a top byte; 100 = 3*32 + 4 gives 03 10 00,
// and patch 101 starts again at top byte 04, so 201 = 101 + 100 gives 07 10 00.
TEST(SysEx, PatchAddresses) {
    struct Case {
        int patch;
        PatchAddressBytes address;
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00}},   {1, {0x00, 0x04, 0x00}},   {31, {0x00, 0x7C, 0x00}},
        {32, {0x01, 0x00, 0x00}},  {100, {0x03, 0x10, 0x00}}, {101, {0x04, 0x00, 0x00}},
        {102, {0x04, 0x04, 0x00}}, {201, {0x07, 0x10, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(PatchAddress(c.patch), c.address) << "patch " << c.patch;
}

// A value is spread high nibble first, one nibble per byte; encoding keeps only the low 8 or 16
// bits (300 = 0x12C gives 02 0C), and decoding ignores each byte's upper nibble.
TEST(SysEx, NibbleCoding) {
    using Two = std::array<uint8_t, 2>;
    using Four = std::array<uint8_t, 4>;
    EXPECT_EQ(NibbleEncode8(0x9A), (Two{0x09, 0x0A}));
    EXPECT_EQ(NibbleEncode8(300), (Two{0x02, 0x0C})); // bits above 7 dropped
    EXPECT_EQ(NibbleEncode16(0x1234), (Four{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(NibbleEncode16(0x1FFFF), (Four{0x0F, 0x0F, 0x0F, 0x0F}));

    const uint8_t eight[] = {0x19, 0x2A}; // upper nibbles ignored
    EXPECT_EQ(NibbleDecode8(eight), 0x9A);
    const uint8_t sixteen[] = {0x71, 0x72, 0x73, 0x74};
    EXPECT_EQ(NibbleDecode16(sixteen), 0x1234);
    // Round trips over the ends and the sign bit of each width.
    for (const int v : {0, 1, 0x80, 0xFF}) EXPECT_EQ(NibbleDecode8(NibbleEncode8(v).data()), v);
    for (const int v : {0, 0x7F, 0x8000, 0xFFFF}) EXPECT_EQ(NibbleDecode16(NibbleEncode16(v).data()), v);
}

// The global record's six values lie in the unit's order, four nibble bytes each; the texts are
// the ones the Global section's lists and the tool show.
TEST(GlobalRecord, FieldsInTheUnitsOrderAndTheirTexts) {
    GlobalBytes bytes{};
    // Field k (counting from 0) lies in bytes 4k..4k+3; putting k+1 in its last nibble gives out
    // level 1 through direct mix 6, so a field read from the wrong place shows up.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 4 == 3 ? i / 4 + 1 : 0);
    bytes[17] = 0x0F; // the tempo's second nibble: 0F06H
    const GlobalRecord record = GlobalRecord::FromBytes(bytes);
    EXPECT_EQ(record, (GlobalRecord{.outLevel = 1,
                                    .nsThreshold = 2,
                                    .reverbLevel = 3,
                                    .output = 4,
                                    .tempo = 0x0F05,
                                    .directMix = 6}));
    // Writing the record back must give the same 24 bytes, upper nibbles included.
    EXPECT_EQ(record.Bytes(), bytes);
    EXPECT_FALSE(record.FollowsMidiClock());
    EXPECT_TRUE(GlobalRecord{.tempo = 251}.FollowsMidiClock());

    // The level text doubles the stored value and the threshold text subtracts 20; names past
    // their lists come out as "?".
    EXPECT_EQ(LevelText(100), "200%");
    EXPECT_EQ(LevelText(0), "0%");
    EXPECT_EQ(ThresholdText(0), "-20 dB");
    EXPECT_EQ(ThresholdText(40), "20 dB");
    EXPECT_STREQ(OutputName(0), "Gtr Amp (Combo)");
    EXPECT_STREQ(OutputName(4), "Line");
    EXPECT_STREQ(OutputName(5), "?");
    EXPECT_STREQ(DirectMixName(1), "Patch");
    EXPECT_STREQ(DirectMixName(-1), "?");
}

// Only the start, manufacturer, model and end bytes of the three messages decide whether an image
// is taken; device ID, command and address are not looked at. A checksum that disagrees with its
// message's address and data doesn't stop it either, but marks the message: the patch is damaged.
TEST(PatchImage, FrameChecks) {
    // Collects reports, so the case can require exactly one text from PatchFromImage and none from
    // the other parsers.
    MessageRecorder messages;
    const PatchImage good = NamedImage("Frame");
    struct Case {
        const char* what;
        std::vector<int> offsets;
        uint8_t value;
        bool valid;
        // Indices of the messages whose stored checksum disagrees with their address and data.
        std::vector<int> wrongChecksums; // messages 0..2
    };
    // Offsets 100, 300 and 582 lie in the data of messages 1, 2 and 3 (9..172, 184..427,
    // 439..582), which is why each marks one checksum; changing address bytes marks all three
    // because the address counts in the sum.
    const Case cases[] = {
        {"unchanged", {}, 0, true, {}},
        {"all checksums wrong", {173, 428, 583}, 0x55, true, {0, 1, 2}},
        {"one data byte of message 2", {300}, 0x33, true, {1}},
        {"a control-assign byte of message 1", {100}, 0x0E, true, {0}},
        {"message 3's last data byte", {582}, 0x7F, true, {2}},
        {"device ID 7F", {2, 177, 432}, 0x7F, true, {}},
        {"command 11", {5, 180, 435}, 0x11, true, {}},
        {"addresses elsewhere", {6, 7, 181, 436}, 0x7E, true, {0, 1, 2}},
        {"message 1 start byte", {0}, 0xF1, false, {}},
        {"message 1 manufacturer", {1}, 0x42, false, {}},
        {"message 1 end byte", {174}, 0x7F, false, {}},
        {"message 2 start byte", {175}, 0x00, false, {}},
        {"message 2 model byte 1", {178}, 0x01, false, {}},
        {"message 2 end byte", {429}, 0xF0, false, {}},
        {"message 3 model byte 2", {434}, 0x24, false, {}},
        {"message 3 end byte", {584}, 0x00, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchImage image = good;
        for (int offset : c.offsets) image[static_cast<size_t>(offset)] = c.value;
        // Kept to prove that parsing, even with a bad frame, never changes the image it was given.
        const PatchImage before = image;

        messages.Clear();
        const PatchRead read = PatchFromImage(image);
        EXPECT_EQ(read.fault, c.valid ? PatchFault::None : PatchFault::BadFrame);
        // A wrong frame names its byte.
        const std::string named =
            c.valid ? ""
                    : Format("%s\n\nEach message starts F0 41 dev 00 23 and ends F7; these bytes do not fit "
                             "that: offset %d (%02XH).",
                             kFormattingError, c.offsets[0], c.value);
        // Only the first changed offset is named, so cases with several offsets still expect one
        // message.
        EXPECT_EQ(messages.Messages(),
                  c.valid ? std::vector<std::string>{} : std::vector<std::string>{named});
        EXPECT_EQ(image, before);
        if (read) {
            // The patch data is message 2's 244 data bytes, offsets 184..427.
            EXPECT_TRUE(std::equal(image.begin() + 184, image.begin() + 428, read->begin()))
                << "patch data from message 2";
            EXPECT_EQ(read.wrongChecksums, c.wrongChecksums);
        }

        messages.Clear();
        PatchData quiet{};
        // ParseImageData with no repair must accept the same images as PatchFromImage and fill the
        // same data, without reporting.
        EXPECT_EQ(ParseImageData(image, ChecksumRepair::None, quiet), c.valid);
        if (read) {
            EXPECT_EQ(quiet, *read);
        }

        VF1Patch patch;
        EXPECT_EQ(patch.SetImage(image), c.valid);
        EXPECT_EQ(patch.WrongChecksums(), c.wrongChecksums);
        // Names are always 13 characters, padded with spaces; a refused image reads as the cleared
        // patch.
        EXPECT_EQ(patch.GetName(), c.valid ? "Frame        " : "empty        ");
        EXPECT_STREQ(patch.GetAlgorithmName(), c.valid ? "Gtr Multi 1" : "");
        EXPECT_EQ(patch.Image(), before) << "a cleared patch keeps its bytes";
        EXPECT_TRUE(messages.Messages().empty()) << "only PatchFromImage reports";
    }
}

// Flipping bit 6 of each checksum leaves every frame byte intact, so parsing still succeeds while
// all three sums are wrong.
TEST(PatchImage, FixChecksumRepairsOnlyMessageOne) {
    const PatchImage good = NamedImage("Sums");
    for (const auto& [start, length] : kMessages) EXPECT_TRUE(ChecksumRight(good.data(), start, length));
    PatchImage wrong = good;
    for (const int at : {173, 428, 583}) wrong[static_cast<size_t>(at)] ^= 0x40;

    PatchImage image = wrong;
    PatchData data{};
    ASSERT_TRUE(ParseImageData(image, ChecksumRepair::None, data));
    EXPECT_EQ(image, wrong);
    // The MessageOne repair recomputes offset 173 in place and leaves the checksums of messages 2
    // and 3 as they were.
    ASSERT_TRUE(ParseImageData(image, ChecksumRepair::MessageOne, data));
    EXPECT_EQ(image[173], good[173]);
    EXPECT_EQ(image[428], wrong[428]);
    EXPECT_EQ(image[583], wrong[583]);

    VF1Patch patch;
    ASSERT_TRUE(patch.SetImage(wrong, ChecksumRepair::MessageOne));
    EXPECT_EQ(patch.Image()[173], good[173]);
    EXPECT_EQ(patch.Image()[428], wrong[428]);
    // Without a repair argument SetImage stores the image exactly as given.
    ASSERT_TRUE(patch.SetImage(wrong));
    EXPECT_EQ(patch.Image(), wrong);
}

// A patch of another device ID loads as it is; what the program builds next carries the device ID
// it is given and ends with F7.
TEST_F(PatchFileTest, ForeignDeviceIdsLoadAndOursGoOut) {
    MessageRecorder messages;

    PatchImage foreign = NamedImage("Foreign");
    // Device ID 7F in all three messages must not stop the load.
    for (const int at : {2, 177, 432}) foreign[static_cast<size_t>(at)] = 0x7F;
    // Breaking message 1's end byte is refused, so the successful load after it rests on the
    // device ID alone.
    foreign[174] = 0x00;
    EXPECT_FALSE(PatchFromImage(foreign));
    foreign[174] = kSysExEnd;
    ASSERT_TRUE(PatchFromImage(foreign));

    std::vector<uint8_t> file(foreign.begin(), foreign.end());
    // The closing message: address 60 00 00 and data 00 00 sum to 0x60, so its checksum is 0x20;
    // its last byte is 7F instead of F7.
    const uint8_t closing[] = {0xF0, 0x41, 0x7F, 0x00, 0x23, 0x12, 0x60, 0x00, 0x00, 0x00, 0x00, 0x20, 0x7F};
    file.insert(file.end(), std::begin(closing), std::end(closing));
    WriteFile(dir / "bad-end.syx", file);
    EXPECT_EQ(LoadPatchFile((dir / "bad-end.syx").string()).fault, PatchFault::BadClosing);
    file.back() = kSysExEnd;
    WriteFile(dir / "foreign.syx", file);
    EXPECT_TRUE(LoadPatchFile((dir / "foreign.syx").string()));

    // Address 70 00 00 sums to 0x70, so the end-of-bulk checksum is 0x10.
    EXPECT_EQ(EndOfBulkMessage(0x10), (std::array<uint8_t, 13>{0xF0, 0x41, 0x10, 0x00, 0x23, 0x12, 0x70, 0x00,
                                                               0x00, 0x00, 0x00, 0x10, 0xF7}));
    VF1Algorithm algorithm(0);
    const PatchImage built = ImageOf(algorithm, 0x10);
    for (const auto& [start, length] : kMessages) {
        EXPECT_EQ(built[static_cast<size_t>(start + 2)], 0x10);
        // Device ID at start+2 and the end byte just after the checksum at start+9+length.
        EXPECT_EQ(built[static_cast<size_t>(start + 10 + length)], kSysExEnd);
    }
}

// A saved file is the 585-byte image followed by the 13-byte closing message, 598 bytes in all.
TEST_F(PatchFileTest, SaveWritesTheImageAndTheClosingMessage) {
    MessageRecorder messages;
    constexpr int kDeviceId = 0x05;

    VF1Algorithm algorithm(2);
    algorithm.SetName("Bass line");
    algorithm.GetBlock(3)->GetParam(2)->SetValue(20); // Distortion "Drive"
    const fs::path path = dir / "bass.syx";
    ASSERT_TRUE(SavePatchFile(algorithm.GetPatchData(), kDeviceId, path.string()));
    const std::vector<uint8_t> saved = ReadFile(path);
    ASSERT_EQ(saved.size(), 598u);

    const PatchImage image = ImageOf(algorithm, kDeviceId);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), saved.begin()));
    EXPECT_EQ(
        std::vector<uint8_t>(saved.begin() + 585, saved.end()),
        (std::vector<uint8_t>{0xF0, 0x41, 0x05, 0x00, 0x23, 0x12, 0x60, 0x00, 0x00, 0x00, 0x00, 0x20, 0xF7}));
    for (const auto& [start, length] : kMessages) EXPECT_TRUE(ChecksumRight(saved.data(), start, length));
    // Message 1 goes to 10 00 00 and message 3 to 10 01 74, the edit buffer's addresses.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 6, saved.begin() + 9),
              (std::vector<uint8_t>{0x10, 0x00, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 436, saved.begin() + 439),
              (std::vector<uint8_t>{0x10, 0x01, 0x74}));

    // Load it into the editor's list and save that: the same 598 bytes.
    const PatchRead read = LoadPatchFile(path.string());
    ASSERT_TRUE(read);
    VF1AlgorithmList list;
    ASSERT_TRUE(list.LoadFromPatchData(*read));
    EXPECT_EQ(list.GetCurrent()->GetName(), "Bass line");
    const fs::path again = dir / "again.syx";
    ASSERT_TRUE(SavePatchFile(list.GetCurrent()->GetPatchData(), kDeviceId, again.string()));
    // Loading and saving again through the list must reproduce the file byte for byte.
    EXPECT_EQ(ReadFile(again), saved);

    // Saving over an existing file replaces it.
    ASSERT_TRUE(SavePatchFile(list.GetAt(0)->GetPatchData(), kDeviceId, again.string()));
    EXPECT_EQ(ReadFile(again).size(), 598u);
    EXPECT_NE(ReadFile(again), saved);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(PatchFileTest, LoadChecks) {
    MessageRecorder messages;
    VF1Algorithm algorithm(21);
    algorithm.SetName("Echo");
    const fs::path written = dir / "echo.syx";
    ASSERT_TRUE(SavePatchFile(algorithm.GetPatchData(), 0, written.string()));
    const std::vector<uint8_t> good = ReadFile(written);
    std::array<uint8_t, kPatchDataSize> data{};
    // The patch data every load that succeeds must return, whatever its closing message.
    algorithm.WritePatchData(data.data());

    struct Case {
        const char* what;
        size_t size;
        std::vector<std::pair<int, uint8_t>> changes;
        std::string message; // empty: loads without a word
        PatchFault fault;
    };
    using enum PatchFault;
    const fs::path path = dir / "case.syx";
    const std::string formatting = std::string(kFormattingError) + "\n\n";
    // The closing message spans offsets 585..597: F0 41, device ID at 587, 00 23, command at 590,
    // address 591..593, data 594..595, checksum 596, F7 at 597.
    const std::string closing =
        formatting +
        "The closing message starts F0 41 dev 00 23, carries 00 00 and ends F7; these bytes do not "
        "fit that: ";
    // Its address, command and device ID are not examined, and a checksum that doesn't agree with
    // them is named without refusing: the closing message carries no patch data.
    const std::string closingChecksum =
        "\"" + path.string() +
        "\": the checksum of the closing message is wrong.  It carries no patch "
        "data, so the patch is read all the same.";
    // Changing the address to 70 00 00 alone breaks the checksum (report, still loaded); changing
    // it with checksum 0x10 keeps the sum right and loads silently.
    const Case cases[] = {
        {"as written", 598, {}, "", None},
        {"closing address 70 00 00 with its checksum", 598, {{591, 0x70}, {596, 0x10}}, "", None},
        {"closing device and command differ", 598, {{587, 0x7F}, {590, 0x11}}, "", None},
        {"closing address 70 00 00", 598, {{591, 0x70}}, closingChecksum, None},
        {"closing checksum differs", 598, {{596, 0x33}}, closingChecksum, None},
        {"closing data 00 01", 598, {{595, 0x01}}, closing + "offset 595 (01H).", BadClosing},
        {"closing data 01 00", 598, {{594, 0x01}}, closing + "offset 594 (01H).", BadClosing},
        {"closing end byte", 598, {{597, 0x00}}, closing + "offset 597 (00H).", BadClosing},
        {"closing start byte", 598, {{585, 0xF7}}, closing + "offset 585 (F7H).", BadClosing},
        {"closing model byte", 598, {{589, 0x24}}, closing + "offset 589 (24H).", BadClosing},
        {"image end byte",
         598,
         {{429, 0x00}},
         formatting +
             "Each message starts F0 41 dev 00 23 and ends F7; these bytes do not fit that: offset 429 "
             "(00H).",
         BadFrame},
        {"one byte short", 597, {}, kSizeError, Unreadable},
        {"one byte long", 599, {}, kSizeError, Unreadable},
        {"a bank's worth", kBankFileSize, {}, kSizeError, Unreadable},
        {"empty", 0, {}, kSizeError, Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // resize cuts the file or pads it with zeros, so the size cases need no changes.
        bytes.resize(c.size, 0x00);
        for (const auto& [at, value] : c.changes) bytes[static_cast<size_t>(at)] = value;
        WriteFile(path, bytes);

        messages.Clear();
        const PatchRead read = LoadPatchFile(path.string());
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(messages.Messages(),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (read) {
            EXPECT_EQ(*read, data);
        }
    }

    messages.Clear();
    // A file that cannot be opened is reported once and counts as unreadable.
    EXPECT_EQ(LoadPatchFile((dir / "missing.syx").string()).fault, PatchFault::Unreadable);
    EXPECT_EQ(messages.Messages().size(), 1u);
}

// A save that cannot be completed says so and returns false, and a file already at the path
// keeps its old contents.
TEST_F(PatchFileTest, FailedSaveReportsAndKeepsTheOldFile) {
    MessageRecorder messages;
    VF1Algorithm algorithm(29);
    const PatchData data = algorithm.GetPatchData();
    const std::vector<uint8_t> old = {'o', 'l', 'd'};

    // No such directory.
    EXPECT_FALSE(SavePatchFile(data, 0, (dir / "missing" / "p.syx").string()));
    EXPECT_EQ(messages.Messages().size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // The path names a directory.
    messages.Clear();
    fs::create_directory(dir / "folder.syx");
    EXPECT_FALSE(SavePatchFile(data, 0, (dir / "folder.syx").string()));
    EXPECT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir / "folder.syx"));

    // The disk fills up part way (a file size limit works the same for every user).
    messages.Clear();
    const fs::path path = dir / "full.syx";
    WriteFile(path, old);
    // A 100-byte file size limit makes the 598-byte write fail part way.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = 100;
    // With SIGXFSZ ignored the oversized write returns an error instead of the signal ending the
    // test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool ok = SavePatchFile(data, 0, path.string());
    // Restored before any check, so a failing expectation cannot leave later tests limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages.Messages().size(), 1u);
    // The old three bytes stay, so the save must not have written into the file at the path
    // directly.
    EXPECT_EQ(ReadFile(path), old);

    // Nothing is left behind beside the files.
    std::vector<std::string> names;
    // Only the directory and the untouched old file remain; any other name would be a file left
    // from a failed save.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.syx", "full.syx"}));
}

TEST(VF1Patch, ClearedAndDecoded) {
    VF1Patch patch;
    EXPECT_FALSE(patch.IsValid());
    EXPECT_EQ(patch.GetName(), "empty        ");
    EXPECT_EQ(patch.GetName().size(), 13u);
    EXPECT_STREQ(patch.GetAlgorithmName(), "");

    // The name keeps all 13 characters, the algorithm name comes from message 1.
    struct Case {
        int algorithm; // as stored in message 1
        const char* algorithmName;
    };
    // Algorithm numbers 37 and 0xFFFF have no name but still load.
    const Case cases[] = {{0, "Gtr Multi 1"}, {19, "Delay"}, {36, "Spkr Model"}, {37, ""}, {0xFFFF, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        PatchImage image = NamedImage("Hi");
        const auto nibbles = NibbleEncode16(c.algorithm);
        // The algorithm number is the first four data bytes of message 1, offsets 9..12.
        std::copy(nibbles.begin(), nibbles.end(), image.begin() + 9);
        ASSERT_TRUE(patch.SetImage(image)) << "the librarian keeps any algorithm number";
        EXPECT_EQ(patch.GetName(), "Hi           ");
        EXPECT_STREQ(patch.GetAlgorithmName(), c.algorithmName);
    }

    // Clear leaves the image alone; Revalidate decides again from the image.
    const PatchImage image = patch.Image();
    // Clear drops the decoded state only; the bytes stay for Revalidate to decide from again.
    patch.Clear();
    EXPECT_FALSE(patch.IsValid());
    EXPECT_EQ(patch.GetName(), "empty        ");
    EXPECT_EQ(patch.Image(), image);
    patch.Revalidate();
    EXPECT_TRUE(patch.IsValid());
    EXPECT_EQ(patch.GetName(), "Hi           ");
    // Offset 429 is message 2's end byte, so Revalidate must now refuse the image.
    patch.GetImage()[429] = 0x00;
    patch.Revalidate();
    EXPECT_FALSE(patch.IsValid());
    EXPECT_EQ(patch.GetName(), "empty        ");

    VF1Patch copy;
    patch.GetImage()[429] = kSysExEnd;
    patch.Revalidate();
    // The copy must carry both validity and image.
    copy.CopyFrom(patch);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetName(), patch.GetName());
    EXPECT_EQ(copy.Image(), patch.Image());
}

TEST(VF1Patch, SetPatchNumberRewritesAddressesAndChecksums) {
    PatchImage image = NamedImage("Slots", 11);
    // Device ID 0x11 must survive renumbering, since only addresses and checksums are rewritten.
    for (const int at : {2, 177, 432}) image[static_cast<size_t>(at)] = 0x11; // another device ID
    VF1Patch patch;
    ASSERT_TRUE(patch.SetImage(image));

    for (const int number : {0, 1, 32, 100, 101, 150, 201}) {
        SCOPED_TRACE(number);
        patch.SetPatchNumber(number);
        const PatchImage& renumbered = patch.Image();
        const PatchAddressBytes a = PatchAddress(number);
        EXPECT_EQ((PatchAddressBytes{renumbered[6], renumbered[7], renumbered[8]}), a);
        EXPECT_EQ((PatchAddressBytes{renumbered[181], renumbered[182], renumbered[183]}), a);
        // Message 3's address is the patch address with the middle byte one higher and 74 last, as
        // 10 01 74 is for the edit buffer.
        EXPECT_EQ((PatchAddressBytes{renumbered[436], renumbered[437], renumbered[438]}),
                  (PatchAddressBytes{a[0], static_cast<uint8_t>(a[1] + 1), 0x74}));
        for (const auto& [start, length] : kMessages)
            EXPECT_TRUE(ChecksumRight(renumbered.data(), start, length));
        // Everything but addresses and checksums stays.
        for (size_t i = 0; i < renumbered.size(); ++i) {
            // Address bytes of the three messages and their checksums at 173, 428 and 583.
            const bool rewritten = (i >= 6 && i <= 8) || (i >= 181 && i <= 183) || (i >= 436 && i <= 438) ||
                                   i == 173 || i == 428 || i == 583;
            if (!rewritten) {
                EXPECT_EQ(renumbered[i], image[i]) << "byte " << i;
            }
        }
        EXPECT_TRUE(patch.IsValid());
        EXPECT_EQ(patch.GetName(), "Slots        ");
        // Renumbering leaves the data alone, so the name and the algorithm of preset 11 remain.
        EXPECT_STREQ(patch.GetAlgorithmName(), "Reverb 1");
    }
}
