/*
 * Keeps block locks per patch-list row, indexed by row position and tagged with the algorithm
 * number they were set under. Find treats a row whose algorithm differs from the patch's as
 * absent, so IsLocked and For report the defaults without erasing it, and SetLocked overwrites
 * such a row before recording. A non-Master block is locked only when listed; the Master block is
 * locked unless its row unlocks it.
 */
#include "session/BlockLocks.h"

#include "model/VF1Algorithm.h"

void BlockLocks::PatchRemoved(int index) {
    // Erasing shifts later rows down by one, so they stay aligned with the list's indices; an
    // out-of-range index is ignored.
    if (index >= 0 && index < static_cast<int>(rows.size())) rows.erase(rows.begin() + index);
}

const BlockLocks::Row* BlockLocks::Find(int index, const VF1Algorithm& patch) const {
    if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
    const Row& row = rows[static_cast<size_t>(index)];
    return row.algorithm == patch.GetNumber() ? &row : nullptr;
}

bool BlockLocks::IsLocked(int index, const VF1Algorithm& patch, int block) const {
    const VF1Effect* effect = patch.GetBlock(block);
    if (effect == nullptr) return false;
    const Row* row = Find(index, patch);
    // With no matching row, the Master counts as locked and every other block as unlocked.
    if (effect->IsMaster()) return row == nullptr || !row->masterUnlocked;
    return row != nullptr && row->blocks.count(block) > 0;
}

void BlockLocks::SetLocked(int index, const VF1Algorithm& patch, int block, bool locked) {
    const VF1Effect* effect = patch.GetBlock(block);
    if (index < 0 || effect == nullptr) return;
    // Rows added to reach index are default ones: algorithm -1, no locked blocks, Master locked.
    if (index >= static_cast<int>(rows.size())) rows.resize(static_cast<size_t>(index) + 1);
    Row& row = rows[static_cast<size_t>(index)];
    // Locks set under another algorithm are dropped before this one is recorded.
    if (row.algorithm != patch.GetNumber()) row = Row{patch.GetNumber(), {}, false};
    if (effect->IsMaster()) row.masterUnlocked = !locked;
    else if (locked) row.blocks.insert(block);
    else row.blocks.erase(block);
}

DesignLocks BlockLocks::For(int index, const VF1Algorithm& patch) const {
    DesignLocks locks;
    // The switches choice is session-wide, so it is copied even when the row has no locks.
    locks.switchesUnlocked = switchesUnlocked;
    if (const Row* row = Find(index, patch)) {
        locks.blocks.assign(row->blocks.begin(), row->blocks.end());
        locks.masterUnlocked = row->masterUnlocked;
    }
    return locks;
}
