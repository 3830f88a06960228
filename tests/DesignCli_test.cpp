// quellin-cli mutate, morph and breed as a user runs them (tests/CliFixture.h): the files they write
// are what the sound-design functions make of the files they read, blocks named as show --json names
// them, a seed that makes the result again, and the refusals with their messages and exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/Breed.h"
#include "design/Morph.h"
#include "design/Mutate.h"
#include "midi/SysExMessages.h"
#include "tests/CliFixture.h"
#include "tests/DesignFixture.h"

namespace {

Bytes FileOf(const PatchData& data, int deviceId = 0) {
    const auto file = PatchFileMessages(data, deviceId);
    return Bytes(file.begin(), file.end());
}

class DesignCliTest : public CliTest {
  protected:
    // A varied patch of the algorithm written as a patch file; its data.
    PatchData Patch(const std::string& file, int algorithm, uint32_t seed) const {
        const PatchData data = VariedPatch(algorithm, seed);
        Write(file, FileOf(data));
        return data;
    }
};

} // namespace

// --block and --lock name a block by its number, its name or its id (letters in either case); the
// file written is the function's result for that block; a seed the tool drew is printed and makes
// the same file again.
TEST_F(DesignCliTest, MutateWritesTheMutationOfTheBlockNamed) {
    const PatchData data = Patch("in.syx", 0, 5); // "Gtr Multi 1": block 5 is "Mod" (1A0001)
    const PatchData expected = Mutate(data, {60, 5, {{2}, false, false}, 9}).data;
    for (const char* k : {"5", "Mod", "mod", "1A0001", "1a0001"}) {
        SCOPED_TRACE(k);
        const CliRun run = Cli({"mutate", "in.syx", "--amount", "60", "--block", k, "--lock", "Preamp Sim",
                                "--seed", "9", "-o", "out.syx"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Read("out.syx"), FileOf(expected));
    }

    // Unlocked: the Master and the switches may change; the device ID after the command.
    MutateOptions unlocked{100, -1, {{}, true, true}, 3};
    ASSERT_EQ(Cli({"mutate", "in.syx", "--amount", "100", "--unlock", "master", "--unlock", "fx-on-off",
                   "--seed", "3", "--device-id", "17", "-o", "out.syx"})
                  .status,
              0);
    EXPECT_EQ(Read("out.syx"), FileOf(Mutate(data, unlocked).data, 17));

    const CliRun drawn = Cli({"mutate", "in.syx", "--amount", "40", "-o", "drawn.syx"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    ASSERT_EQ(drawn.out.rfind("seed ", 0), 0u) << drawn.out;
    const std::string seed = drawn.out.substr(5, drawn.out.find('\n') - 5);
    ASSERT_EQ(Cli({"mutate", "in.syx", "--amount", "40", "--seed", seed, "-o", "again.syx"}).status, 0);
    EXPECT_EQ(Read("again.syx"), Read("drawn.syx"));
}

// morph writes A at 0 byte for byte, B's values with A's name at 1, the function's result between;
// bank slots stand for patches. breed writes the function's child of its parents.
TEST_F(DesignCliTest, MorphAndBreedWriteWhatTheFunctionsMake) {
    const PatchData a = Patch("a.syx", 2, 1);
    const PatchData b = Patch("b.syx", 2, 2);
    const PatchData c = Patch("c.syx", 2, 3);
    for (const double at : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(at);
        const CliRun run = Cli({"morph", "a.syx", "b.syx", "--at", std::to_string(at), "-o", "m.syx"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Read("m.syx"), FileOf(Morph(a, b, at).data));
    }
    EXPECT_EQ(Read("m.syx").size(), Read("b.syx").size());
    ASSERT_EQ(Cli({"morph", "a.syx", "a.syx", "--at", "0", "-o", "m0.syx"}).status, 0);
    EXPECT_EQ(Read("m0.syx"), Read("a.syx"));

    Write("bank.syx", MakeBankFile([](int slot) { return FreshPatch{slot % 37, "Slot"}; }));
    const PatchData a21 = OpenPatch(VariedPatch(21, 9))->GetPatchData();
    Write("echo.syx", FileOf(a21));
    // Slot A22 of that bank holds a fresh patch of algorithm 21.
    VF1Algorithm fresh(21);
    fresh.SetName("Slot");
    ASSERT_EQ(Cli({"morph", "echo.syx", "bank.syx", "--slot-b", "A22", "--at", "0.75", "-o", "s.syx"}).status,
              0);
    EXPECT_EQ(Read("s.syx"), FileOf(Morph(a21, fresh.GetPatchData(), 0.75).data));

    const std::vector<PatchData> parents = {a, b, c};
    BreedOptions o;
    o.amount = 20;
    o.seed = 4;
    o.locks.blocks = {1};
    const CliRun bred = Cli({"breed", "a.syx", "b.syx", "c.syx", "--amount", "20", "--lock", "Octave",
                             "--seed", "4", "-o", "child.syx"});
    ASSERT_EQ(bred.status, 0) << bred.err;
    EXPECT_EQ(Read("child.syx"), FileOf(Breed(parents, o).data));
    // The default amount.
    o = {};
    o.amount = 10;
    o.seed = 8;
    ASSERT_EQ(Cli({"breed", "a.syx", "b.syx", "--seed", "8", "-o", "child.syx"}).status, 0);
    EXPECT_EQ(Read("child.syx"), FileOf(Breed(std::vector<PatchData>{a, b}, o).data));
}

// Every refusal: its message, its exit status, and no file written.
TEST_F(DesignCliTest, RefusesWithoutWriting) {
    Patch("g.syx", 0, 1);
    Patch("g2.syx", 0, 2);
    Patch("eq.syx", 32, 1); // "Rev + Rev": blocks 0 and 1 are both "EQ"
    Patch("other.syx", 5, 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"mutate", "g.syx", "--amount", "10", "--block", "Flanger"},
         2,
         "no block \"Flanger\" in this Gtr Multi 1 patch; its blocks are 0 Comp/Lim, 1 Wah/Auto-Wah, 2 "
         "Preamp Sim"},
        {{"mutate", "g.syx", "--amount", "10", "--lock", "10"}, 2, "no block \"10\""},
        {{"mutate", "eq.syx", "--amount", "10", "--block", "EQ"},
         2,
         "\"EQ\" names blocks 0 and 1 of this patch: give the block's number"},
        {{"mutate", "g.syx", "--amount", "10", "--block", "Master"},
         2,
         "the Master block is locked: give --unlock master to mutate it"},
        {{"mutate", "g.syx", "--amount", "10", "--block", "3", "--lock", "EQ"},
         2,
         "block 3 (EQ) is both the one to mutate and locked"},
        {{"mutate", "g.syx", "--amount", "0"}, 2, "--amount: 0 is not a whole number from 1 to 100"},
        {{"mutate", "g.syx", "--amount", "10%"}, 2, "--amount: 10% is not a whole number from 1 to 100"},
        {{"mutate", "g.syx"}, 2, "--amount is required"},
        {{"mutate", "g.syx", "--amount", "10", "--unlock", "everything"}, 2, "--unlock: everything not in"},
        {{"mutate", "g.syx", "--amount", "10", "--seed", "2147483648"},
         2,
         "--seed: 2147483648 is not a whole number from 0 to 2147483647"},
        {{"mutate", "missing.syx", "--amount", "10"}, 1, "missing.syx"},
        {{"morph", "g.syx", "g2.syx", "--at", "1.5"}, 2, "--at: 1.5 is not a number from 0 to 1"},
        {{"morph", "g.syx", "g2.syx", "--at", "half"}, 2, "--at: half is not a number from 0 to 1"},
        {{"morph", "g.syx", "g2.syx"}, 2, "--at is required"},
        {{"morph", "g.syx", "other.syx", "--at", "0.5"},
         1,
         "The patches are of different algorithms: Gtr Multi 1 (\"g.syx\") and Rotary Multi (\"other.syx\"). "
         " A "
         "morph goes between two patches of one algorithm."},
        {{"breed", "g.syx", "g2.syx", "other.syx"},
         1,
         "The patches are of different algorithms: Gtr Multi 1 (\"g.syx\") and Rotary Multi (\"other.syx\"). "
         " "
         "Parents are patches of one algorithm."},
        {{"breed", "g.syx", "--amount", "101"}, 2, "--amount: 101 is not a whole number from 0 to 100"},
        {{"breed"}, 2, "parents is required"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.syx"});
        std::string line;
        for (const std::string& arg : args) line += " " + arg;
        SCOPED_TRACE(line);
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(Exists("out.syx"));
    }
}
