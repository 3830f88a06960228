// Controllers mapped to parameters: the file that keeps the mappings, what the learner makes of a
// moved controller's first messages, how positions and turns become values, and the values a
// mapped controller gives a patch's parameters.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "controllers/ControllerBridge.h"
#include "controllers/ControllerSetup.h"
#include "controllers/ControllerTargets.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a Control Change: status 0xB0 with the zero-based channel in its low nibble, so channel 1
// gives 0xB0 and channel 16 gives 0xBF. Number and value are cast to bytes unmasked, so callers
// must keep them within 0..127.
Bytes Cc(int channel, int number, int value) {
    return {static_cast<uint8_t>(0xB0 | (channel - 1)), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}

// Splits a 14-bit bend into its low seven bits, then its high seven. For example, 9000 gives 40
// and 70 (70 * 128 + 40 = 9000), and 16383 gives 127 and 127.
Bytes Bend(int channel, int value) {
    return {static_cast<uint8_t>(0xE0 | (channel - 1)), static_cast<uint8_t>(value & 0x7F),
            static_cast<uint8_t>(value >> 7)};
}

// Selects the parameter with CC 99 (high seven bits) and then CC 98 (low seven bits), and only
// then appends the data messages. For example, 1000 is sent as 7 and 104.
std::vector<Bytes> Nrpn(int channel, int number, std::vector<Bytes> data) {
    std::vector<Bytes> stream = {Cc(channel, 99, number >> 7), Cc(channel, 98, number & 0x7F)};
    stream.insert(stream.end(), data.begin(), data.end());
    return stream;
}

// A folder of the test's own, removed with everything in it.
struct ScratchFolder {
    // mkdtemp creates the folder and writes its name over the X's in place. On failure the path
    // stays empty, and the test checks that before it uses the folder.
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quellin-controllers-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        // The error_code form keeps the destructor from throwing when removal fails or the path is
        // empty.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Algorithm 20 has one "Delay" block with "FB Lvl" (0..100) and "Lo Cut", a list.
constexpr int kDelayAlgorithm = 20;

} // namespace

TEST(ControllerSetupFile, RoundTripsAndRefusesWhatItCannotRead) {
    ControllerSetup setup;
    setup.controllerIn = "JACK: knobs:out 1";
    setup.passThrough = true;
    setup.Map({{ControllerKind::Absolute, 1, 20}, "Delay: FB Lvl"});
    setup.Map({{ControllerKind::Cc14, 16, 7}, "EQ 2: Level"});
    setup.Map({{ControllerKind::Nrpn, 2, 16383}, "Mod:Mod: Rate"});
    setup.Map({{ControllerKind::Bend, 3, 0}, "Master: Master Level"});
    // Written and read back, the setup must compare equal. It covers all four kinds, channels 1
    // and 16, and the highest NRPN number, 16383.
    const Bytes bytes = ControllerSetupBytes(setup);
    const auto read = ParseControllerSetup(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(read.setup) << read.failure;
    EXPECT_EQ(*read.setup, setup);

    // A line the reader does not understand refuses the file whole, naming the line.
    const struct {
        const char* text;
        const char* failure;
    } refused[] = {
        {"Map=absolute 1 20 Delay: FB Lvl\nMap=knob 1 21 Delay: Lo Cut\n", "line 2: no kind \"knob\""},
        {"Map=absolute 17 20 Delay: FB Lvl\n", "line 1: the channel or number is out of range"},
        {"Map=cc14 1 32 Delay: FB Lvl\n", "line 1: the channel or number is out of range"},
        {"Map=absolute 1 20 FB Lvl\n", "line 1: names no block: parameter"},
        {"PassThrough=yes\n", "line 1: PassThrough is 0 or 1"},
        {"Colour=red\n", "line 1: no setting \"Colour\""},
        {"ControllerIn=a\x1b[2Jb\n", "line 1: holds control characters"},
    };
    // Each text must give no setup and exactly its failure string. In the first case the valid
    // first line does not save the file.
    for (const auto& c : refused) {
        const auto r = ParseControllerSetup(c.text);
        EXPECT_FALSE(r.setup) << c.text;
        EXPECT_EQ(r.failure, c.failure) << c.text;
    }

    // On disk: a missing file is an empty setup; a pipe is refused without waiting on it.
    const ScratchFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/settings.controllers.cfg";
    EXPECT_EQ(ControllerSetupPath(dir.path + "/settings.cfg"), path);
    // Nothing has been written yet, so the file does not exist, and reading still yields a setup,
    // an empty one.
    ASSERT_TRUE(ReadControllerSetup(path).setup);
    EXPECT_TRUE(ReadControllerSetup(path).setup->mappings.empty());
    ASSERT_TRUE(WriteControllerSetup(path, setup));
    ASSERT_TRUE(ReadControllerSetup(path).setup);
    EXPECT_EQ(*ReadControllerSetup(path).setup, setup);
    const std::string fifo = dir.path + "/fifo.cfg";
    // Opening a named pipe for reading blocks until a writer comes, and none does. If the reader
    // opened it, the test would hang rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadControllerSetup(fifo).setup);
}

TEST(ControllerSetupFile, AParameterFollowsOneControllerAndAControllerMovesOneParameter) {
    ControllerSetup setup;
    setup.Map({{ControllerKind::Absolute, 1, 20}, "Delay: FB Lvl"});
    setup.Map({{ControllerKind::Cc14, 1, 7}, "EQ: Level"});
    // CC 39 is the LSB of the cc14 on 7: learning it for another parameter takes the pair over.
    const auto replaced = setup.Map({{ControllerKind::Absolute, 1, 39}, "EQ: Hi EQ"});
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].target, "EQ: Level");
    // The same parameter learned again keeps only the newer controller; names compare loosely.
    setup.Map({{ControllerKind::Relative64, 2, 21}, "delay:fb   lvl"});
    ASSERT_EQ(setup.mappings.size(), 2u);
    EXPECT_EQ(setup.ForTarget("Delay: FB Lvl")->source, (ControllerSource{ControllerKind::Relative64, 2, 21}));
    // The match ignores case. A second Forget finds nothing left and returns false.
    EXPECT_TRUE(setup.Forget("DELAY: FB LVL"));
    EXPECT_FALSE(setup.Forget("Delay: FB Lvl"));
    EXPECT_EQ(SourceText({ControllerKind::Cc14, 1, 7}), "CC 7/39 on channel 1");
    EXPECT_EQ(SourceText({ControllerKind::Absolute, 1, 20}), "CC 20 on channel 1");
}

