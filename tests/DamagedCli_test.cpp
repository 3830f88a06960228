// quellin-cli given patches whose bytes changed after they were written: one data byte of a patch
// file, or of one slot of a bank file, under the checksum it had. Every command that reads such a
// patch names it and stops, writing nothing; --accept-damaged carries on, and what is written then
// carries checksums of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/PatchLayout.h"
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
    EXPECT_EQ(refused.err, named + kCantSaveBank + "\nEmpty slots: A57.\n");
    EXPECT_FALSE(Exists("out.syx"));

    const CliRun filled = Cli({"bank", "repair", "badbank.syx", "-o", "out.syx", "--fill", "p.syx"});
    EXPECT_EQ(filled.status, 0);
    EXPECT_EQ(filled.err, named + "Filled 1 empty slot with \"p.syx\": A57.\n");
    ASSERT_EQ(Cli({"bank", "extract", "out.syx", "A57", "-o", "a57.syx"}).status, 0);
    EXPECT_EQ(Read("a57.syx"), Read("p.syx"));
    EXPECT_EQ(Cli({"bank", "list", "out.syx"}).err, "");
}

} // namespace
