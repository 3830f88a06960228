// quellin-cli given patches whose bytes changed after they were written: one data byte of a patch
// file, or of one slot of a bank file, under the checksum it had. Every command that reads such a
// patch names it and stops, writing nothing; --accept-damaged carries on, and what is written then
// carries checksums of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/PatchSources.h"
#include "midi/PatchFile.h"
#include "model/PatchLayout.h"
#include "model/Report.h"
#include "tests/CliFixture.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kRefused = "Damaged patches are refused; --accept-damaged takes them all the same.";
// One data byte of message 2, in the control-assign area of the patch data.
constexpr int kChangedByte = kPatchImageSize - kPatchReplySize + 9 + 100;
constexpr int kSlotA57 = 56;

class DamagedFiles : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        New(21, "p.syx", {"--name", "Echo"});
        Bytes patch = Read("p.syx");
        patch[kChangedByte] ^= 0x01;
        Write("bad.syx", patch);
        Write("bank.syx", MakeBankFile());
        Bytes bank = MakeBankFile();
        bank[static_cast<size_t>(kPatchImageSize * kSlotA57 + kChangedByte)] ^= 0x01;
        Write("badbank.syx", bank);
    }
};

TEST_F(DamagedFiles, EveryReadingCommandNamesTheDamageAndStops) {
    const std::string file = "\"bad.syx\" is damaged: the checksum of message 2 is wrong.\n";
    const std::string slot = "Slot A57 of \"badbank.syx\" is damaged: the checksum of message 2 is wrong.\n";
    struct Case {
        std::vector<std::string> args;
        std::string named;
        int accepted; // the exit status with --accept-damaged
        bool writes;  // out.syx, a patch file or (ending in "bank") a bank file
        bool bank = false;
    };
    const Case cases[] = {
        {{"show", "bad.syx"}, file, 0, false},
        {{"show", "badbank.syx", "--slot", "A57"}, slot, 0, false},
        {{"set", "bad.syx", "-o", "out.syx", "name=x"}, file, 0, true},
        {{"set", "badbank.syx", "--slot", "A57", "-o", "out.syx", "name=x"}, slot, 0, true},
        {{"diff", "bad.syx", "bad.syx"}, file, 0, false},
        {{"bank", "list", "badbank.syx"}, slot, 0, false},
        {{"bank", "extract", "badbank.syx", "A57", "-o", "out.syx"}, slot, 0, true},
        {{"bank", "put", "badbank.syx", "A1", "p.syx", "-o", "out.syx"}, slot, 0, true, true},
        {{"bank", "put", "bank.syx", "A1", "bad.syx", "-o", "out.syx"}, file, 0, true, true},
        {{"bank", "repair", "bank.syx", "-o", "out.syx", "--fill", "bad.syx"}, file, 0, true, true},
        {{"mutate", "bad.syx", "--amount", "10", "--seed", "1", "-o", "out.syx"}, file, 0, true},
        {{"morph", "bad.syx", "p.syx", "--at", "0.5", "-o", "out.syx"}, file, 0, true},
        {{"breed", "p.syx", "bad.syx", "--seed", "1", "-o", "out.syx"}, file, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun refused = Cli(c.args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.named + kRefused + "\n"), std::string::npos) << refused.err;
        EXPECT_FALSE(Exists("out.syx"));

        std::vector<std::string> accepting = c.args;
        accepting.push_back("--accept-damaged");
        const CliRun accepted = Cli(accepting);
        EXPECT_EQ(accepted.status, c.accepted) << accepted.err;
        EXPECT_NE(accepted.err.find(c.named), std::string::npos) << accepted.err;
        EXPECT_EQ(accepted.err.find(kRefused), std::string::npos) << accepted.err;
        ASSERT_EQ(Exists("out.syx"), c.writes);
        if (!c.writes) continue;
        // What was written carries checksums that agree with its bytes: it reads as clean.
        const CliRun reread = c.bank ? Cli({"bank", "list", "out.syx"}) : Cli({"show", "out.syx"});
        EXPECT_EQ(reread.status, 0) << reread.err;
        EXPECT_EQ(reread.err, "");
        fs::remove(dir / "out.syx");
    }
    // Before the command, the option does the same.
    EXPECT_EQ(Cli({"--accept-damaged", "show", "bad.syx"}).status, 0);
}

