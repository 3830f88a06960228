/*
 * Implements the history's step kinds, each holding only the before and after of what it changed.
 * On Undo or Redo, Step::Run calls Apply inside PatchHistory::RunUnrecorded, so the setters it
 * uses are not recorded as a new change. ParamStep replays single values by block and walk index,
 * BlockStep reads a block's stream bytes back, PatchStep replaces the whole patch, and HeaderStep
 * sets the name and category. ParamStep and BlockStep also take in a later step of the same
 * control within kMergeWindowMs, which UndoStack::Push offers them.
 */
#include "session/PatchSteps.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/PatchStream.h"
#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"

namespace {

// Steps of one control that follow each other within this time are one step.
constexpr int64_t kMergeWindowMs = 1000;

// Distinct kinds, so UndoStack::Push offers a ParamStep only to a ParamStep and a BlockStep only
// to a BlockStep; the static_casts in MergeWith rely on that.
enum StepId { kParamStepId = 1, kBlockStepId = 2 };

} // namespace

std::vector<uint8_t> BlockBytes(VF1Effect& block) {
    std::array<uint8_t, kStreamHalfSize> scratch{};
    PatchStream stream(scratch.data(), scratch.size());
    // Only the n bytes WriteStream reports are kept, so Obsolete compares before and after by the
    // block's real content and not by the unused scratch.
    const int n = block.WriteStream(stream);
    return {scratch.begin(), scratch.begin() + n};
}

VF1Param* ParamAt(VF1Algorithm& patch, int block, int index) {
    VF1Effect* effect = patch.GetBlock(block);
    if (effect == nullptr) return nullptr;
    const std::vector<VF1Param*> live = effect->LiveParams();
    // A block or index that the current patch does not have gives null, and the callers then skip
    // that change.
    return index >= 0 && index < static_cast<int>(live.size()) ? live[static_cast<size_t>(index)] : nullptr;
}

// ---- Step

Step::Step(PatchHistory& history_, std::string text) : UndoStep(std::move(text)), history(history_) {}

void Step::Undo() {
    Run(true);
}

void Step::Redo() {
    Run(false);
}

void Step::Run(bool back) {
    history.RunUnrecorded([this, back] { Apply(back); });
    // The snapshot is taken after the restore, so the next recorded change is measured from the
    // restored state and not from the state before the undo.
    history.TakeSnapshot();
}

// ---- ParamStep

ParamStep::ParamStep(PatchHistory& history, std::string text, std::vector<Change> changes_, int64_t at_)
    : Step(history, std::move(text)), changes(std::move(changes_)), at(at_) {}

int ParamStep::MergeKind() const {
    return kParamStepId;
}

bool ParamStep::Obsolete() const {
    return std::all_of(changes.begin(), changes.end(), [](const Change& c) { return c.Unchanged(); });
}

bool ParamStep::MergeWith(const UndoStep& other) {
    const auto* next = static_cast<const ParamStep*>(&other);
    // at becomes the later step's time on each merge, so a drag keeps merging while every gap
    // stays within 1000 ms; for example, steps at 5000 and 5800 merge, but a step at 6900 after
    // them does not.
    if (next->at - at > kMergeWindowMs || !SameControls(*next)) return false;
    for (const Change& c : next->changes) {
        const auto mine = std::find_if(changes.begin(), changes.end(), [&c](const Change& m) {
            return m.block == c.block && m.index == c.index;
        });
        if (mine == changes.end()) {
            changes.push_back(c);
            continue;
        }
        // This step's old values stay and the later step's new values replace its own, so one undo
        // returns to the state before the first change; a control the later step touched first is
        // appended with both of its values.
        mine->newValue = c.newValue;
        mine->newMin = c.newMin;
        mine->newMax = c.newMax;
    }
    at = next->at;
    return true;
}

void ParamStep::Apply(bool back) {
    VF1Algorithm* patch = history.Current();
    if (patch == nullptr) return;
    // The values the user set, in the order they were set (backwards for undo); the values that
    // followed from them follow again.
    auto setOne = [&](const Change& c) {
        VF1Param* p = ParamAt(*patch, c.block, c.index);
        if (p == nullptr || c.nested) return;
        if (c.target) SetTarget(static_cast<VF1TargetParam&>(*p), c, back);
        else p->SetValue(back ? c.oldValue : c.newValue);
    };
    if (back) std::for_each(changes.rbegin(), changes.rend(), setOne);
    else std::for_each(changes.begin(), changes.end(), setOne);
    // A value that did not follow (which the unit's own rules should never allow) is put right
    // quietly, and the unit gets the whole patch.
    bool mended = false;
    // The nested changes that setOne skipped are checked here too; only targets are left out of
    // the check.
    for (const Change& c : changes) {
        VF1Param* p = ParamAt(*patch, c.block, c.index);
        const int want = back ? c.oldValue : c.newValue;
        if (p && !c.target && p->GetValue() != want) {
            p->SetStoredValue(want);
            mended = true;
        }
    }
    history.ShowRestored(changes.front().block);
    // The whole patch is sent only when a value had to be mended, and only with real-time editing
    // on.
    if (mended && history.Session().RealTimeEdits()) history.SendPatch();
}