TEST(ControllerLearner, TellsTheKindFromTheStream) {
    const struct {
        const char* name;
        std::vector<Bytes> stream;
        ControllerSource expected;
        bool settles; // decided only once the window has passed
    } cases[] = {
        {"a knob turned", {Cc(1, 20, 10), Cc(1, 20, 12), Cc(1, 20, 15), Cc(1, 20, 19)}, {ControllerKind::Absolute, 1, 20}, false},
        {"one message", {Cc(5, 74, 64)}, {ControllerKind::Absolute, 5, 74}, true},
        {"64 +/- n", {Cc(1, 16, 65), Cc(1, 16, 65), Cc(1, 16, 66), Cc(1, 16, 65)}, {ControllerKind::Relative64, 1, 16}, false},
        {"64 +/- n backwards", {Cc(1, 16, 63), Cc(1, 16, 63)}, {ControllerKind::Relative64, 1, 16}, true},
        {"two's complement", {Cc(2, 17, 127), Cc(2, 17, 127), Cc(2, 17, 126), Cc(2, 17, 127)}, {ControllerKind::Relative2c, 2, 17}, false},
        {"a knob at the middle", {Cc(1, 20, 63), Cc(1, 20, 64), Cc(1, 20, 65), Cc(1, 20, 66)}, {ControllerKind::Absolute, 1, 20}, false},
        {"14-bit pair", {Cc(1, 7, 100), Cc(1, 39, 3)}, {ControllerKind::Cc14, 1, 7}, false},
        {"NRPN data entry", Nrpn(3, 1000, {Cc(3, 6, 64)}), {ControllerKind::Nrpn, 3, 1000}, false},
        {"NRPN increment", Nrpn(3, 5, {Cc(3, 96, 0)}), {ControllerKind::Nrpn, 3, 5}, false},
        {"pitch bend", {Bend(9, 9000)}, {ControllerKind::Bend, 9, 0}, false},
        // Another knob touched meanwhile, and notes, do not count.
        {"others between", {Cc(1, 20, 1), Cc(1, 21, 5), Bytes{0x90, 60, 100}, Cc(2, 20, 9), Cc(1, 20, 3)}, {ControllerKind::Absolute, 1, 20}, true},
    };
    // Each case feeds its messages 5 ms apart from 1005 ms on. No decision may come before the
    // last message.
    for (const auto& c : cases) {
        ControllerLearner learner;
        std::optional<ControllerSource> learned;
        int64_t ms = 1000;
        for (const Bytes& m : c.stream) {
            EXPECT_FALSE(learned) << c.name << ": decided before its last message";
            learned = learner.Hear(m, ms += 5);
        }
        // Cases that settle must still be undecided once the stream is over; the others decide on
        // their last message.
        EXPECT_EQ(!learned, c.settles) << c.name;
        if (!learned) {
            // A millisecond short of SettleAt nothing is decided; at SettleAt the learner must
            // decide.
            EXPECT_FALSE(learner.Settle(learner.SettleAt() - 1)) << c.name;
            learned = learner.Settle(learner.SettleAt());
        }
        ASSERT_TRUE(learned) << c.name;
        EXPECT_EQ(*learned, c.expected) << c.name << ": " << SourceText(*learned);
    }
}