// bank list is the diagnosis: it lists every slot, the damaged one marked, and its status says the
// bank is damaged; show --json says which messages failed.
TEST_F(DamagedFiles, ListAndShowSayWhichMessagesFailed) {
    const CliRun text = Cli({"bank", "list", "badbank.syx"});
    EXPECT_EQ(text.status, 1);
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), size_t(kPatchCount));
    EXPECT_EQ(lines[kSlotA57], "A57   Patch 56       Reverb 1  damaged: checksum (message 2)");
    EXPECT_EQ(lines[kSlotA57 + 1].find("damaged"), std::string::npos);

    const CliRun json = Cli({"bank", "list", "badbank.syx", "--json", "--accept-damaged"});
    EXPECT_EQ(json.status, 0);
    const ordered_json rows = ordered_json::parse(json.out);
    EXPECT_EQ(rows[kSlotA57]["damaged"], "checksum");
    EXPECT_EQ(rows[kSlotA57]["messages"], ordered_json::array({2}));
    EXPECT_EQ(rows[kSlotA57]["valid"], true);
    EXPECT_FALSE(rows[kSlotA57 + 1].contains("damaged"));

    const CliRun show = Cli({"show", "bad.syx", "--json", "--accept-damaged"});
    EXPECT_EQ(show.status, 0);
    const ordered_json patch = ordered_json::parse(show.out);
    EXPECT_EQ(patch["damaged"], "checksum");
    EXPECT_EQ(patch["messages"], ordered_json::array({2}));
    EXPECT_FALSE(Show("p.syx").contains("damaged"));
}

