#pragma once
// What changed between two states of one patch, block by block, and what the unit has to hear of
// it while the user edits in real time: a block message carries one block's bytes, the patch send
// carries everything. Plain functions of bytes; the window turns a plan into messages.

#include <span>
#include <vector>

#include "model/PatchLayout.h"

class VF1Algorithm;

// Where a block's bytes lie in the stream half of the patch data, and where its block message puts
// them in the unit (a1 in the high byte, a2 in the low byte). A block's bytes take the same place
// whatever module it shows, so the spans belong to the algorithm.
struct BlockSpan {
    int start;
    int size;
    int address;
};

// The spans of the patch's blocks in block order, the Master last; empty for an algorithm number
// the unit doesn't have.
std::vector<BlockSpan> BlockSpans(VF1Algorithm& patch);
std::vector<BlockSpan> BlockSpans(int algorithmNumber);

struct PatchChanges {
    bool algorithm = false;      // the states are patches of different algorithms: all of it differs
    std::vector<int> blocks;     // the blocks whose bytes differ, in block order
    bool controlAssigns = false; // the control-assign area of the header half
    bool nameOrCategory = false;

    bool Any() const { return algorithm || !blocks.empty() || controlAssigns || nameOrCategory; }
};

// What differs between before and after, two states of the patch whose spans are given.
PatchChanges ChangesBetween(std::span<const BlockSpan> spans, const PatchData& before,
                            const PatchData& after);

// What reaches the wire: a block message is one DT1 frame around the block's bytes; the patch send
// is the two halves of the patch data and the closing message.
inline constexpr int kPatchSendBytes = 2 * kMessageOverhead + kPatchDataSize + kTerminatorSize;
static_assert(kPatchSendBytes == 423);
int BlockMessageBytes(const BlockSpan& span);

enum class SendKind {
    Nothing,
    Blocks, // one block message for each block of the plan, in block order
    Patch,  // the patch send, as Auto-send sends the patch
};

struct SendPlan {
    SendKind kind = SendKind::Nothing;
    std::vector<int> blocks;
    int bytes = 0; // what the plan puts on the wire
};

// After a mutation or a kept candidate: one block message when one block changed; the patch when
// more than one did, or when what changed lies outside the blocks (control assigns, name,
// category, the algorithm). Never one message per parameter.
SendPlan PlanEditSend(std::span<const BlockSpan> spans, const PatchChanges& changes);

// While a morph is dragged: one message per changed block (however many of its values changed),
// or the patch send when that is fewer bytes or when what changed lies outside the blocks.
SendPlan PlanDragSend(std::span<const BlockSpan> spans, const PatchChanges& changes);
