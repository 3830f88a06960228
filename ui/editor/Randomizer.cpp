#include "ui/editor/Randomizer.h"

#include <QString>

#include <algorithm>

#include "model/VF1Algorithm.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"
#include "session/PatchSteps.h"

namespace {

bool Locked(const DesignLocks& locks, int block) {
    return std::find(locks.blocks.begin(), locks.blocks.end(), block) != locks.blocks.end();
}

int IndexOf(VF1Algorithm& patch, const VF1Effect* block) {
    for (int i = 0; i < patch.GetBlockCount(); ++i)
        if (patch.GetBlock(i) == block) return i;
    return -1;
}

// The places of the two variable-position blocks, and whether each is locked; nothing to keep
// unless exactly one of them is.
struct Places {
    VF1Param* position[2] = {nullptr, nullptr};
    int was[2] = {0, 0};
    bool locked[2] = {false, false};

    Places(VF1Algorithm& patch, const DesignLocks& locks) {
        VF1Effect* const* blocks = patch.GetPositionBlocks();
        for (int k = 0; k < 2; ++k) {
            if (blocks[k] == nullptr || blocks[k]->GetPositionParam() == nullptr) return;
            position[k] = blocks[k]->GetPositionParam();
            was[k] = position[k]->GetValue();
            locked[k] = Locked(locks, IndexOf(patch, blocks[k]));
        }
    }
    // A locked block pushed out of its place takes it back, and the block that pushed it its own.
    // True when it had to.
    bool Restore() {
        if (position[0] == nullptr || position[1] == nullptr || locked[0] == locked[1]) return false;
        const int held = locked[0] ? 0 : 1;
        if (position[held]->GetValue() == was[held]) return false;
        for (int k = 0; k < 2; ++k) position[k]->SetStoredValue(was[k]);
        return true;
    }
};

} // namespace

Randomizer::Randomizer(PatchHistory& history_, EditSession& session_, std::function<void()> sendPatch_)
    : history(history_), session(session_), sendPatch(std::move(sendPatch_)) {}

bool Randomizer::NoteMove(bool movedNow) {
    if (!running) return false;
    moved = moved || movedNow;
    return true;
}

bool Randomizer::RunQuietly(VF1Algorithm& patch, const DesignLocks& locks,
                            const std::function<void()>& randomise) {
    // Every value changes: the unit gets the block or the patch once, not one message per value.
    session.Unheard([&] {
        running = true;
        moved = false;
        Places places(patch, locks);
        randomise();
        // Both blocks back where they were: nothing moved after all.
        if (places.Restore()) moved = false;
        running = false;
    });
    return moved;
}

void Randomizer::RandomizeEffect(VF1Algorithm& patch, const DesignLocks& locks) {
    VF1Effect* block = patch.GetSelectedBlock();
    if (block == nullptr || block->IsMaster() || Locked(locks, patch.GetSelectedIndex())) return;
    history.RecordBlockAction("Randomize Effect", patch.GetSelectedIndex(), [&, block] {
        const bool movedOther = RunQuietly(patch, locks, [block] { block->RandomiseAll(); });
        session.HearBlock(*block);
        // A variable-position effect that moved the other one changed more than its block: that
        // change reaches the unit as the edit path sends it, with the whole patch.
        if (movedOther) sendPatch();
    });
}

void Randomizer::RandomizePatch(VF1Algorithm& patch, const DesignLocks& locks) {
    history.RecordPatchAction("Randomize Patch", PatchStepSend::WithRealTimeEdits, [&] {
        const bool movedOther = RunQuietly(patch, locks, [&] {
            for (int i = 0; i < patch.GetBlockCount(); ++i)
                if (VF1Effect* block = patch.GetBlock(i); block && !block->IsMaster() && !Locked(locks, i))
                    block->RandomiseAll();
        });
        if (session.RealTimeEdits() || movedOther) sendPatch();
    });
}
