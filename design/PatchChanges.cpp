/*
 * Measures where each block's bytes lie in the stream half, compares two states of a patch over
 * those spans and over the header's algorithm, control-assign and name/category ranges, and turns
 * the differences into a send plan. BlockSpans feeds ChangesBetween, whose result feeds
 * PlanEditSend or PlanDragSend; a block message counts kMessageOverhead plus its span's size
 * against kPatchSendBytes for the whole patch.
 */
#include "design/PatchChanges.h"

#include <algorithm>
#include <array>
#include <memory>

#include "model/PatchStream.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"

std::vector<BlockSpan> BlockSpans(VF1Algorithm& patch) {
    // The blocks are written only to measure them: the scratch bytes are discarded, and each span
    // starts at the stream offset just before its block writes.
    std::array<uint8_t, kStreamHalfSize> scratch{};
    PatchStream stream(scratch.data(), scratch.size());
    std::vector<BlockSpan> spans;
    for (int i = 0; i < patch.GetBlockCount(); ++i) {
        VF1Effect& block = *patch.GetBlock(i);
        const int start = static_cast<int>(stream.Offset());
        spans.push_back({start, block.WriteStream(stream), block.GetAddress()});
    }
    return spans;
}

std::vector<BlockSpan> BlockSpans(int algorithmNumber) {
    // Building a number without a row would show the model's message: there is nothing to build.
    if (AlgorithmBlocks(algorithmNumber) == nullptr) return {};
    VF1Algorithm patch(algorithmNumber);
    return BlockSpans(patch);
}

namespace {

bool SameBytes(const PatchData& a, const PatchData& b, int from, int size) {
    return std::equal(a.begin() + from, a.begin() + from + size, b.begin() + from);
}

} // namespace

PatchChanges ChangesBetween(std::span<const BlockSpan> spans, const PatchData& before,
                            const PatchData& after) {
    PatchChanges changes;
    // The algorithm fixes the stream half's layout, so when it differs the spans fit neither state
    // and everything is reported changed without further comparison.
    changes.algorithm = !SameBytes(before, after, kAlgorithmOffset, 4);
    if (changes.algorithm) {
        for (size_t i = 0; i < spans.size(); ++i) changes.blocks.push_back(static_cast<int>(i));
        changes.controlAssigns = true;
        changes.nameOrCategory = true;
        return changes;
    }
    // Spans are measured within the stream half alone, hence the kHeaderHalfSize offset into the
    // whole patch data.
    for (size_t i = 0; i < spans.size(); ++i)
        if (!SameBytes(before, after, kHeaderHalfSize + spans[i].start, spans[i].size))
            changes.blocks.push_back(static_cast<int>(i));
    changes.controlAssigns = !SameBytes(before, after, kControlAssignAreaOffset, kControlAssignAreaSize);
    changes.nameOrCategory = !SameBytes(before, after, kCategoryOffset, kNameEnd - kCategoryOffset);
    return changes;
}

int BlockMessageBytes(const BlockSpan& span) {
    return kMessageOverhead + span.size;
}

namespace {

SendPlan PatchPlan() {
    return {SendKind::Patch, {}, kPatchSendBytes};
}

SendPlan BlocksPlan(std::span<const BlockSpan> spans, const std::vector<int>& blocks) {
    SendPlan plan{SendKind::Blocks, blocks, 0};
    for (const int b : blocks) plan.bytes += BlockMessageBytes(spans[static_cast<size_t>(b)]);
    return plan;
}

// Whether only blocks changed, each of which a block message can carry.
bool OnlyBlocks(std::span<const BlockSpan> spans, const PatchChanges& changes) {
    if (changes.algorithm || changes.controlAssigns || changes.nameOrCategory) return false;
    return std::all_of(changes.blocks.begin(), changes.blocks.end(),
                       [&](int b) { return b >= 0 && static_cast<size_t>(b) < spans.size(); });
}

} // namespace

SendPlan PlanEditSend(std::span<const BlockSpan> spans, const PatchChanges& changes) {
    if (!changes.Any()) return {};
    // Only a single changed block goes as a block message; two or more go as the patch send even
    // when their messages would be smaller.
    if (OnlyBlocks(spans, changes) && changes.blocks.size() == 1) return BlocksPlan(spans, changes.blocks);
    return PatchPlan();
}

SendPlan PlanDragSend(std::span<const BlockSpan> spans, const PatchChanges& changes) {
    if (!changes.Any()) return {};
    if (!OnlyBlocks(spans, changes)) return PatchPlan();
    SendPlan blocks = BlocksPlan(spans, changes.blocks);
    // A tie goes to the block messages: blocks totalling exactly kPatchSendBytes (423) still use
    // the blocks plan.
    return blocks.bytes <= kPatchSendBytes ? blocks : PatchPlan();
}