TEST(ControllerScaling, PositionsAndTurnsCoverTheWholeList) {
    const struct {
        int position, full, steps, expected;
    } positions[] = {
        {0, 127, 101, 0},    {127, 127, 101, 100}, {64, 127, 101, 50},      {63, 127, 2, 0},
        {64, 127, 2, 1},     {127, 127, 1201, 1200}, {1, 127, 1201, 9},     {16383, 16383, 1201, 1200},
        {8192, 16383, 3, 1}, {200, 127, 10, 9},    {-5, 127, 10, 0},
    };
    // A position over 0..full picks a step, and positions outside the range clamp. For example, 64
    // of 127 over 101 steps gives 50, 63 and 64 fall on either side of two steps, 200 gives the
    // last of 10, and -5 gives 0.
    for (const auto& p : positions)
        EXPECT_EQ(StepAtPosition(p.position, p.full, p.steps), p.expected)
            << p.position << "/" << p.full << " over " << p.steps;

    const struct {
        int index, ticks, steps, since, expected;
    } turns[] = {
        {50, 1, 101, -1, 51},  {50, -3, 101, 5, 47}, {0, -1, 101, 500, 0}, {100, 2, 101, 500, 100},
        {10, 1, 1201, 500, 11}, {10, 1, 1201, 30, 14}, {10, 1, 1201, 5, 18}, {10, -1, 1201, 5, 2},
    };
    // The index moves by the ticks and is clamped to the list. On the 1201-step list one tick
    // moves 1 after 500 ms, 4 after 30 ms and 8 after 5 ms. On the 101-step list, -3 ticks move 3
    // even 5 ms after the last turn.
    for (const auto& t : turns)
        EXPECT_EQ(StepAfterTurn(t.index, t.ticks, t.steps, t.since), t.expected)
            << t.index << " + " << t.ticks << " of " << t.steps << " after " << t.since << " ms";
}

TEST(ControllerTargets, EveryLiveParameterIsFoundAgainByItsName) {
    // For every algorithm and every mappable live parameter, the name made for it must find that
    // same object again. No two such parameters in a patch may share a name.
    for (int number = 0; number < kAlgorithmCount; ++number) {
        VF1Algorithm patch(number);
        for (int b = 0; b < patch.GetBlockCount(); ++b)
            for (VF1Param* p : patch.GetBlock(b)->LiveParams()) {
                if (!Mappable(*p)) continue;
                const std::string name = TargetName(patch, *p);
                EXPECT_EQ(FindTarget(patch, name), p) << patch.GetDisplayName() << ": " << name;
            }
    }
    VF1Algorithm delay(kDelayAlgorithm);
    EXPECT_NE(FindTarget(delay, "delay:fb lvl"), nullptr);
    EXPECT_EQ(FindTarget(delay, "Delay: Nothing"), nullptr);
    // A block is named also without its parenthesis, so a mapping serves every delay.
    VF1Algorithm first(0);
    // In algorithm 0 the short block name and the full one with its parenthesis must reach the
    // same parameter.
    EXPECT_EQ(FindTarget(first, "Delay: Fdbck"), FindTarget(first, "Delay (Single/Tap): Fdbck"));
    EXPECT_NE(FindTarget(first, "Delay: Fdbck"), nullptr);
    EXPECT_TRUE(KnownTarget("Delay: FB Lvl"));
    EXPECT_TRUE(KnownTarget("Comp/Lim: [COMP] Sustain"));
    // A module the block does not show at first.
    EXPECT_TRUE(KnownTarget("Comp/Lim: [LIMIT] Thrshld"));
    EXPECT_FALSE(KnownTarget("Delay: Colour"));
    // A name with no block part is not a target.
    EXPECT_FALSE(KnownTarget("FB Lvl"));
}