// bank repair treats a slot whose checksum is wrong as one it had to skip: it is named, and then
// filled, or left empty so that the bank is not written.
TEST_F(DamagedFiles, RepairEmptiesOrFillsADamagedSlot) {
    const std::string named = "Slot A57 of \"badbank.syx\" is damaged: the checksum of message 2 is wrong.\n";
    const CliRun refused = Cli({"bank", "repair", "badbank.syx", "-o", "out.syx"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, named + kCantSaveBank +
                               "\nEmpty slots: A57.\n--fill PATCH.syx fills every empty slot with that patch.\n");
    EXPECT_FALSE(Exists("out.syx"));

    const CliRun filled = Cli({"bank", "repair", "badbank.syx", "-o", "out.syx", "--fill", "p.syx"});
    EXPECT_EQ(filled.status, 0);
    EXPECT_EQ(filled.err, named + "Filled 1 empty slot with \"p.syx\": A57.\n");
    ASSERT_EQ(Cli({"bank", "extract", "out.syx", "A57", "-o", "a57.syx"}).status, 0);
    EXPECT_EQ(Read("a57.syx"), Read("p.syx"));
    EXPECT_EQ(Cli({"bank", "list", "out.syx"}).err, "");
}

// Damage in a patch file's frames or closing message, and a bank one byte short, are named the
// same way by show and set, by the window's reader and by the archive's import: what refuses
// refuses everywhere with the bytes named; what is taken (the closing message's checksum, the
// bank's end message: they carry no patch) is taken everywhere with a line that names it.
TEST_F(DamagedFiles, FramesAndClosingMessagesAreNamedAlikeByEveryReader) {
    const std::string closingChecksum = "the checksum of the closing message is wrong";
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
        bool refused;
        std::string named; // in what show, set and the window say, and in the import's line
    };
    const Case cases[] = {
        {"message 1's maker", 1, 0x42, true, "offset 1 (42H)"},
        {"message 1's model", 4, 0x24, true, "offset 4 (24H)"},
        {"message 1's end byte", 174, 0x00, true, "offset 174 (00H)"},
        {"a status byte inside message 3", 500, 0x90, true, "offset 500 (90H)"},
        {"the closing message's data", 595, 0x01, true, "offset 595 (01H)"},
        {"the closing message's address", 592, 0x01, false, closingChecksum},
        {"the closing message's checksum", 596, 0x21, false, closingChecksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Read("p.syx");
        file[static_cast<size_t>(c.offset)] = c.value;
        Write("c.syx", file);

        const CliRun show = Cli({"show", "c.syx"});
        EXPECT_EQ(show.status, c.refused ? 1 : 0) << show.err;
        EXPECT_NE(show.err.find(c.named), std::string::npos) << show.err;
        const CliRun set = Cli({"set", "c.syx", "-o", "out.syx", "name=x"});
        EXPECT_EQ(set.status, c.refused ? 1 : 0) << set.err;
        EXPECT_NE(set.err.find(c.named), std::string::npos) << set.err;
        EXPECT_EQ(Exists("out.syx"), !c.refused);
        fs::remove(dir / "out.syx");

        {
            // The window's reader.
            MessageCapture said;
            EXPECT_EQ(static_cast<bool>(LoadPatchFile((dir / "c.syx").string())), !c.refused);
            ASSERT_EQ(said.Messages().size(), 1u);
            EXPECT_NE(said.Messages()[0].find(c.named), std::string::npos) << said.Messages()[0];
        }

        // The archive: refused files are skipped with the bytes named; a file taken is stored sound
        // with a line.
        const SourceContents found = ReadPatchSource(file);
        if (c.refused) {
            EXPECT_TRUE(found.patches.empty());
            EXPECT_NE(found.reason.find(c.named), std::string::npos) << found.reason;
        } else {
            ASSERT_EQ(found.patches.size(), 1u);
            EXPECT_TRUE(found.patches[0].checksumsRight);
            EXPECT_EQ(found.notes, std::vector<std::string>{c.named});
        }
        const CliRun imported = Cli({"--archive", "a.db", "archive", "import", "c.syx"});
        if (!c.refused) {
            EXPECT_EQ(imported.status, 0) << imported.err;
        }
        EXPECT_NE(imported.err.find(std::string(c.refused ? "skipped " : "damaged ") +
                                    (dir / "c.syx").string() + ": "),
                  std::string::npos)
            << imported.err;
        EXPECT_NE(imported.err.find(c.named), std::string::npos) << imported.err;
    }
}

TEST_F(DamagedFiles, ABankOneByteShortIsNamedByListRepairAndImport) {
    Bytes bank = Read("bank.syx");
    bank.pop_back();
    Write("short.syx", bank);
    const std::string named =
        "The end message of the bank is cut short.  It carries no patch: every patch was "
        "read all the same, and a bank written from these gets a whole one.\n";
    const CliRun list = Cli({"bank", "list", "short.syx"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(Lines(list.out).size(), size_t(kPatchCount));
    EXPECT_EQ(list.err, named);
    const CliRun repair = Cli({"bank", "repair", "short.syx", "-o", "out.syx"});
    EXPECT_EQ(repair.status, 0);
    EXPECT_EQ(repair.err, named);
    EXPECT_EQ(Read("out.syx").size(), size_t(kBankFileSize));
    EXPECT_EQ(Cli({"bank", "list", "out.syx"}).err, "");

    const CliRun imported = Cli({"--archive", "a.db", "archive", "import", "short.syx"});
    EXPECT_EQ(imported.status, 0);
    EXPECT_NE(imported.err.find("damaged " + (dir / "short.syx").string() +
                                ": the end message of the bank is cut short\n"),
              std::string::npos)
        << imported.err;
    EXPECT_NE(imported.out.find("patches found: 202, new: 202"), std::string::npos) << imported.out;
}

} // namespace
