// Rearranging banks without a mouse: every drop rule and the Delete key, on two banks of named
// patches and the one-slot holder.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/BankDrop.h"
#include "library/BankFile.h"
#include "library/VF1Bank.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// Tests for rearranging banks: which drop effect the modifier keys pick (ChooseDropEffect), how
// DropPatch moves, copies or swaps a patch within a bank, between two banks or from the one-slot
// holder, and how DeletePatch empties a slot. Every test builds fresh banks from the same bank
// file, so slot i of each reads "Patch i" and any moved name shows where a patch went. After each
// change the tests compare every slot's trimmed name, the modified flags and DropResult.
// ExpectOwnPatches also checks that no patch object ends up shared.
constexpr int kLast = kPatchCount - 1;

// A bank whose slot i holds "Patch i".
std::unique_ptr<VF1Bank> NamedBank() {
    // Each call builds a separate bank from the same file bytes, so bank1 and bank2 in one test
    // start with identical names.
    const std::vector<uint8_t>& file = MakeBankFile();
    return std::make_unique<VF1Bank>(file.data(), file.size());
}

std::string Name(const VF1Bank& bank, int slot) {
    std::string name = bank.GetAt(slot)->GetName();
    // Stored names are padded with trailing spaces, so everything after the last non-space is
    // erased: "Patch 3   " keeps indices 0 to 6 and becomes "Patch 3". An all-space name gives
    // npos, and npos + 1 wraps to 0, leaving an empty string.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// A patch image of its own name, to be told apart from the banks' patches.
PatchImage NamedImage(const std::string& name) {
    // The image uses the algorithm at row 0 and the given name, so the holder's patch reads "Held"
    // and no bank slot can match it.
    return FreshPatchImage(AlgorithmAtRow(0), name, 0);
}

std::string Original(int slot) {
    // The name a slot holds in a bank no drop has touched, matching how NamedBank's file names its
    // slots.
    return "Patch " + std::to_string(slot);
}

// Every bank keeps its own patch objects: as many as it has slots, none twice, none shared.
void ExpectOwnPatches(const std::vector<const VF1Bank*>& banks) {
    // Pointers go into a set, so one patch object appearing twice in a bank, or in two banks,
    // makes the set smaller than the slot total and fails the check.
    std::set<const VF1Patch*> seen;
    size_t total = 0;
    for (const VF1Bank* bank : banks) {
        for (int i = 0; i < bank->GetCount(); ++i) seen.insert(bank->GetAt(i));
        total += static_cast<size_t>(bank->GetCount());
    }
    EXPECT_EQ(seen.size(), total);
}

} // namespace

// The table encodes these rules: no modifier gives Insert whether or not the target is valid, and
// Ctrl alone gives Replace. Alt, Shift or both give Swap, but only onto a valid target and None
// otherwise. Ctrl together with any other modifier falls back to Insert.
TEST(BankDrop, ModifierKeysChooseTheEffect) {
    struct Case {
        bool ctrl, alt, shift, targetValid;
        DropEffect effect;
    };
    const Case cases[] = {
        {false, false, false, true, DropEffect::Insert}, {false, false, false, false, DropEffect::Insert},
        {true, false, false, true, DropEffect::Replace}, {true, false, false, false, DropEffect::Replace},
        {false, true, false, true, DropEffect::Swap},    {false, true, false, false, DropEffect::None},
        {false, false, true, true, DropEffect::Swap},    {false, false, true, false, DropEffect::None},
        {false, true, true, true, DropEffect::Swap},     {true, true, false, true, DropEffect::Insert},
        {true, false, true, true, DropEffect::Insert},   {true, true, true, false, DropEffect::Insert},
    };
    // The streamed flags identify which row of the table failed.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDropEffect(c.ctrl, c.alt, c.shift, c.targetValid), c.effect)
            << "ctrl " << c.ctrl << " alt " << c.alt << " shift " << c.shift << " valid " << c.targetValid;
}