void ParamStep::SetTarget(VF1TargetParam& target, const Change& c, bool back) {
    const int value = back ? c.oldValue : c.newValue;
    const int min = back ? c.oldMin : c.newMin;
    const int max = back ? c.oldMax : c.newMax;
    // As the control does it: another target comes with its range.
    const bool newTarget = target.GetValue() != value;
    if (newTarget) {
        const int entry = target.FindEntry(value);
        if (entry >= 0) target.SetValueIndex(entry);
        else target.SetStoredValue(value);
    }
    // A new target always gets both bounds set again; for the same target only a changed bound is
    // set, so min 0 to 10 with max unchanged calls only SetTargetMin.
    if (newTarget || target.GetTargetMin() != min) target.SetTargetMin(min);
    if (newTarget || target.GetTargetMax() != max) target.SetTargetMax(max);
}

bool ParamStep::SameControls(const ParamStep& next) const {
    auto topLevel = [](const std::vector<Change>& list) {
        std::vector<std::pair<int, int>> keys;
        for (const Change& c : list)
            if (!c.nested) keys.emplace_back(c.block, c.index);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    };
    // The comparison uses the sorted, deduplicated (block, index) pairs of the non-nested changes
    // only, so values that merely followed from a control do not stop two steps of that control
    // from merging.
    return topLevel(changes) == topLevel(next.changes);
}

// ---- BlockStep

BlockStep::BlockStep(PatchHistory& history, std::string text, int block_, int control_,
                     std::vector<uint8_t> before_, std::vector<uint8_t> after_, int64_t at_)
    : Step(history, std::move(text)), block(block_), control(control_), before(std::move(before_)),
      after(std::move(after_)), at(at_) {}

// UndoStack::Push never offers a merge to a step of kind -1.
int BlockStep::MergeKind() const {
    // Only the steps of one control (a selector's thumb moving through its values) merge.
    return control >= 0 ? kBlockStepId : -1;
}

bool BlockStep::Obsolete() const {
    return before == after;
}

bool BlockStep::MergeWith(const UndoStep& other) {
    const auto* next = static_cast<const BlockStep*>(&other);
    if (next->block != block || next->control != control || next->at - at > kMergeWindowMs) return false;
    // before stays as first recorded, so a selector moved away and back makes before equal after,
    // and Push then drops the step as obsolete.
    after = next->after;
    at = next->at;
    return true;
}

void BlockStep::Apply(bool back) {
    VF1Algorithm* patch = history.Current();
    VF1Effect* effect = patch ? patch->GetBlock(block) : nullptr;
    if (effect == nullptr) return;
    std::vector<uint8_t> bytes = back ? before : after;
    PatchStream stream(bytes.data(), bytes.size());
    effect->ReadStream(stream);
    patch->RebuildTargets();
    history.Session().HearBlock(*effect);
    history.ShowRestored(block);
}

// ---- PatchStep

PatchStep::PatchStep(PatchHistory& history, std::string text, const PatchData& before_,
                     const PatchData& after_, PatchStepSend send_)
    : Step(history, std::move(text)), before(before_), after(after_), send(send_) {}

void PatchStep::Apply(bool back) {
    if (!history.PutPatch(back ? before : after)) return;
    // A failed PutPatch sends nothing.
    if (send == PatchStepSend::Always || history.Session().RealTimeEdits()) history.SendPatch();
}

// ---- HeaderStep

HeaderStep::HeaderStep(PatchHistory& history, std::string text, std::string oldName_, std::string newName_,
                       int oldCategory_, int newCategory_)
    : Step(history, std::move(text)), oldName(std::move(oldName_)), newName(std::move(newName_)),
      oldCategory(oldCategory_), newCategory(newCategory_) {}

void HeaderStep::Apply(bool back) {
    VF1Algorithm* patch = history.Current();
    if (patch == nullptr) return;
    patch->SetName(back ? oldName : newName);
    patch->SetCategory(back ? oldCategory : newCategory);
    history.ShowRestored(-1);
    // The patch is sent on each header undo and redo, whether or not real-time editing is on.
    history.SendPatch();
}