TEST(ControllerBridge, MappedMessagesGiveValuesAndTheRestPassesOn) {
    VF1Algorithm patch(kDelayAlgorithm);
    VF1Param* level = FindTarget(patch, "Delay: FB Lvl");
    ASSERT_NE(level, nullptr);
    ControllerSetup setup;
    setup.passThrough = true;
    setup.Map({{ControllerKind::Absolute, 1, 20}, "Delay: FB Lvl"});
    ControllerBridge bridge(setup);
    // The bridge only reports an edit; this helper applies it to the parameter and reads back the
    // resulting value.
    auto valueAfter = [&](const Bytes& m, int64_t ms = 0) {
        const ControllerHeard heard = bridge.Hear(m, ms, &patch);
        if (heard.edit) heard.edit->param->SetValue(heard.edit->value);
        return level->GetValue();
    };

    // Absolute 127 reaches the list's last step and 0 its first, so 0..127 spans the whole list.
    EXPECT_EQ(valueAfter(Cc(1, 20, 127)), level->ValueAt(StepCount(*level) - 1));
    EXPECT_EQ(valueAfter(Cc(1, 20, 0)), level->ValueAt(0));
    // The same value again changes nothing, so nothing is edited or sent.
    EXPECT_FALSE(bridge.Hear(Cc(1, 20, 0), 0, &patch).edit);

    const struct {
        const char* name;
        ControllerSource source;
        std::vector<Bytes> stream;
        int expectedIndex;
    } kinds[] = {
        {"relative64", {ControllerKind::Relative64, 1, 20}, {Cc(1, 20, 67), Cc(1, 20, 63)}, 12},
        {"relative2c", {ControllerKind::Relative2c, 1, 20}, {Cc(1, 20, 5), Cc(1, 20, 127)}, 14},
        {"cc14", {ControllerKind::Cc14, 1, 1}, {Cc(1, 1, 64), Cc(1, 33, 0)}, 50},
        {"nrpn", {ControllerKind::Nrpn, 1, 300}, Nrpn(1, 300, {Cc(1, 6, 127), Cc(1, 38, 127), Cc(1, 97, 0)}), 99},
        {"bend", {ControllerKind::Bend, 1, 0}, {Bend(1, 0), Bend(1, 16383)}, 100},
    };
    for (const auto& k : kinds) {
        // Each kind starts from index 10, with a setup that maps only its source. Relative64 is 67
        // (+3) then 63 (-1), giving 12. Two's complement is 5 (+5) then 127 (-1), giving 14. The
        // cc14 pair 64/0 is 8192 of 16383, giving 50. The NRPN data 127/127 gives 100 and the
        // decrement (CC 97) gives 99.
        level->SetValue(level->ValueAt(10));
        ControllerSetup s;
        s.Map({k.source, "Delay: FB Lvl"});
        bridge.SetSetup(s);
        for (const Bytes& m : k.stream) valueAfter(m, 1000);
        EXPECT_EQ(level->GetValueIndex(), k.expectedIndex) << k.name;
    }

    // Not mapped: passed on when pass-through is on, never a note.
    bridge.SetSetup(setup);
    // An unmapped CC and an unmapped bend pass on, a note never does, and the mapped CC is kept
    // back.
    EXPECT_TRUE(bridge.Hear(Cc(1, 21, 5), 0, &patch).passOn);
    EXPECT_TRUE(bridge.Hear(Bend(2, 5), 0, &patch).passOn);
    EXPECT_FALSE(bridge.Hear(Bytes{0x90, 60, 100}, 0, &patch).passOn);
    EXPECT_FALSE(bridge.Hear(Cc(1, 20, 5), 0, &patch).passOn);
    setup.passThrough = false;
    bridge.SetSetup(setup);
    EXPECT_FALSE(bridge.Hear(Cc(1, 21, 5), 0, &patch).passOn);

    // A patch without the block: the mapping follows the message, and nothing changes.
    VF1Algorithm other(0);
    // This replaces the CC 20 mapping of the same parameter. Algorithm 0 has no such parameter, so
    // the message finds its mapping but yields no edit.
    setup.Map({{ControllerKind::Absolute, 1, 22}, "Delay: FB Lvl"});
    bridge.SetSetup(setup);
    const ControllerHeard heard = bridge.Hear(Cc(1, 22, 90), 0, &other);
    EXPECT_NE(heard.mapping, nullptr);
    EXPECT_FALSE(heard.edit);
}
