/*
 * Tests the VF1 effect model through its public calls: algorithms and their block lists, the
 * Master effect's control-assign target table, effect slots and multi-mode blocks. Most tests
 * build a VF1Algorithm by number, change parameters through SetValue, and check the result in one
 * of three places: a RecordingWindow observer, a RecordingSink of sent data, or the bytes from
 * WritePatchData. Patch data written by one algorithm is often edited at known offsets and loaded
 * back through VF1AlgorithmList::LoadFromPatchData, so writing and reading are checked against
 * each other. Messages raised while loading are captured by MessageRecorder and compared word for
 * word, so their exact spelling and spacing matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "model/Random.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/VF1EffectSlot.h"
#include "model/VF1MasterEffect.h"
#include "model/VF1MultiModeEffect.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// Compared exactly with recorded messages, so the double blank after the full stop must stay as
// the code emits it.
constexpr const char* kInvalidTarget = "Invalid value for Control Assign target.  Defaulting.";

// Observer that only counts: each layout notice adds one, and each position notice appends its
// moved flag, so tests can check both whether a notice came and what it said.
class RecordingWindow : public AlgorithmObserver {
  public:
    void OnBlockLayoutChanged() override { ++layoutChanges; }
    void OnEffectPositionsChanged(bool moved) override { positionNotices.push_back(moved); }

    int layoutChanges = 0;
    std::vector<bool> positionNotices;
};

// Puts a value into a parameter the way reading patch data does: nobody is told.
void Store(VF1Param& param, int value) {
    // Going through Read instead of SetValue sets up starting positions without triggering the
    // position rules or any observer notice, which would otherwise disturb the case being tested.
    auto bytes = NibbleEncode8(value);
    PatchStream stream(bytes.data(), bytes.size());
    param.Read(stream);
    // Confirms the encode/read round trip kept the value, so a later failure can't come from the
    // setup itself.
    ASSERT_EQ(param.GetValue(), value);
}

std::array<uint8_t, kPatchDataSize> PatchDataOf(VF1Algorithm& algorithm) {
    // Zero-initialised so that bytes the algorithm doesn't write compare as 0, which
    // NameInTheHeader relies on for bytes 34 and 35.
    std::array<uint8_t, kPatchDataSize> data{};
    algorithm.WritePatchData(data.data());
    return data;
}

const TargetEntry* FindTarget(const VF1MasterEffect& master, int target) {
    // Scans indices 0 through GetLastIndex inclusive and returns the first entry with that target
    // number, or nullptr when none matches; entries past the last index are never looked at.
    for (int i = 0; i <= master.GetLastIndex(); ++i)
        if (master.GetTargetTable()[static_cast<size_t>(i)].target == target)
            return &master.GetTargetTable()[static_cast<size_t>(i)];
    return nullptr;
}

// Collects the text of every live entry, 0 through GetLastIndex, in table order.
std::vector<std::string> TableTexts(const VF1MasterEffect& master) {
    std::vector<std::string> texts;
    for (int i = 0; i <= master.GetLastIndex(); ++i)
        texts.push_back(master.GetTargetTable()[static_cast<size_t>(i)].text);
    return texts;
}

// Control assign n (1..4) of a patch: the Target and the five parameters after it.
VF1TargetParam* AssignTarget(VF1MasterEffect& master, int n) {
    // Each assign takes six parameters after the Master's own ones, so assign 2 is GetParam(own +
    // 6) and assign 4 is GetParam(own + 18); a failed cast yields nullptr, which callers assert
    // against.
    return dynamic_cast<VF1TargetParam*>(master.GetParam(master.GetOwnParamCount() + 6 * (n - 1)));
}

} // namespace

// When one variable-position effect passes over the other, the other steps one place back; in
// "Bass Multi" the positions next to the first one are skipped as the unit does.
TEST(Algorithm, PositionRules) {
    struct Case {
        int algorithm;
        int first, second; // positions before the change
        // Index into GetPositionBlocks, which decides whether the first or the second position
        // parameter receives the new value.
        int moving;        // 0: the first position block, 1: the second
        int to;
        int firstAfter, secondAfter;
        bool moved;
    };
    // Example, first row: in algorithm 0 the first block goes from 2 to 5, passing the second at
    // 4, which steps back to 3 and reports a move. In row four the first goes to 3 without
    // reaching 4, so nothing else moves and moved stays false.
    const Case cases[] = {
        {0, 2, 4, 0, 5, 5, 3, true},  {0, 2, 4, 0, 4, 4, 3, true},  {0, 2, 4, 1, 2, 3, 2, true},
        {0, 2, 4, 0, 3, 3, 4, false}, {0, 2, 4, 1, 1, 3, 1, true},  {0, 2, 4, 1, 8, 2, 8, false},
        {2, 0, 3, 0, 1, 2, 3, false}, {2, 5, 3, 0, 1, 0, 4, true},  {2, 1, 0, 0, 2, 3, 0, false},
        {2, 4, 0, 0, 2, 1, 0, false}, {2, 3, 0, 1, 1, 3, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ": " << c.first << "/" << c.second
                                        << ", block " << c.moving << " to " << c.to);
        VF1Algorithm algorithm(c.algorithm);
        RecordingWindow window;
        algorithm.SetOwnerWindow(&window);
        // Algorithms without movable blocks return two null pointers, as the delay check below
        // shows, so the asserts guard the dereferences.
        VF1Effect* const* blocks = algorithm.GetPositionBlocks();
        ASSERT_NE(blocks[0], nullptr);
        ASSERT_NE(blocks[1], nullptr);
        VF1Param& first = *blocks[0]->GetPositionParam();
        VF1Param& second = *blocks[1]->GetPositionParam();
        Store(first, c.first);
        Store(second, c.second);

        (c.moving == 0 ? first : second).SetValue(c.to);
        EXPECT_EQ(first.GetValue(), c.firstAfter);
        EXPECT_EQ(second.GetValue(), c.secondAfter);
        // A notice arrives even when nothing else moved; the moved flag is judged by whether any
        // recorded notice said true.
        ASSERT_FALSE(window.positionNotices.empty());
        EXPECT_EQ(std::count(window.positionNotices.begin(), window.positionNotices.end(), true) > 0,
                  c.moved);

        window.positionNotices.clear();
        // Writing back the current value must leave the observer untouched, which is why the
        // notices were cleared just before.
        first.SetValue(first.GetValue());
        EXPECT_TRUE(window.positionNotices.empty()) << "an unchanged value tells nobody";
    }

    // Which blocks move: the Preamp Sim and the slot, in list order.
    VF1Algorithm guitar(0);
    // In algorithm 0 the movable blocks are blocks 2 and 5, in that order.
    EXPECT_EQ(guitar.GetPositionBlocks()[0], guitar.GetBlock(2));
    EXPECT_EQ(guitar.GetPositionBlocks()[1], guitar.GetBlock(5));
    VF1Algorithm delay(19);
    EXPECT_EQ(delay.GetPositionBlocks()[0], nullptr);
    EXPECT_EQ(delay.GetPositionBlocks()[1], nullptr);
}

TEST(AlgorithmList, NewAddReplaceRemove) {
    // A fresh list is never empty: it starts with one algorithm, number 29 in category 9, with an
    // empty name and six blocks.
    VF1AlgorithmList list;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    VF1Algorithm* first = list.GetCurrent();
    EXPECT_EQ(first->GetNumber(), 29);
    EXPECT_EQ(first->GetCategory(), 9);
    EXPECT_EQ(first->GetName(), "");
    EXPECT_EQ(first->GetBlockCount(), 6);

    // Removing the only entry is refused, and the same object stays current.
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 1) << "the last patch stays";
    EXPECT_EQ(list.GetCurrent(), first);

    // Adding appends without changing the selection.
    list.AddDefault();
    list.AddDefault();
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetCurrent(), first);
    VF1Algorithm* second = list.GetAt(1);
    VF1Algorithm* third = list.GetAt(2);

    list.Select(2);
    // Removing the selected last entry moves the selection down to the new last index, 1.
    list.RemoveAt(2);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrent(), second);

    list.AddDefault();
    third = list.GetAt(2);
    // Removing the entry at the current index keeps the index, so the entry that slides into
    // place, the old third, becomes current.
    list.RemoveAt(1);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrent(), third);

    // Replacing swaps in a new algorithm at the current index; count and index stay, and the other
    // entries are the same objects.
    list.ReplaceCurrent(21);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrent()->GetNumber(), 21);
    EXPECT_EQ(list.GetCurrent()->GetCategory(), 8);
    EXPECT_EQ(list.GetAt(0), first);
}

TEST(AlgorithmList, LoadingAnUnknownAlgorithmChangesNothing) {
    MessageRecorder messages;
    VF1AlgorithmList list;
    VF1Algorithm algorithm(29);
    auto data = PatchDataOf(algorithm);
    // The algorithm number sits at the start of the header as a 16-bit nibble-encoded value, as
    // NameInTheHeader also shows, so overwriting those bytes changes the algorithm type only.
    const auto forty = NibbleEncode16(40);
    std::copy(forty.begin(), forty.end(), data.begin());

    // An unknown type makes the load return false with two messages, and the list keeps its single
    // entry and selection.
    EXPECT_FALSE(list.LoadFromPatchData(data.data(), data.data() + kHeaderHalfSize));
    EXPECT_EQ(messages.Messages(), (std::vector<std::string>{
                                       "not handling algorithm 40",
                                       "Invalid patch!  The algorithm type was invalid.  Unable to load.",
                                   }));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCurrentIndex(), 0);

    messages.Clear();
    const auto twentyOne = NibbleEncode16(21);
    std::copy(twentyOne.begin(), twentyOne.end(), data.begin());
    // A valid type is appended as a new entry and selected; the rest of the data, written for 29,
    // loads without messages.
    EXPECT_TRUE(list.LoadFromPatchData(data.data(), data.data() + kHeaderHalfSize));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrent()->GetNumber(), 21);
    EXPECT_TRUE(messages.Messages().empty());
}

// The name takes 13 characters padded with blanks; reading drops trailing white space.
TEST(Algorithm, NameInTheHeader) {
    struct Case {
        const char* name;
        const char* stored;
        const char* read;
    };
    // Stored names are cut or padded to exactly 13 characters; on reading, trailing blanks and
    // tabs go but leading blanks stay, as "  Lead" shows.
    const Case cases[] = {
        {"Vocal", "Vocal        ", "Vocal"},
        {"", "             ", ""},
        {"Thirteen char", "Thirteen char", "Thirteen char"},
        {"Fourteen chars", "Fourteen char", "Fourteen char"},
        {"  Lead  ", "  Lead       ", "  Lead"},
        {"Tab\t", "Tab\t         ", "Tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VF1Algorithm algorithm(7);
        algorithm.SetName(c.name);
        algorithm.SetCategory(12);
        const auto data = PatchDataOf(algorithm);
        // Header layout: number at byte 0, category at byte 4, then 13 characters of two bytes
        // each from byte 8, ending at byte 34.
        EXPECT_EQ(NibbleDecode16(data.data()), 7);
        EXPECT_EQ(NibbleDecode16(data.data() + 4), 12);
        std::string stored;
        for (int i = 0; i < 13; ++i) stored += static_cast<char>(NibbleDecode8(data.data() + 8 + 2 * i));
        EXPECT_EQ(stored, c.stored);
        // The two bytes right after the name are expected to stay zero.
        EXPECT_EQ(data[34], 0);
        EXPECT_EQ(data[35], 0);

        // A second algorithm reads the same bytes back, so the name and category survive a
        // write/read cycle.
        VF1Algorithm reader(7);
        reader.ReadHeader(data.data());
        EXPECT_EQ(reader.GetName(), c.read);
        EXPECT_EQ(reader.GetCategory(), 12);
    }
}

// Entries 0 and 1 are the global switches, then the Master's own entries by variant (index and
// target number may differ), then the blocks' parameters from the first block entry on.
TEST(MasterEffect, TargetTableByVariant) {
    struct Entry {
        int index;
        int target;
        const char* text;
    };
    struct Case {
        int algorithm;
        int ownParams;
        int firstBlockEntry;
        std::vector<Entry> entries;
    };
    // Example: in 29 the Master has four own parameters and its entries run from index 2 to 5,
    // where index 3 holds target 4 and index 4 holds target 3, so the first block entry is 5; in
    // 21 there are only three such entries and blocks start at 4.
    const Case cases[] = {
        {29,
         4,
         5,
         {{2, 2, "Master Lvl"},
          {3, 4, "Master BPM"},
          {4, 3, "Foot Volume Level"},
          {5, 5, "Comp/Lim  FX On/Off"}}},
        {21, 4, 4, {{2, 2, "Master Lvl"}, {3, 3, "Foot Volume Level"}, {4, 4, "Echo  FX On/Off"}}},
        {22,
         6,
         5,
         {{2, 2, "Link"},
          {3, 3, "Master Lvl"},
          {4, 4, "Foot Volume Level"},
          {5, 5, "Mic Converter  FX On/Off"}}},
        {36,
         3,
         4,
         {{2, 2, "Master Lvl"}, {3, 3, "Foot Volume Level"}, {4, 5, "Speaker Modelling  FX On/Off"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        VF1Algorithm algorithm(c.algorithm);
        VF1MasterEffect& master = *algorithm.GetMaster();
        const TargetTable& table = master.GetTargetTable();
        EXPECT_EQ(master.GetOwnParamCount(), c.ownParams);
        EXPECT_EQ(master.GetFirstBlockEntry(), c.firstBlockEntry);
        // OwnParamCount includes the 24 parameters of the four control assigns, six each, on top
        // of GetOwnParamCount.
        EXPECT_EQ(master.OwnParamCount(), c.ownParams + 24);

        EXPECT_EQ(table[0].target, 0);
        EXPECT_EQ(table[0].text, "Global Tuner On/Off");
        EXPECT_EQ(table[0].param, master.GetTunerSwitch());
        EXPECT_EQ(table[1].target, 1);
        EXPECT_EQ(table[1].text, "Global Effects On/Off");
        EXPECT_EQ(table[1].param, master.GetEffectsSwitch());
        // The two global switches live outside the Master's parameter list, so none of its
        // parameters may be either switch.
        for (int i = 0; i < master.OwnParamCount(); ++i) {
            EXPECT_NE(master.GetTunerSwitch(), master.GetParam(i));
            EXPECT_NE(master.GetEffectsSwitch(), master.GetParam(i));
        }
        for (const Entry& e : c.entries) {
            EXPECT_EQ(table[static_cast<size_t>(e.index)].target, e.target) << e.text;
            EXPECT_EQ(table[static_cast<size_t>(e.index)].text, e.text);
            ASSERT_NE(table[static_cast<size_t>(e.index)].param, nullptr);
        }
        // The first block entry is the first block's "FX On/Off".
        EXPECT_EQ(table[static_cast<size_t>(c.firstBlockEntry)].param, algorithm.GetBlock(0)->GetParam(0));

        int expectedCount = c.firstBlockEntry;
        // Every block but the last adds one entry for each live parameter with a target other than
        // -1, so the last index is the first block entry plus that count, minus one.
        for (int b = 0; b + 1 < algorithm.GetBlockCount(); ++b)
            for (VF1Param* p : algorithm.GetBlock(b)->LiveParams()) expectedCount += p->GetTarget() != -1;
        EXPECT_EQ(master.GetLastIndex(), expectedCount - 1);
    }

    // Labels stand between block name and parameter name, each with a blank after it.
    VF1Algorithm guitar(0);
    const VF1MasterEffect& master = *guitar.GetMaster();
    ASSERT_NE(FindTarget(master, 51), nullptr);
    EXPECT_EQ(FindTarget(master, 51)->text, "Mod [HR]  Voice");
    // The label and the parameter name keep their embedded line break in the entry text.
    EXPECT_EQ(FindTarget(master, 52)->text, "Mod [HR 1] 1\nMode");
    EXPECT_EQ(FindTarget(master, 6)->text, "Comp/Lim [COMP]  Sustain");
    EXPECT_EQ(FindTarget(master, 25)->text, "Preamp Sim  FX On/Off");

    VF1Algorithm bass(2);
    bass.GetBlock(7)->GetParam(1)->SetValue(2); // "Mod" slot: "CE: Chorus"
    ASSERT_NE(FindTarget(*bass.GetMaster(), 73), nullptr);
    // Once the slot's selector is 2, the table holds the chosen sub-effect's parameters under its
    // label.
    EXPECT_EQ(FindTarget(*bass.GetMaster(), 73)->text, "Mod [CE]  Rate");
}

// A Target reads its number from offset 8 of its 12 bytes, then its range from offsets 0 and 4;
// a number missing from the table falls back to the largest lower one with a message, a range
// end outside the target's values becomes the target's minimum.
TEST(MasterEffect, ReadingControlAssignTargets) {
    struct Case {
        const char* what;
        int stored, min, max;
        int target, targetMin, targetMax;
        const char* targetText;
        bool message;
    };
    // Example, "max above the range": 150 is outside the threshold's values, so the max becomes
    // that target's minimum, 0. "Module not selected": 14 has no entry, so the largest lower
    // number, 12, is used with one message.
    const Case cases[] = {
        {"in the table", 7, 30, 80, 7, 30, 80, "Comp/Lim [COMP]  Thrshld", false},
        {"max above the range", 7, 30, 150, 7, 30, 0, "Comp/Lim [COMP]  Thrshld", false},
        {"min above the range", 7, 101, 100, 7, 0, 100, "Comp/Lim [COMP]  Thrshld", false},
        {"module not selected", 14, 10, 20, 12, 10, 20, "Comp/Lim [COMP]  Level", true},
        {"above every entry", 999, 0, 1, 51, 0, 1, "Delay  Hi Cut\nFlt", true},
        {"index and number differ", 3, 0, 100, 3, 0, 100, "Foot Volume Level", false},
        {"global switch", 1, 0, 5, 1, 0, 0, "Global Effects On/Off", false},
        {"Master BPM", 4, 40, 252, 4, 40, 252, "Master BPM", false},
        {"Master BPM range below", 4, 39, 253, 4, 40, 40, "Master BPM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        VF1Algorithm written(29);
        auto data = PatchDataOf(written);
        // Control assign 2: 32 bytes into the area at header byte 36.
        const int at = 36 + 32;
        const auto min = NibbleEncode16(c.min), max = NibbleEncode16(c.max),
                   number = NibbleEncode16(c.stored);
        std::copy(min.begin(), min.end(), data.begin() + at);
        std::copy(max.begin(), max.end(), data.begin() + at + 4);
        std::copy(number.begin(), number.end(), data.begin() + at + 8);

        VF1AlgorithmList list;
        ASSERT_TRUE(list.LoadFromPatchData(data.data(), data.data() + kHeaderHalfSize));
        VF1MasterEffect& master = *list.GetCurrent()->GetMaster();
        VF1TargetParam* target = AssignTarget(master, 2);
        ASSERT_NE(target, nullptr);
        // A value, range and text that agree with each other show that the fallback and range
        // fixes were applied together.
        EXPECT_EQ(target->GetValue(), c.target);
        EXPECT_EQ(target->GetTargetMin(), c.targetMin);
        EXPECT_EQ(target->GetTargetMax(), c.targetMax);
        const int index = target->GetValueIndex();
        ASSERT_GE(index, 0);
        EXPECT_EQ(target->GetEntryText(index), c.targetText);
        EXPECT_EQ(target->GetTextForValue(c.target), c.targetText);
        // The target parameter is the one found in the table at the value's index, so editing the
        // range can address it directly.
        EXPECT_EQ(target->GetTargetParam(), master.GetTargetTable()[static_cast<size_t>(index)].param);
        EXPECT_EQ(messages.Messages(),
                  c.message ? std::vector<std::string>{kInvalidTarget} : std::vector<std::string>{});
        // Only assign 2 was edited in the data; assign 1 keeps its default target 0.
        EXPECT_EQ(AssignTarget(master, 1)->GetValue(), 0) << "the other assigns keep theirs";
    }

    // A number the table doesn't hold indexes as the negated index of the largest lower entry.
    VF1Algorithm algorithm(29);
    VF1TargetParam* target = AssignTarget(*algorithm.GetMaster(), 1);
    // SetValue accepts a number that has no entry in the table; only GetValueIndex and the text
    // show that it is missing.
    target->SetValue(14);
    // The negated index points at the entry with the largest lower number, 12 here, and
    // GetTextForValue gives an empty string for such a number.
    const int fallback = -target->GetValueIndex();
    EXPECT_EQ(algorithm.GetMaster()->GetTargetTable()[static_cast<size_t>(fallback)].target, 12);
    EXPECT_EQ(target->GetTextForValue(14), "");
}

// Control-assign changes go to the header half: byte offset 36 + offset in the area, bit 7
// moved into the high byte, the Target's three values at its start + 0, 4 and 8.
TEST(MasterEffect, ControlAssignsAreSentInRealTime) {
    VF1Algorithm algorithm(29);
    VF1MasterEffect& master = *algorithm.GetMaster();
    const int own = master.GetOwnParamCount();
    RecordingSink sink(algorithm);

    VF1TargetParam* third = AssignTarget(master, 3);
    // Setting a value index sends the number at the Target's start + 8 first, then each range
    // setter sends its own offset.
    third->SetValueIndex(5);
    third->SetTargetMin(3);
    third->SetTargetMax(9);
    VF1TargetParam* fourth = AssignTarget(master, 4);
    fourth->SetValueIndex(6);
    fourth->SetTargetMin(1);
    fourth->SetTargetMax(0);
    master.GetParam(own + 1)->SetValue(2);       // Ctl 1 Src Type
    master.GetParam(own + 6 + 4)->SetValue(100); // Ctl 2 Src Max
    master.GetParam(own + 18 + 5)->SetValue(1);  // Ctl 4 On/Off
    master.GetParam(own + 18 + 5)->SetValue(1);  // unchanged: nothing
    // Assign 3 starts at area offset 64, header byte 100 = 0x64, giving 0x6C, 0x64 and 0x68.
    // Assign 4 starts at 132 = 0x84, whose bit 7 moves into the high byte to give 0x104, so its
    // three values go to 0x10C, 0x104 and 0x108.
    EXPECT_EQ(sink.parameters, (std::vector<RecordingSink::Sent>{
                                   {0x6C, 5, 4},
                                   {0x64, 3, 4},
                                   {0x68, 9, 4},
                                   {0x10C, 6, 4},
                                   {0x104, 1, 4},
                                   {0x108, 0, 4},
                                   {0x30, 2, 4},
                                   {0x5C, 100, 4},
                                   {0x120, 1, 4},
                               }));
    // SetValueIndex(5) ties the assign to table entry 5 and its parameter.
    EXPECT_EQ(third->GetTargetParam(), master.GetTargetTable()[5].param);
}

// The table holds 150 entries; collecting never writes past it.
TEST(MasterEffect, CollectingStopsAtTheEndOfTheTable) {
    // A block with more than 20 targets, so a run that starts ten entries before the end has more
    // to write than fits.
    auto delay = CreateEffect(0x080002, 0x138, 15, "");
    int targets = 0;
    for (VF1Param* p : delay->LiveParams()) targets += p->GetTarget() != -1;
    ASSERT_GT(targets, 20);

    TargetTable table;
    int count = 0;
    // Starting from zero, every target goes in and count grows by exactly the number of live
    // targets.
    delay->CollectTargets(table, count);
    EXPECT_EQ(count, targets);
    // From every start near or at the end, count ends at the table size and no entry past it is
    // written.
    for (const int start : {kTargetTableSize - 10, kTargetTableSize - 1, kTargetTableSize}) {
        count = start;
        delay->CollectTargets(table, count);
        EXPECT_EQ(count, kTargetTableSize);
    }
    // The last slot was filled by the run starting at size - 1, which had room for only the
    // block's first target, its FX On/Off.
    EXPECT_EQ(table[kTargetTableSize - 1].param, delay->GetParam(0));
    EXPECT_EQ(table[kTargetTableSize - 1].text, "Delay  FX On/Off");
}

// Patch data selecting "SDD: Short Delay" in a "Mod" slot is read into that sub-effect from the
// slot's byte 8 on, and its parameters are the slot's targets from 99 on.
TEST(EffectSlot, ReadingSelectsTheSubEffect) {
    MessageRecorder messages;
    VF1Algorithm written(0);
    auto* slot = dynamic_cast<VF1EffectSlot*>(written.GetBlock(5));
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->GetHeaderCount(), 4);
    // Selects parameter 4 for editing; in sub-effect 4 of this slot that parameter is named
    // "Voice".
    slot->Select(4);
    EXPECT_EQ(slot->GetSelectedParam()->GetName(), "Voice");
    slot->GetParam(1)->SetValue(5);
    // The selection is kept by index, so after switching the sub-effect with parameter 1 it names
    // the new sub-effect's parameter 4.
    EXPECT_EQ(slot->GetSelectedParam()->GetName(), "Dly\nTime") << "the selection follows the sub-effect";
    slot->GetParam(4)->SetValue(300);
    slot->GetParam(5)->SetValue(70);
    const auto data = PatchDataOf(written);
    // The address 17CH lies in the second 128-byte part, at 0x7C inside it, so the slot starts at
    // patch offset 252.
    constexpr int slotStart = 1 * 128 + 0x7C; // the slot's address 17CH as a patch data offset
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + slotStart + 8, data.begin() + slotStart + 12),
              (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x0C}));

    VF1AlgorithmList list;
    ASSERT_TRUE(list.LoadFromPatchData(data.data(), data.data() + kHeaderHalfSize));
    auto* loaded = dynamic_cast<VF1EffectSlot*>(list.GetCurrent()->GetBlock(5));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetCurrentSubEffect(), nullptr);
    // The sub-effect is rebuilt from the stored selector, not taken from the writing algorithm.
    EXPECT_EQ(loaded->GetCurrentSubEffect()->GetId(), 0x1A0017u);
    EXPECT_EQ(loaded->GetCurrentSubEffect()->GetName(), "Mod - Short Delay");
    struct Expected {
        int index;
        const char* name;
        int offset, target, value;
    };
    // FX Lvl was never set, so 60 is what the sub-effect starts with; its targets follow on from
    // Dly Time's 99.
    for (const Expected& e : {Expected{4, "Dly\nTime", 8, 99, 300}, Expected{5, "Fdbck", 12, 100, 70},
                              Expected{6, "FX Lvl", 14, 101, 60}}) {
        VF1Param* p = loaded->GetParam(e.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetName(), e.name);
        EXPECT_EQ(p->GetLabel(), "[SDD] ");
        EXPECT_EQ(p->GetOffset(), e.offset);
        EXPECT_EQ(p->GetTarget(), e.target);
        EXPECT_EQ(p->GetValue(), e.value);
        EXPECT_EQ(p->GetOwner(), loaded);
    }
    const VF1MasterEffect& master = *list.GetCurrent()->GetMaster();
    ASSERT_NE(FindTarget(master, 99), nullptr);
    EXPECT_EQ(FindTarget(master, 99)->text, "Mod [SDD]  Dly\nTime");
    // Targets of sub-effects that aren't chosen are left out of the table entirely.
    EXPECT_EQ(FindTarget(master, 51), nullptr) << "the harmonist is not selected";

    // A selector value past the sub-effects reads as the first.
    auto bad = data;
    // Overwrites a byte of the selector's value with 0x0F, which lies past the slot's sub-effects;
    // the load still succeeds with no message.
    bad[static_cast<size_t>(slotStart + 3)] = 0x0F;
    ASSERT_TRUE(list.LoadFromPatchData(bad.data(), bad.data() + kHeaderHalfSize));
    auto* reset = dynamic_cast<VF1EffectSlot*>(list.GetCurrent()->GetBlock(5));
    EXPECT_EQ(reset->GetParam(1)->GetValue(), 0);
    EXPECT_EQ(reset->GetCurrentSubEffect()->GetId(), 0x1A000Du);
    EXPECT_TRUE(messages.Messages().empty());
}

// A multi-mode block writes only the chosen mode's bytes and keeps the others' values.
TEST(MultiModeEffect, ModesShareTheirBytes) {
    VF1Algorithm algorithm(10);
    auto* lofi = dynamic_cast<VF1MultiModeEffect*>(algorithm.GetBlock(1));
    ASSERT_NE(lofi, nullptr);
    lofi->GetParam(2)->SetValue(55); // [RADIO] Tuning
    // Setting the mode selector after the Tuning value checks that a mode switch doesn't lose
    // values set earlier.
    lofi->GetParam(1)->SetValue(2);
    EXPECT_EQ(lofi->GetMode(), 2);
    std::array<uint8_t, 40> bytes{};
    PatchStream out(bytes.data(), bytes.size());
    // Only mode 2's parameters are written, 24 bytes in all, even though the buffer holds 40.
    EXPECT_EQ(lofi->WriteStream(out), 24);
    EXPECT_EQ(
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24),
        (std::vector<uint8_t>{0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 1, 4, 0, 0, 0, 10, 0, 10, 0, 10}));
    EXPECT_EQ(lofi->GetParam(11)->GetLabel(), "[PROCESS] ");
    // Mode 2 has parameters 0 to 11 only, so index 12 returns nullptr.
    EXPECT_EQ(lofi->GetParam(12), nullptr);
    lofi->GetParam(1)->SetValue(0);
    EXPECT_EQ(lofi->GetParam(2)->GetName(), "Tuning");
    // Back in mode 0, parameter 2 is again Tuning and still holds 55, because the modes share
    // their bytes.
    EXPECT_EQ(lofi->GetParam(2)->GetValue(), 55);

    // Wah/Auto-Wah, H = 2: index H + 2 is the [WAH] Dummy in mode 0 and [A-W] "Sens" in mode 1.
    VF1Algorithm guitar(0);
    VF1Effect* wah = guitar.GetBlock(1);
    ASSERT_EQ(wah->GetHeaderCount(), 2);
    EXPECT_TRUE(wah->GetParam(4)->IsDummy());
    // In mode 0 this index is a 12-bit-wide placeholder that keeps the byte layout of the other
    // mode.
    EXPECT_EQ(wah->GetParam(4)->GetWidth(), 12);
    wah->GetParam(1)->SetValue(1);
    EXPECT_EQ(wah->GetParam(4)->GetName(), "Sens");
    EXPECT_EQ(wah->GetParam(4)->GetLabel(), "[A-W] ");
}

// Switching a selector sends the whole block (not a value), rebuilds the Master's table from
// the live parameters and tells the window.
TEST(MultiModeEffect, SwitchingRebuildsTheTargets) {
    VF1Algorithm algorithm(29);
    RecordingWindow window;
    algorithm.SetOwnerWindow(&window);
    VF1Effect* comp = algorithm.GetBlock(0);
    ASSERT_EQ(comp->GetId(), 0x060001u);
    const VF1MasterEffect& master = *algorithm.GetMaster();
    ASSERT_NE(FindTarget(master, 7), nullptr);
    EXPECT_EQ(FindTarget(master, 7)->text, "Comp/Lim [COMP]  Thrshld");
    EXPECT_EQ(FindTarget(master, 13), nullptr);

    RecordingSink sink(algorithm);
    // A selector change sends the whole block and no single values, and causes exactly one layout
    // notice.
    comp->GetParam(1)->SetValue(1);
    EXPECT_EQ(sink.blocks, (std::vector<VF1Effect*>{comp}));
    EXPECT_TRUE(sink.parameters.empty());
    EXPECT_EQ(window.layoutChanges, 1);

    const char* limit[] = {"Thrshld", "Release", "Tone", "Level"};
    for (int i = 0; i < 4; ++i) {
        // After the switch, LIMIT's four parameters take targets 13 to 16, while COMP's numbers 7
        // to 12 disappear from the table.
        const TargetEntry* entry = FindTarget(master, 5 + 8 + i);
        ASSERT_NE(entry, nullptr) << limit[i];
        EXPECT_EQ(entry->text, std::string("Comp/Lim [LIMIT]  ") + limit[i]);
    }
    for (const std::string& text : TableTexts(master))
        EXPECT_EQ(text.find("[COMP]"), std::string::npos) << text;
    for (int t = 7; t <= 12; ++t) EXPECT_EQ(FindTarget(master, t), nullptr) << t;
}

// Randomising a block draws every live parameter after the selector, module or sub-effect
// included, and leaves "FX On/Off" alone; every value stays inside its list.
TEST(Effect, RandomiseAllKeepsFxOnOff) {
    // A fixed seed makes the random draws, and so the selector-change count below, the same on
    // every run.
    SeedRandom(7);
    int selectorsChanged = 0;
    for (const AlgorithmInfo& row : AlgorithmTable()) {
        SCOPED_TRACE(row.longName);
        VF1Algorithm algorithm(row.number);
        for (int b = 0; b + 1 < algorithm.GetBlockCount(); ++b) {
            VF1Effect* block = algorithm.GetBlock(b);
            SCOPED_TRACE(block->GetName());
            // FX On/Off is set to 0 first, so a value of 0 after randomising shows it was not
            // drawn.
            block->SwitchOff();
            for (int round = 0; round < 4; ++round) {
                // Blocks without modules have no selector to compare, so 0 stands for "unchanged".
                const int selector = block->HasModules() ? block->GetParam(1)->GetValue() : 0;
                block->RandomiseAll();
                EXPECT_EQ(block->GetParam(0)->GetValue(), 0);
                if (block->HasModules() && block->GetParam(1)->GetValue() != selector) ++selectorsChanged;
                for (VF1Param* p : block->LiveParams()) {
                    // Dummy parameters are skipped because they are not checked against a value
                    // range.
                    if (p->IsDummy()) continue;
                    EXPECT_GE(p->GetValue(), p->GetMin()) << p->GetName();
                    EXPECT_LE(p->GetValue(), p->GetMax()) << p->GetName();
                }
            }
            // Switching back on must set FX On/Off to 1, so the earlier 0 was not stuck.
            block->SwitchOn();
            EXPECT_EQ(block->GetParam(0)->GetValue(), 1);
        }
    }
    // Across all algorithms, selectors must change more than ten times, which shows that
    // randomising also draws the module or sub-effect.
    EXPECT_GT(selectorsChanged, 10);
}
