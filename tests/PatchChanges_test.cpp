// What changed between two states of a patch and what the unit hears of it: block by block for a
// mutation, within the wire's 3125 bytes a second for a morph drag, ending with the unit holding the
// patch shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/DragSender.h"
#include "design/MidiWire.h"
#include "design/Morph.h"
#include "design/PatchChanges.h"
#include "midi/SysExMessages.h"
#include "midi/drivers/VirtualUnit.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/DesignFixture.h"

namespace {

int Linear(int address) {
    return (address >> 8) * 128 + (address & 0x7F);
}

// The messages a plan stands for, built as the program builds them.
std::vector<std::vector<uint8_t>> Messages(const SendPlan& plan, std::span<const BlockSpan> spans,
                                           const PatchData& shown) {
    std::vector<std::vector<uint8_t>> messages;
    if (plan.kind == SendKind::Patch)
        messages.push_back(PatchSendMessages(shown, PatchTarget::EditBuffer(), 0));
    for (const int b : plan.blocks) {
        const BlockSpan& span = spans[static_cast<size_t>(b)];
        messages.push_back(BlockMessage(
            span.address, std::span<const uint8_t>(shown.data() + kHeaderHalfSize + span.start, span.size),
            0));
    }
    return messages;
}

} // namespace

// For every algorithm, the blocks' bytes follow one another from the stream's start, the Master
// last, and each block message puts them where they lie in the patch data.
TEST(PatchChanges, BlockSpansTileTheStreamWhereTheUnitPutsThem) {
    for (int n = 0; n < kAlgorithmCount; ++n) {
        const std::vector<BlockSpan> spans = BlockSpans(n);
        ASSERT_FALSE(spans.empty());
        int next = 0;
        for (const BlockSpan& span : spans) {
            EXPECT_EQ(span.start, next) << "algorithm " << n;
            EXPECT_EQ(Linear(span.address), kHeaderHalfSize + span.start) << "algorithm " << n;
            next += span.size;
        }
        EXPECT_LE(next, kStreamHalfSize);
    }
    EXPECT_TRUE(BlockSpans(40).empty());
}

