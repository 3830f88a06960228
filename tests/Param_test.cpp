/*
 * Checks how single patch parameters are laid out, written, read back, sent in real time and
 * randomised. TestBlock stands in for an effect block: it owns a patch of its own and a
 * ParamPlacer that gives each added parameter its offset and target number, so the order of Add
 * calls fixes the layout. Param and Generic build parameters from a placer, a type code and a
 * target rule. Each test then drives them through PatchStream writes and reads, through SetValue
 * and its relatives while a RecordingSink on the patch listens, or through Randomise against
 * scripted draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/PatchStream.h"
#include "model/SysEx.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "tests/support/TestSupport.h"

namespace {

// A block put together parameter by parameter, the way a block constructor does it.
// A block of a patch of its own, whose edits a RecordingSink of patch hears.
class TestBlock : public VF1Effect {
  public:
    // The placer starts at the block's target base, so the first kNextTarget parameter takes that
    // base itself (14 in the layout test). The owner is the block's own patch, so edits reach it
    // and a RecordingSink on patch can hear them.
    TestBlock(int address, int targetBase) : VF1Effect(0x7F0000, address, targetBase), placer(targetBase) {
        SetOwner(&patch);
    }

    // Members are built before the constructor body runs, so SetOwner(&patch) points at a live
    // object that lasts as long as the block.
    VF1Algorithm patch{kDefaultAlgorithm};
    // Running position for Add: each parameter built from it moves the offset on by its width, and
    // a kNextTarget parameter moves the target number on by one; Dummies take no number.
    ParamPlacer placer;

    // The reference is taken before the move. The parameter stays at the same heap address under
    // the block, so the reference stays valid as long as the block does. Owning it lets the
    // parameter use the block's address for real-time sends.
    VF1Param& Add(std::unique_ptr<VF1Param> param) {
        VF1Param& added = *param;
        added.SetOwner(this);
        AddParam(std::move(param));
        return added;
    }
};

// The type picks the value list; the rule picks the target: kNextTarget, kNoTarget, or a step from
// the base (rule 5 on base 14 gives 19).
std::unique_ptr<VF1Param> Param(ParamPlacer& placer, int width, int type, int rule, int init = 0) {
    return std::make_unique<VF1Param>(placer, "Param", width, init, type, rule);
}

// Type 85 with a range of its own: values from..to are stored counting from first, so -24..24 from
// 0 stores -24 as 0 and 24 as 48.
std::unique_ptr<VF1Param> Generic(ParamPlacer& placer, int width, int from, int to, int first, int init = 0) {
    return std::make_unique<VF1Param>(placer, "", "Generic", width, init, 85, from, to, first, kNextTarget);
}

} // namespace

// Offsets follow the widths; target numbers follow the rules, with Dummies taking none and
// leaving the running index alone. The stream holds the values nibble by nibble.
TEST(Param, LayoutTargetsAndWrittenBytes) {
    struct Case {
        int width;
        int type;
        int rule;
        int value;
        int offset;
        int target;
        std::vector<uint8_t> bytes;
    };
    // Traced from base 14: the first parameter takes 14, the Dummy takes none, the next resumes at
    // 15, rule 5 jumps to 19 and the next kNextTarget carries on at 20. Offsets add up the widths:
    // 0, 2, 4, 6, then 6 + 4 = 10. The value 300 is 12CH; only 2CH is kept and written as 02 0C.
    const Case cases[] = {
        {2, 54, kNextTarget, 0x12, 0, 14, {0x01, 0x02}},
        {2, 30, kNextTarget, 0x77, 2, -1, {0x00, 0x00}}, // Dummy: zeros whatever it holds
        {2, 54, kNextTarget, 300, 4, 15, {0x02, 0x0C}},  // bits above 7 dropped
        {4, 20, kNoTarget, 0x123, 6, -1, {0x00, 0x01, 0x02, 0x03}},
        {2, 54, 5, 1, 10, 19, {0x00, 0x01}},
        {2, 54, kNextTarget, 0xFF, 12, 20, {0x0F, 0x0F}},
        {6, 30, kNextTarget, 0, 14, -1, {0, 0, 0, 0, 0, 0}},
    };
    TestBlock block(0x124, 14);
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        VF1Param& p = block.Add(Param(block.placer, c.width, c.type, c.rule));
        p.SetValue(c.value);
        EXPECT_EQ(p.GetOffset(), c.offset) << "offset of the parameter at " << expected.size();
        EXPECT_EQ(p.GetTarget(), c.target) << "target of the parameter at " << expected.size();
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    }
    // The second parameter is the Dummy; it carries no value type.
    EXPECT_TRUE(block.GetParam(1)->IsDummy());
    EXPECT_EQ(block.GetParam(1)->GetValueType(), nullptr);

    // Four spare EEH bytes leave room past the expected length. The return value shows writing
    // stopped at the sum of the widths, and the trimmed stream must match byte for byte.
    std::vector<uint8_t> stream(expected.size() + 4, 0xEE);
    PatchStream out(stream.data(), stream.size());
    EXPECT_EQ(block.WriteStream(out), static_cast<int>(expected.size()));
    stream.resize(expected.size());
    EXPECT_EQ(stream, expected);
}

// A width of 3 is neither two nor four nibbles: Write and Read leave the stream position and bytes
// untouched, and the value stays at its init of 7.
TEST(Param, WidthsOtherThanTwoAndFourMoveNothing) {
    ParamPlacer placer(0);
    VF1Param odd(placer, "Odd", 3, 7, 54, kNextTarget);
    std::array<uint8_t, 4> bytes{0x01, 0x02, 0x03, 0x04};
    PatchStream out(bytes.data(), bytes.size());
    odd.Write(out);
    EXPECT_EQ(out.Offset(), 0u);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x01, 0x02, 0x03, 0x04}));
    PatchStream in(bytes.data(), bytes.size());
    odd.Read(in);
    EXPECT_EQ(in.Offset(), 0u);
    EXPECT_EQ(odd.GetValue(), 7);
}

// A value outside the parameter's list reads as its minimum, FX On/Off as On. Reading tells
// neither the unit nor the block.
TEST(Param, ReadCorrectsValuesOutsideTheList) {
    struct Case {
        const char* what;
        std::unique_ptr<VF1Param> (*make)(ParamPlacer&);
        std::vector<uint8_t> bytes;
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {"FX On/Off 255", [](ParamPlacer& at) { return Param(at, 2, 36, kNextTarget, 0); }, {0x0F, 0x0F}, 1},
        {"FX On/Off 2", [](ParamPlacer& at) { return Param(at, 2, 36, kNextTarget, 0); }, {0x00, 0x02}, 1},
        {"FX On/Off 0", [](ParamPlacer& at) { return Param(at, 2, 36, kNextTarget, 1); }, {0x00, 0x00}, 0},
        {"0..100 at 100", [](ParamPlacer& at) { return Param(at, 2, 54, kNextTarget, 50); }, {0x06, 0x04}, 100},
        {"0..100 at 101", [](ParamPlacer& at) { return Param(at, 2, 54, kNextTarget, 50); }, {0x06, 0x05}, 0},
        {"0..100 at 255", [](ParamPlacer& at) { return Param(at, 2, 54, kNextTarget, 50); }, {0x0F, 0x0F}, 0},
        {"upper nibbles ignored", [](ParamPlacer& at) { return Param(at, 2, 54, kNextTarget, 50); }, {0x76, 0x54}, 100},
        {"1..200 at 0", [](ParamPlacer& at) { return Param(at, 2, 142, kNextTarget, 5); }, {0x00, 0x00}, 1},
        {"56..326 at 0", [](ParamPlacer& at) { return Param(at, 4, 116, kNextTarget, 100); }, {0, 0, 0, 0}, 56},
        {"56..326 at 326", [](ParamPlacer& at) { return Param(at, 4, 116, kNextTarget, 100); }, {0, 1, 4, 6}, 326},
        {"56..326 at 327", [](ParamPlacer& at) { return Param(at, 4, 116, kNextTarget, 100); }, {0, 1, 4, 7}, 56},
        {"-24..24 stored 0..48, at 49", [](ParamPlacer& at) { return Generic(at, 2, -24, 24, 0, 24); }, {0x03, 0x01}, 0},
        {"1..100 stored from 1, at 0", [](ParamPlacer& at) { return Generic(at, 2, 1, 100, 1, 50); }, {0x00, 0x00}, 1},
        {"Dummy keeps its value", [](ParamPlacer& at) { return Param(at, 4, 30, kNextTarget, 9); }, {0x01, 0x02, 0x03, 0x04}, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBlock block(0x124, 5);
        RecordingSink sink(block.patch);
        VF1Param& p = block.Add(c.make(block.placer));
        std::vector<uint8_t> bytes = c.bytes;
        // A trailing 0EH sits past the parameter's width; the Offset check below shows that Read
        // stopped before it.
        bytes.push_back(0x0E);
        PatchStream in(bytes.data(), bytes.size());
        // Read corrects values on the way in. For example, 06 05 is 65H = 101, outside 0..100, so
        // it becomes 0; 76 54 keeps only the low nibbles, giving 64H = 100.
        p.Read(in);
        EXPECT_EQ(p.GetValue(), c.value);
        EXPECT_EQ(in.Offset(), static_cast<size_t>(p.GetWidth()));
        // Reading must not reach the unit, so the sink on the patch hears nothing.
        EXPECT_TRUE(sink.parameters.empty());
    }
}

// With "Real-time Edits" on, a change goes to the real-time area at the block's address plus
// the offset, with 180H..1FFH continuing at 200H; a control assign goes to its place in the
// header half. An unchanged value sends nothing.
TEST(Param, ChangesAreSentInRealTime) {
    struct Case {
        int blockAddress;
        int offset;
        int width;
        int type;
        int address;
        int sentWidth;
    };
    // Worked addresses: 170H + 20 = 184H moves to 204H, 17CH + 4 = 180H to 200H and 17CH + 83H =
    // 1FFH to 27FH, while 150H + 2FH = 17FH stays. At 25CH the control assigns land at offset +
    // 36: 12 gives 30H, 100 gives 88H which continues at 108H, and 124 gives A0H at 120H.
    const Case cases[] = {
        {0x170, 20, 2, 54, 0x204, 2},   {0x124, 4, 2, 54, 0x128, 2},    {0x17C, 4, 2, 54, 0x200, 2},
        {0x17C, 0x83, 2, 54, 0x27F, 2}, {0x150, 0x2F, 2, 54, 0x17F, 2}, {0x22C, 8, 4, 20, 0x234, 4},
        {0x25C, 100, 4, 1, 0x108, 4},   {0x25C, 12, 4, 5, 0x030, 4},    {0x25C, 124, 4, 5, 0x120, 4},
        {0x25C, 91, 2, 3, 0x07F, 4}, // a control assign always goes as four nibbles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.blockAddress << " + " << c.offset);
        TestBlock block(c.blockAddress, 5);
        RecordingSink sink(block.patch);
        // This placer starts at the case's offset, so the parameter sits there whatever the
        // block's own placer holds.
        ParamPlacer placer(5, c.offset);
        VF1Param& p = block.Add(Param(placer, c.width, c.type, kNextTarget, 7));
        EXPECT_EQ(p.RealTimeAddress(), c.address);

        // The init is 7, so setting 7 changes nothing and sends nothing.
        p.SetValue(7);
        EXPECT_TRUE(sink.parameters.empty()) << "same value";
        // Three changes make three sends at the same address and width: 2, the list's first value,
        // then the default 7.
        p.SetValue(2);
        p.SetValueIndex(0);
        p.ResetToDefault();
        const int first = p.ValueAt(0);
        EXPECT_EQ(sink.parameters, (std::vector<RecordingSink::Sent>{{c.address, 2, c.sentWidth},
                                                                     {c.address, first, c.sentWidth},
                                                                     {c.address, 7, c.sentWidth}}));
    }
}

// The randomiser's draws, r = draw / 32768: FX On/Off and Dummies keep their values, a position
// moves only when its first draw gives r >= 0.75 (one call in four), and the codes with ranges
// of their own use their formulas.
TEST(Param, RandomiseFormulas) {
    // draws are handed out in order; used is how many Randomise must take. FX On/Off and Dummies
    // take none, and a position takes a second draw only when it moves.
    struct Case {
        const char* what;
        std::unique_ptr<VF1Param> (*make)(ParamPlacer&);
        std::vector<int> draws;
        int value;
        int used;
    };
    // clang-format off
    const Case cases[] = {
        {"FX On/Off", [](ParamPlacer& at) { return Param(at, 2, 36, kNextTarget, 0); }, {32767}, 0, 0},
        {"Dummy", [](ParamPlacer& at) { return Param(at, 2, 30, kNextTarget, 0); }, {32767}, 0, 0},
        {"position stays below 0.75", [](ParamPlacer& at) { return Param(at, 2, 95, kNoTarget, 3); }, {24575, 0}, 3, 1},
        {"position moves from 0.75", [](ParamPlacer& at) { return Param(at, 2, 95, kNoTarget, 3); }, {24576, 16384}, 4, 2},
        {"position 96", [](ParamPlacer& at) { return Param(at, 2, 96, kNoTarget, 3); }, {32767, 0}, 0, 2},
        {"14", [](ParamPlacer& at) { return Param(at, 2, 14, kNextTarget); }, {16384}, 16, 1},
        {"15", [](ParamPlacer& at) { return Param(at, 2, 15, kNextTarget); }, {16384}, 7, 1},
        {"23, k < 4", [](ParamPlacer& at) { return Param(at, 2, 23, kNextTarget); }, {6554}, 4, 1},
        {"23, k < 7", [](ParamPlacer& at) { return Param(at, 2, 23, kNextTarget); }, {16384}, 18, 1},
        {"23, k < 9", [](ParamPlacer& at) { return Param(at, 2, 23, kNextTarget); }, {26214}, 40, 1},
        {"23, k = 9", [](ParamPlacer& at) { return Param(at, 2, 23, kNextTarget); }, {32767}, 73, 1},
        {"54", [](ParamPlacer& at) { return Param(at, 2, 54, kNextTarget); }, {16384}, 58, 1},
        {"55, long", [](ParamPlacer& at) { return Param(at, 2, 55, kNextTarget); }, {29491}, 81, 1},
        {"55, short", [](ParamPlacer& at) { return Param(at, 2, 55, kNextTarget); }, {16384}, 25, 1},
        {"56", [](ParamPlacer& at) { return Param(at, 2, 56, kNextTarget); }, {16384}, 50, 1},
        {"57", [](ParamPlacer& at) { return Param(at, 2, 57, kNextTarget); }, {0}, 20, 1},
        {"58", [](ParamPlacer& at) { return Param(at, 2, 58, kNextTarget); }, {32767}, 80, 1},
        {"59", [](ParamPlacer& at) { return Param(at, 2, 59, kNextTarget); }, {16384}, 58, 1},
        {"60", [](ParamPlacer& at) { return Param(at, 2, 60, kNextTarget); }, {16384}, 12, 1},
        {"61", [](ParamPlacer& at) { return Param(at, 2, 61, kNextTarget); }, {16384}, 12, 1},
        {"62", [](ParamPlacer& at) { return Param(at, 2, 62, kNextTarget); }, {16384}, 20, 1},
        {"63", [](ParamPlacer& at) { return Param(at, 2, 63, kNextTarget); }, {16384}, 20, 1},
        {"64", [](ParamPlacer& at) { return Param(at, 2, 64, kNextTarget); }, {16384}, 52, 1},
        {"65", [](ParamPlacer& at) { return Param(at, 2, 65, kNextTarget); }, {16384}, 50, 1},
        {"66", [](ParamPlacer& at) { return Param(at, 2, 66, kNextTarget); }, {32767}, 84, 1},
        {"143", [](ParamPlacer& at) { return Param(at, 2, 143, kNextTarget); }, {16384}, 100, 1},
        {"any other, from 1", [](ParamPlacer& at) { return Generic(at, 2, 1, 100, 1, 1); }, {16384}, 51, 1},
        {"any other, 56..326", [](ParamPlacer& at) { return Param(at, 4, 116, kNextTarget, 56); }, {16384}, 191, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh placer at offset 0 is enough here: no block or owner is needed, since only the
        // value and the number of draws are checked.
        ParamPlacer placer(0);
        auto p = c.make(placer);
        ScriptedRandom random(c.draws);
        // 24575 / 32768 is just under 0.75, so the position stays at 3 after one draw. 24576 is
        // exactly 0.75, and the second draw picks the new position. Draw 16384 is r = 0.5, landing
        // at 51 in 1..100 and at 191 in 56..326.
        p->Randomise();
        EXPECT_EQ(p->GetValue(), c.value);
        // Counts the draws taken from the ScriptedRandom living in this scope.
        EXPECT_EQ(random.Used(), c.used);
    }
}
