#include "ui/editor/Randomizer.h"

#include <QString>

#include "midi/VF1MIDI.h"
#include "model/RealTime.h"
#include "model/VF1Algorithm.h"
#include "ui/editor/PatchHistory.h"
#include "ui/editor/PatchSteps.h"

Randomizer::Randomizer(PatchHistory& history_, VF1MIDI& midi_, std::function<void()> sendPatch_)
    : history(history_), midi(midi_), sendPatch(std::move(sendPatch_)) {}

bool Randomizer::NoteMove(bool movedNow) {
    if (!running) return false;
    moved = moved || movedNow;
    return true;
}

bool Randomizer::RunQuietly(const std::function<void()>& randomise) {
    // Every value changes: the unit gets the block or the patch once, not one message per value.
    const bool wasRealTime = RealTimeEdits();
    SetRealTimeEdits(false);
    running = true;
    moved = false;
    randomise();
    running = false;
    SetRealTimeEdits(wasRealTime);
    return moved;
}

void Randomizer::RandomizeEffect(VF1Algorithm& patch) {
    VF1Effect* block = patch.GetSelectedBlock();
    if (block == nullptr || block->IsMaster()) return;
    history.RecordBlockAction(QStringLiteral("Randomize Effect"), patch.GetSelectedIndex(), [this, block] {
        const bool movedOther = RunQuietly([block] { block->RandomiseAll(); });
        if (RealTimeEdits()) midi.SendBlock(*block);
        // A variable-position effect that moved the other one changed more than its block: that
        // change reaches the unit as the edit path sends it, with the whole patch.
        if (movedOther) sendPatch();
    });
}

void Randomizer::RandomizePatch(VF1Algorithm& patch) {
    history.RecordPatchAction(
        QStringLiteral("Randomize Patch"), PatchStepSend::WithRealTimeEdits, [this, &patch] {
            const bool movedOther = RunQuietly([&patch] {
                for (int i = 0; i < patch.GetBlockCount(); ++i)
                    if (VF1Effect* block = patch.GetBlock(i); block && !block->IsMaster())
                        block->RandomiseAll();
            });
            if (RealTimeEdits() || movedOther) sendPatch();
        });
}