// What changed, and what each plan sends for it.
TEST(PatchChanges, ChangesAndPlans) {
    const PatchData base = VariedPatch(0, 1); // "Gtr Multi 1": ten blocks, the Master last
    const std::vector<BlockSpan> spans = BlockSpans(0);
    const int block = BlockMessageBytes(spans[0]);
    auto poke = [&](PatchData data, int at) {
        data[static_cast<size_t>(at)] ^= 1;
        return data;
    };
    auto inBlock = [&](int b) { return kHeaderHalfSize + spans[static_cast<size_t>(b)].start + 1; };
    const PatchData allBlocks = [&] {
        PatchData d = base;
        for (size_t b = 0; b < spans.size(); ++b)
            d[static_cast<size_t>(kHeaderHalfSize + spans[b].start)] ^= 1;
        return d;
    }();
    int everyBlock = 0;
    for (const BlockSpan& span : spans) everyBlock += BlockMessageBytes(span);
    struct Case {
        const char* what;
        PatchData after;
        std::vector<int> blocks;
        bool assigns, name;
        SendPlan edit, drag;
    };
    const Case cases[] = {
        {"nothing", base, {}, false, false, {}, {}},
        {"one block",
         poke(base, inBlock(0)),
         {0},
         false,
         false,
         {SendKind::Blocks, {0}, block},
         {SendKind::Blocks, {0}, block}},
        {"two blocks",
         poke(poke(base, inBlock(0)), inBlock(3)),
         {0, 3},
         false,
         false,
         {SendKind::Patch, {}, kPatchSendBytes},
         {SendKind::Blocks, {0, 3}, block + BlockMessageBytes(spans[3])}},
        // Ten block messages are still fewer bytes than the patch.
        {"every block",
         allBlocks,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         false,
         false,
         {SendKind::Patch, {}, kPatchSendBytes},
         {SendKind::Blocks, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, everyBlock}},
        {"a control assign",
         poke(base, kControlAssignAreaOffset + 40),
         {},
         true,
         false,
         {SendKind::Patch, {}, kPatchSendBytes},
         {SendKind::Patch, {}, kPatchSendBytes}},
        {"the name",
         poke(base, kNameOffset + 3),
         {},
         false,
         true,
         {SendKind::Patch, {}, kPatchSendBytes},
         {SendKind::Patch, {}, kPatchSendBytes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PatchChanges changes = ChangesBetween(spans, base, c.after);
        EXPECT_EQ(changes.blocks, c.blocks);
        EXPECT_EQ(changes.controlAssigns, c.assigns);
        EXPECT_EQ(changes.nameOrCategory, c.name);
        for (const auto& [plan, expected] : {std::pair{PlanEditSend(spans, changes), c.edit},
                                             std::pair{PlanDragSend(spans, changes), c.drag}}) {
            EXPECT_EQ(plan.kind, expected.kind);
            EXPECT_EQ(plan.blocks, expected.blocks);
            EXPECT_EQ(plan.bytes, expected.bytes);
            // The bytes a plan counts are those of the messages the program builds for it.
            size_t bytes = 0;
            for (const auto& m : Messages(plan, spans, c.after)) bytes += m.size();
            EXPECT_EQ(static_cast<int>(bytes), plan.bytes);
        }
    }
    const PatchChanges other = ChangesBetween(spans, base, VariedPatch(5, 1));
    EXPECT_TRUE(other.algorithm);
    EXPECT_EQ(PlanEditSend(spans, other).kind, SendKind::Patch);
}

TEST(PatchChanges, TheWireIsBusyWhileAMessageGoesOut) {
    MidiWire wire;
    EXPECT_EQ(wire.WaitAt(0), 0);
    wire.Carry(3125, 1.0); // one second of bytes
    EXPECT_DOUBLE_EQ(wire.WaitAt(1.25), 0.75);
    EXPECT_EQ(wire.WaitAt(2.0), 0);
    wire.Carry(625, 2.5); // a free wire starts at once
    EXPECT_DOUBLE_EQ(wire.FreeAt(), 2.7);
    wire.Carry(625, 2.6); // a busy one when it is free
    EXPECT_DOUBLE_EQ(wire.FreeAt(), 2.9);
}

// A morph dragged from A to B and back part of the way in two seconds, the slider read sixty times a
// second, over the virtual unit: no message starts before the one before it has gone out at 3125
// bytes a second, several changes of a block go as one message, and once the drag ends the unit's
// edit buffer holds exactly the patch shown.
TEST(PatchChanges, AMorphDragKeepsToTheWireAndEndsWithTheUnitHoldingThePatch) {
    for (const int n : {0, 2, 9, 22, 29}) {
        SCOPED_TRACE("algorithm " + std::to_string(n));
        const PatchData a = VariedPatch(n, 11);
        const PatchData b = VariedPatch(n, 12);
        VirtualUnit unit([](const uint8_t*, size_t) {}, 0);
        unit.SetPatch(-1, a);
        const std::vector<BlockSpan> spans = BlockSpans(n);
        DragSender sender(spans, a);
        struct Sent {
            double at;
            int bytes;
        };
        std::vector<Sent> sent;
        int changedSteps = 0;
        PatchData shown = a;
        PatchData before = a;
        auto tick = [&](double now) {
            const DragSender::Step step = sender.Next(shown, now);
            if (step.plan.kind == SendKind::Nothing) return;
            for (const auto& m : Messages(step.plan, spans, shown)) unit.Receive(m.data(), m.size());
            sent.push_back({now, step.plan.bytes});
            sender.Sent(shown, step.plan, now);
        };
        const int frames = 120;
        for (int k = 0; k <= frames; ++k) {
            const double now = k / 60.0;
            const double position = k <= 90 ? k / 90.0 : 1 - (k - 90) / 100.0;
            shown = Morph(a, b, position).data;
            if (shown != before) ++changedSteps;
            before = shown;
            tick(now);
        }
        // The drag has ended: the window asks again until the unit holds what it shows.
        for (int k = frames + 1; !sender.Settled(shown) && k < frames + 600; ++k) tick(k / 60.0);
        EXPECT_TRUE(sender.Settled(shown));
        EXPECT_EQ(unit.Patch(-1), shown);
        ASSERT_FALSE(sent.empty());
        EXPECT_LT(sent.size(), static_cast<size_t>(changedSteps));
        for (size_t i = 1; i < sent.size(); ++i)
            EXPECT_GE(sent[i].at + 1e-9, sent[i - 1].at + sent[i - 1].bytes / 3125.0) << "message " << i;
        EXPECT_EQ(unit.BadMessages(), 0);
    }
}