// Each case drops from bank 1 (or the holder) onto bank 1 or bank 2 and names the slots it expects
// afterwards; every other slot of both banks must still hold its original patch.
TEST(BankDrop, DropRules) {
    enum class From { Bank1, Holder };
    enum class Onto { Bank1, Bank2 };
    struct Case {
        const char* what;
        From from;
        // Slot index within the source bank, or 0 for the holder.
        int source;
        Onto onto;
        int row;
        DropEffect effect;
        // Only slots whose name changes need listing; expected() falls back to Original for the
        // rest.
        std::vector<std::pair<int, std::string>> targetSlots; // slot, expected name
        // Checked only when the source is a different bank from the target; a swap between banks
        // lists the source's changed slot here.
        std::vector<std::pair<int, std::string>> sourceSlots;
        // Expected DropResult::selectRow, the row where the dropped patch ends up.
        int selected;
        // Expected both as DropResult::sourceChanged and as the source bank's modified flag.
        bool sourceModified;
        int firstEmptyRow = -1; // made empty before the drop
    };
    // shifted(from, to, by) says each slot s in the range holds Original(s - by). For example,
    // shifted(2, 4, 1) expects slots 2, 3 and 4 to hold Patch 1, 2 and 3, the patches pushed down
    // one row by an insert above them.
    auto shifted = [](int from, int to, int by) {
        std::vector<std::pair<int, std::string>> slots;
        for (int slot = from; slot <= to; ++slot) slots.emplace_back(slot, Original(slot - by));
        return slots;
    };
    // Takes the list by value and appends one slot, so shifted()'s result can be extended inline.
    auto with = [](std::vector<std::pair<int, std::string>> slots, int slot, std::string name) {
        slots.emplace_back(slot, std::move(name));
        return slots;
    };
    // Worked case "A2 moved down onto A5": slot 1 is dropped on row 4, and Patch 2 and Patch 3
    // move up into slots 1 and 2. Patch 1 lands at slot 3, one row above the drop row, and slot 4
    // keeps Patch 4, so selectRow is 3. Inserting into the other bank pushes its last patch out.
    // Inserting onto the last slot replaces it instead of shifting anything.
    const Case cases[] = {
        {"A5 moved up onto A2",
         From::Bank1,
         4,
         Onto::Bank1,
         1,
         DropEffect::Insert,
         with(shifted(2, 4, 1), 1, Original(4)),
         {},
         1,
         false},
        {"A2 moved down onto A5",
         From::Bank1,
         1,
         Onto::Bank1,
         4,
         DropEffect::Insert,
         with(shifted(1, 2, -1), 3, Original(1)),
         {},
         3,
         false},
        {"B101 moved up onto A1",
         From::Bank1,
         kLast,
         Onto::Bank1,
         0,
         DropEffect::Insert,
         with(shifted(1, kLast, 1), 0, Original(kLast)),
         {},
         0,
         false},
        {"A5 inserted at A3 of the other bank, losing its B101",
         From::Bank1,
         4,
         Onto::Bank2,
         2,
         DropEffect::Insert,
         with(shifted(3, kLast, 1), 2, Original(4)),
         {},
         2,
         false},
        {"inserting onto B101 of the same bank replaces it",
         From::Bank1,
         5,
         Onto::Bank1,
         kLast,
         DropEffect::Insert,
         {{kLast, Original(5)}, {5, Original(5)}},
         {},
         kLast,
         false},
        {"inserting onto B101 of the other bank replaces it",
         From::Bank1,
         5,
         Onto::Bank2,
         kLast,
         DropEffect::Insert,
         {{kLast, Original(5)}, {kLast - 1, Original(kLast - 1)}},
         {},
         kLast,
         false},
        {"A8 copied over A10 of the other bank",
         From::Bank1,
         7,
         Onto::Bank2,
         9,
         DropEffect::Replace,
         {{9, Original(7)}},
         {},
         9,
         false},
        {"A8 copied over A10 of the same bank",
         From::Bank1,
         7,
         Onto::Bank1,
         9,
         DropEffect::Replace,
         {{9, Original(7)}, {7, Original(7)}},
         {},
         9,
         false},
        {"Ctrl onto an empty slot fills it",
         From::Bank1,
         7,
         Onto::Bank2,
         20,
         DropEffect::Replace,
         {{20, Original(7)}},
         {},
         20,
         false,
         20},
        {"A4 swapped with A9 of the other bank",
         From::Bank1,
         3,
         Onto::Bank2,
         8,
         DropEffect::Swap,
         {{8, Original(3)}},
         {{3, Original(8)}},
         8,
         true},
        {"A4 swapped with A9 of the same bank",
         From::Bank1,
         3,
         Onto::Bank1,
         8,
         DropEffect::Swap,
         {{8, Original(3)}, {3, Original(8)}},
         {},
         8,
         false},
        {"the holder's patch inserted at B1",
         From::Holder,
         0,
         Onto::Bank2,
         101,
         DropEffect::Insert,
         with(shifted(102, kLast, 1), 101, "Held"),
         {},
         101,
         false},
        {"the holder's patch copied over A1",
         From::Holder,
         0,
         Onto::Bank2,
         0,
         DropEffect::Replace,
         {{0, "Held"}},
         {},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        auto bank1 = NamedBank();
        auto bank2 = NamedBank();
        // The one-slot holder is rebuilt for every case and must keep "Held" however it is used.
        VF1Bank holder(1);
        ASSERT_TRUE(holder.GetAt(0)->SetImage(NamedImage("Held")));

        VF1Bank& source = c.from == From::Holder ? holder : *bank1;
        VF1Bank& target = c.onto == Onto::Bank1 ? *bank1 : *bank2;
        // The bank that is not the target; it changes only when it is the source.
        VF1Bank& other = c.onto == Onto::Bank1 ? *bank2 : *bank1;
        // Only the "Ctrl onto an empty slot" case clears a slot, making the target slot empty
        // before the drop.
        if (c.firstEmptyRow >= 0) target.GetAt(c.firstEmptyRow)->Clear();

        const DropResult result = DropPatch(source, c.source, target, c.row, c.effect);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(result.selectRow, c.selected);
        EXPECT_EQ(result.sourceChanged, c.sourceModified);
        EXPECT_TRUE(target.IsModified());
        // When source and target are the same bank, its flag was already checked as the target's.
        if (&source != &target) {
            EXPECT_EQ(source.IsModified(), c.sourceModified);
        }
        // The holder may be marked modified only when it was the drag source.
        EXPECT_FALSE(holder.IsModified() && c.from != From::Holder);

        // Listed slots override the default: the target is looked up in targetSlots, the source in
        // sourceSlots, and unlisted slots expect their original name.
        auto expected = [&](const VF1Bank& bank, int slot) -> std::string {
            const auto& slots = &bank == &target ? c.targetSlots : c.sourceSlots;
            for (const auto& [s, name] : slots)
                if (s == slot) return name;
            return Original(slot);
        };
        for (int slot = 0; slot < kPatchCount; ++slot) {
            EXPECT_EQ(Name(target, slot), expected(target, slot)) << "target slot " << slot;
            // The non-target bank must be untouched unless it was also the source.
            EXPECT_EQ(Name(other, slot), &other == &source ? expected(other, slot) : Original(slot))
                << "other bank slot " << slot;
        }
        // The holder still reads "Held" after being dragged from, so taking a patch from it never
        // removes it.
        EXPECT_EQ(Name(holder, 0), "Held");
        ExpectOwnPatches({bank1.get(), bank2.get(), &holder});
    }
}

// Drops the rules refuse change nothing and mark nothing.
TEST(BankDrop, RefusedDrops) {
    MessageRecorder messages;
    auto bank1 = NamedBank();
    auto bank2 = NamedBank();
    VF1Bank holder(1);
    holder.GetAt(0)->SetImage(MakePatchImage(9));
    // The two empty slots set up the cases that drag from an empty slot or swap onto one.
    bank1->GetAt(50)->Clear();
    bank2->GetAt(60)->Clear();

    struct Case {
        const char* what;
        VF1Bank* source;
        int index;
        VF1Bank* target;
        int row;
        DropEffect effect;
    };
    const Case cases[] = {
        {"the holder accepts nothing", bank1.get(), 3, &holder, 0, DropEffect::Insert},
        {"not even a copy", bank1.get(), 3, &holder, 0, DropEffect::Replace},
        {"the holder offers no swap", &holder, 0, bank2.get(), 5, DropEffect::Swap},
        {"a swap onto an empty slot", bank1.get(), 3, bank2.get(), 60, DropEffect::Swap},
        {"an empty slot is not dragged", bank1.get(), 50, bank2.get(), 5, DropEffect::Insert},
        {"no effect", bank1.get(), 3, bank2.get(), 5, DropEffect::None},
        {"a patch onto its own row", bank1.get(), 3, bank1.get(), 3, DropEffect::Insert},
        {"copied over itself", bank1.get(), 3, bank1.get(), 3, DropEffect::Replace},
        {"swapped with itself", bank1.get(), 3, bank1.get(), 3, DropEffect::Swap},
        {"a row past the end", bank1.get(), 3, bank2.get(), kPatchCount, DropEffect::Replace},
        {"a row before the start", bank1.get(), 3, bank2.get(), -1, DropEffect::Insert},
        {"a source slot past the end", bank1.get(), kPatchCount, bank2.get(), 5, DropEffect::Insert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused drop reports no change and a selection row of -1.
        const DropResult result = DropPatch(*c.source, c.index, *c.target, c.row, c.effect);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(result.selectRow, -1);
    }
    // Checked after all cases, so none of the twelve refused drops may have marked any bank.
    for (const VF1Bank* bank : {bank1.get(), bank2.get(), &holder}) EXPECT_FALSE(bank->IsModified());
    for (int slot = 0; slot < kPatchCount; ++slot) {
        // A cleared slot reads "empty", and every other slot must keep its original name.
        EXPECT_EQ(Name(*bank1, slot), slot == 50 ? "empty" : Original(slot));
        EXPECT_EQ(Name(*bank2, slot), slot == 60 ? "empty" : Original(slot));
    }
}

TEST(BankDrop, DeleteEmptiesTheSlotAndMovesItToTheEnd) {
    MessageRecorder messages;
    auto bank = NamedBank();
    // Deleting slot 0 pulls each later patch up one row and leaves the empty slot last.
    ASSERT_TRUE(DeletePatch(*bank, 0));
    EXPECT_TRUE(bank->IsModified());
    for (int slot = 0; slot < kLast; ++slot) EXPECT_EQ(Name(*bank, slot), Original(slot + 1));
    EXPECT_EQ(Name(*bank, kLast), "empty");
    EXPECT_FALSE(bank->GetAt(kLast)->IsValid());

    // Once empty, the slot at the end stays where it is.
    bank->ClearModified();
    // An empty last slot cannot be deleted again: the call returns false and does not mark the
    // bank. An index past the end is refused the same way.
    EXPECT_FALSE(DeletePatch(*bank, kLast));
    EXPECT_FALSE(bank->IsModified());
    EXPECT_FALSE(DeletePatch(*bank, kPatchCount));

    // Deleting the second-to-last slot moves its emptiness to the end, so the last two slots are
    // both empty.
    ASSERT_TRUE(DeletePatch(*bank, kLast - 1));
    EXPECT_EQ(Name(*bank, kLast - 1), "empty");
    EXPECT_EQ(Name(*bank, kLast), "empty");
    ExpectOwnPatches({bank.get()});

    VF1Bank holder(1);
    holder.GetAt(0)->SetImage(MakePatchImage(2));
    // The holder has no later slots, so deleting just empties its only slot.
    EXPECT_TRUE(DeletePatch(holder, 0));
    EXPECT_FALSE(holder.GetAt(0)->IsValid());
}

// A bank rearranged by drops is written slot by slot: each image carries its new slot's address.
TEST(BankDrop, WrittenBankFollowsTheNewOrder) {
    MessageRecorder messages;
    auto bank1 = NamedBank();
    auto bank2 = NamedBank();
    // Patch 150 moves up to slot 3, pushing slots 3 to 149 down one. Bank 2's Patch 7 is then
    // inserted at row 120, pushing bank 1's last patch out. Last, bank 2's Patch 9 swaps with bank
    // 1's slot 0.
    ASSERT_TRUE(DropPatch(*bank1, 150, *bank1, 3, DropEffect::Insert).changed);
    ASSERT_TRUE(DropPatch(*bank2, 7, *bank1, 120, DropEffect::Insert).changed);
    ASSERT_TRUE(DropPatch(*bank2, 9, *bank1, 0, DropEffect::Swap).changed);

    const std::vector<uint8_t> written = BankFileBytes(*bank1, 0, ImageDeviceIds::AsTheyAre);
    // Reading the written bytes back as a new bank checks that every image was stored under its
    // new slot.
    VF1Bank reread(written.data(), written.size());
    // The recorder must have collected no messages while the rearranged bank was written and read
    // back.
    EXPECT_TRUE(messages.Messages().empty());
    for (int slot = 0; slot < kPatchCount; ++slot) EXPECT_EQ(Name(reread, slot), Name(*bank1, slot)) << slot;
    EXPECT_EQ(Name(reread, 3), Original(150));
    EXPECT_EQ(Name(reread, 120), Original(7));
    EXPECT_EQ(Name(reread, 0), Original(9));
}
