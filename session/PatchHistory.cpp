/*
 * Records an undo history per open patch and implements Compare. Parameter edits arrive through
 * OnParamEdited and OnTargetEdited and gather in Pending, which keeps each parameter's first old
 * value. Flush turns them into one step, either at once from the public entry points or later
 * through the deferred call ScheduleFlush queues. Snapshot holds the current patch as the last
 * step left it; every Push takes it again, and steps are built by comparing the patch with it.
 * Actions that change the patch themselves run through RunUnrecorded, so their own parameter edits
 * never become pending changes.
 */
#include "session/PatchHistory.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "session/EditSession.h"
#include "session/PatchSteps.h"

namespace {

// Steady time does not jump when the wall clock is set; its readings, through now, go to BlockStep
// and ParamStep.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// One per open patch, at the same index as the patch list.
struct PatchHistory::Entry {
    UndoStack stack;
    PatchData reference{};
    // While true, the patch shows reference, and edited holds what the user had.
    bool comparing = false;
    PatchData edited{};
};

// What changed since the last step, in the order it changed.
struct PatchHistory::Pending {
    std::vector<ParamStep::Change> changes;
    // The first selector that changed, which makes the step a block's worth.
    int selectorBlock = -1;
    int selectorIndex = -1;
    std::string name;
};

// The current patch as the last step left it.
struct PatchHistory::Snapshot {
    PatchData data{};
    std::vector<std::vector<uint8_t>> blocks;
    std::string name;
    int category = 0;
};

PatchHistory::PatchHistory(EditSession& session_)
    : session(session_), self(std::make_shared<PatchHistory*>(this)), pending(std::make_unique<Pending>()),
      snapshot(std::make_unique<Snapshot>()), now(SteadyMilliseconds) {
    session.SetRecorder(this);
}

PatchHistory::~PatchHistory() {
    // Clears the recorder only if it is still this history, so a recorder set later stays.
    if (session.Recorder() == this) session.SetRecorder(nullptr);
}

int PatchHistory::AddListener(std::function<void()> listener) {
    listeners.emplace_back(nextListener, std::move(listener));
    // Ids only grow, so a removed listener's id is not handed out again.
    return nextListener++;
}

void PatchHistory::RemoveListener(int id) {
    std::erase_if(listeners, [id](const auto& l) { return l.first == id; });
}

void PatchHistory::Changed() {
    // A copy: a listener may add or remove listeners.
    const auto told = listeners;
    for (const auto& l : told) l.second();
}

VF1Algorithm* PatchHistory::Current() const {
    return session.Current();
}

bool PatchHistory::PutPatch(const PatchData& data) {
    if (editor) return editor->PutPatchData(data);
    return session.Patches().ReplaceCurrentFromPatchData(data.data(), data.data() + kHeaderHalfSize);
}

void PatchHistory::ShowRestored(int block) {
    if (editor) editor->ShowRestoredPatch(block);
}

void PatchHistory::SendPatch() {
    if (editor) editor->SendEditedPatch();
    else if (session.AutoSend() && Current()) session.SendEditBuffer(Current()->GetPatchData());
}

PatchHistory::Entry* PatchHistory::CurrentEntry() const {
    // Null when current is -1 or past the entries.
    return current >= 0 && current < PatchCount() ? entries[static_cast<size_t>(current)].get() : nullptr;
}

const UndoStack* PatchHistory::Steps(int index) const {
    return index >= 0 && index < PatchCount() ? &entries[static_cast<size_t>(index)]->stack : nullptr;
}

void PatchHistory::PatchAdded(VF1Algorithm& patch) {
    // Flushed first, so pending changes land on the patch they were made on; the reference is the
    // patch on arrival, so a new patch counts as unedited.
    Flush();
    auto entry = std::make_unique<Entry>();
    entry->reference = patch.GetPatchData();
    entries.push_back(std::move(entry));
    Changed();
}

// Records the arrival as an undoable change: from becomes the reference, so the patch shows as
// edited, and one step leads from from to its present state; if nothing differs, it is a plain
// addition.
void PatchHistory::PatchAddedAsChange(VF1Algorithm& patch, const PatchData& from, const std::string& label) {
    PatchAdded(patch);
    const PatchData now = patch.GetPatchData();
    if (now == from) return;
    Entry& entry = *entries.back();
    entry.reference = from;
    entry.stack.Push(std::make_unique<PatchStep>(*this, label, from, now, PatchStepSend::WithRealTimeEdits));
    Changed();
}

void PatchHistory::PatchRemoved(int index) {
    Flush();
    if (index < 0 || index >= PatchCount()) return;
    entries.erase(entries.begin() + index);
    // Removing the current patch leaves no entry until SetCurrent; removing one before it shifts
    // it, e.g. current 3 with row 1 removed becomes 2.
    if (current == index) current = -1;
    else if (current > index) --current;
    Changed();
}

void PatchHistory::Leave() {
    Flush();
    // A comparison is ended by Compare itself, so the patch is left in its edited state.
    if (IsComparing()) Compare();
}

void PatchHistory::SetCurrent(int index) {
    Flush();
    current = index;
    TakeSnapshot();
    Changed();
}

void PatchHistory::TakeSnapshot() {
    VF1Algorithm* patch = Current();
    if (patch == nullptr) return;
    snapshot->data = patch->GetPatchData();
    snapshot->blocks.clear();
    // A byte copy per block lets a later step tell which blocks changed.
    for (int i = 0; i < patch->GetBlockCount(); ++i)
        snapshot->blocks.push_back(BlockBytes(*patch->GetBlock(i)));
    snapshot->name = patch->GetName();
    snapshot->category = patch->GetCategory();
}

void PatchHistory::RunUnrecorded(const std::function<void()>& action) {
    // Saves and restores the previous flag so that nested calls keep the outer setting.
    const bool was = recording;
    recording = false;
    action();
    recording = was;
}

// Finds the parameter by pointer among each block's live parameters; changes keep this block and
// index, and Flush resolves them again through ParamAt.
bool PatchHistory::Locate(const VF1Param& param, int& block, int& index) const {
    VF1Algorithm* patch = Current();
    if (patch == nullptr) return false;
    for (int b = 0; b < patch->GetBlockCount(); ++b) {
        const std::vector<VF1Param*> live = patch->GetBlock(b)->LiveParams();
        const auto at = std::find(live.begin(), live.end(), &param);
        if (at != live.end()) {
            block = b;
            index = static_cast<int>(at - live.begin());
            return true;
        }
    }
    return false;
}

namespace {
// The first change of a parameter since the last step holds its old state; later ones add nothing.
void NoteChange(std::vector<ParamStep::Change>& changes, const ParamStep::Change& change) {
    // Keyed on block and index. Example: a value moved 10 to 12 to 15 before a flush keeps one
    // change with old value 10, and Flush reads 15 as the new value.
    const auto known = std::find_if(changes.begin(), changes.end(), [&change](const ParamStep::Change& c) {
        return c.block == change.block && c.index == change.index;
    });
    if (known == changes.end()) changes.push_back(change);
}
} // namespace

void PatchHistory::OnParamEdited(VF1Param& param, int oldValue, bool nested) {
    int block = 0;
    int index = 0;
    // Edits are ignored while not recording, with no current entry, or for a parameter outside the
    // current patch.
    if (!recording || CurrentEntry() == nullptr || !Locate(param, block, index)) return;
    NoteChange(pending->changes, {block, index, nested, false, oldValue, 0, 0, 0, 0, 0});
    // Only the first selector that changed decides the block step.
    if (param.IsSetSelector() && pending->selectorBlock < 0) {
        pending->selectorBlock = block;
        pending->selectorIndex = index;
    }
    // The first change made by the user names the step.
    if (pending->name.empty() && !nested) pending->name = param.OneLineName();
    ScheduleFlush();
}

void PatchHistory::OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) {
    int block = 0;
    int index = 0;
    if (!recording || CurrentEntry() == nullptr || !Locate(target, block, index)) return;
    // A target keeps its old range too, for the undo to restore.
    NoteChange(pending->changes, {block, index, false, true, oldValue, 0, oldMin, 0, oldMax, 0});
    if (pending->name.empty()) pending->name = target.OneLineName();
    ScheduleFlush();
}

void PatchHistory::ScheduleFlush() {
    // At most one deferred flush is queued; with no defer function, changes wait for the next
    // entry point that flushes.
    if (flushQueued) return;
    if (!defer) return;
    flushQueued = true;
    defer([alive = std::weak_ptr<PatchHistory*>(self)] {
        if (const auto history = alive.lock()) (*history)->Flush();
    });
}

void PatchHistory::Flush() {
    // Cleared first, so a flush run directly also lets the next edit queue another.
    flushQueued = false;
    if (pending->changes.empty()) return;
    Pending taken = std::move(*pending);
    *pending = Pending{};
    VF1Algorithm* patch = Current();
    // With no current patch or entry, the taken changes are dropped.
    if (patch == nullptr || CurrentEntry() == nullptr) return;
    // An edit made while comparing first turns the comparison into a step of its own.
    EndComparison();

    if (taken.selectorBlock >= 0) {
        // A selector changed the block's parameter set: the step keeps the block's bytes, or the
        // whole patch if more than the block changed.
        const int b = taken.selectorBlock;
        // Only blocks that the snapshot covers are compared.
        bool othersSame = true;
        for (int i = 0; i < patch->GetBlockCount(); ++i)
            if (i != b && i < static_cast<int>(snapshot->blocks.size()) &&
                BlockBytes(*patch->GetBlock(i)) != snapshot->blocks[static_cast<size_t>(i)])
                othersSame = false;
        if (othersSame && b < static_cast<int>(snapshot->blocks.size()))
            Push(std::make_unique<BlockStep>(*this, taken.name, b, taken.selectorIndex,
                                             snapshot->blocks[static_cast<size_t>(b)],
                                             BlockBytes(*patch->GetBlock(b)), now()));
        else
            Push(std::make_unique<PatchStep>(*this, taken.name, snapshot->data, patch->GetPatchData(),
                                             PatchStepSend::WithRealTimeEdits));
        return;
    }

    // New values are read from the patch as it stands now.
    for (ParamStep::Change& c : taken.changes) {
        VF1Param* p = ParamAt(*patch, c.block, c.index);
        if (p == nullptr) continue;
        c.newValue = p->GetValue();
        if (c.target) {
            auto& target = static_cast<VF1TargetParam&>(*p);
            c.newMin = target.GetTargetMin();
            c.newMax = target.GetTargetMax();
        }
    }
    // Changes that came back to their old value are dropped, e.g. 10 to 12 to 10.
    std::erase_if(taken.changes, [](const ParamStep::Change& c) { return c.Unchanged(); });
    if (taken.changes.empty()) return;
    // A nested change listed before the change it followed from (it cannot be, but the order of
    // the list is the order undo reverses) would be set first: keep the user's changes first.
    std::stable_partition(taken.changes.begin(), taken.changes.end(),
                          [](const ParamStep::Change& c) { return !c.nested; });
    Push(std::make_unique<ParamStep>(*this, taken.name, std::move(taken.changes), now()));
}

// The snapshot is taken again, so the next step is measured against this state.
void PatchHistory::Push(std::unique_ptr<UndoStep> step) {
    Entry* entry = CurrentEntry();
    if (entry == nullptr) return;
    entry->stack.Push(std::move(step));
    TakeSnapshot();
    Changed();
}

void PatchHistory::RecordBlockAction(const std::string& label, int block, const std::function<void()>& action) {
    // Runs the action unrecorded and records its whole result as one step; with no current entry,
    // the action just runs.
    Flush();
    VF1Algorithm* patch = Current();
    if (patch == nullptr || CurrentEntry() == nullptr) {
        action();
        return;
    }
    EndComparison();
    RunUnrecorded(action);
    // Read again rather than reusing the earlier pointer, as the action may have replaced the
    // current patch.
    patch = Current();
    bool othersSame = true;
    for (int i = 0; i < patch->GetBlockCount(); ++i)
        if (i != block && i < static_cast<int>(snapshot->blocks.size()) &&
            BlockBytes(*patch->GetBlock(i)) != snapshot->blocks[static_cast<size_t>(i)])
            othersSame = false;
    const PatchData after = patch->GetPatchData();
    // An action that changed nothing records no step.
    if (after == snapshot->data) return;
    // A block of -1 or out of range, or changes in other blocks, make a whole-patch step.
    if (othersSame && block >= 0 && block < static_cast<int>(snapshot->blocks.size()))
        Push(std::make_unique<BlockStep>(*this, label, block, -1,
                                         snapshot->blocks[static_cast<size_t>(block)],
                                         BlockBytes(*patch->GetBlock(block)), now()));
    else
        Push(std::make_unique<PatchStep>(*this, label, snapshot->data, after,
                                         PatchStepSend::WithRealTimeEdits));
}

void PatchHistory::RecordPatchAction(const std::string& label, PatchStepSend send,
                                     const std::function<void()>& action) {
    Flush();
    if (Current() == nullptr || CurrentEntry() == nullptr) {
        action();
        return;
    }
    EndComparison();
    RunUnrecorded(action);
    const PatchData after = Current()->GetPatchData();
    // Always a whole-patch step, with the sending policy chosen by the caller.
    if (after != snapshot->data) Push(std::make_unique<PatchStep>(*this, label, snapshot->data, after, send));
}

void PatchHistory::RecordHeaderChange(const std::string& label) {
    Flush();
    VF1Algorithm* patch = Current();
    if (patch == nullptr || CurrentEntry() == nullptr) return;
    // Called after the header change; no step when name and category match the snapshot.
    if (patch->GetName() == snapshot->name && patch->GetCategory() == snapshot->category) return;
    EndComparison();
    Push(std::make_unique<HeaderStep>(*this, label, snapshot->name, patch->GetName(), snapshot->category,
                                      patch->GetCategory()));
}

void PatchHistory::RecordPatchChange(const std::string& label, const PatchData& before, PatchStepSend send) {
    Flush();
    VF1Algorithm* patch = Current();
    if (patch == nullptr || CurrentEntry() == nullptr) return;
    EndComparison();
    const PatchData after = patch->GetPatchData();
    // The caller supplies before, since the change is already made; with no difference, the
    // snapshot is still refreshed to match the patch.
    if (after != before) Push(std::make_unique<PatchStep>(*this, label, before, after, send));
    else TakeSnapshot();
}

void PatchHistory::Undo() {
    Flush();
    // While comparing, the first undo only brings the edited state back.
    if (IsComparing()) {
        Compare();
        return;
    }
    if (Entry* entry = CurrentEntry(); entry && entry->stack.CanUndo()) {
        entry->stack.Undo();
        Changed();
    }
}

void PatchHistory::Redo() {
    Flush();
    // Redo ends a comparison first, so it applies to the edited state.
    if (IsComparing()) Compare();
    if (Entry* entry = CurrentEntry(); entry && entry->stack.CanRedo()) {
        entry->stack.Redo();
        Changed();
    }
}

bool PatchHistory::CanUndo() {
    // Flushing first lets edits not yet recorded count as undoable.
    Flush();
    const Entry* entry = CurrentEntry();
    return entry && entry->stack.CanUndo();
}

bool PatchHistory::CanRedo() {
    Flush();
    const Entry* entry = CurrentEntry();
    return entry && entry->stack.CanRedo();
}

std::string PatchHistory::UndoText() {
    // The menu text carries the step's label when there is one.
    return CanUndo() ? "Undo " + CurrentEntry()->stack.UndoText() : "Undo";
}

std::string PatchHistory::RedoText() {
    return CanRedo() ? "Redo " + CurrentEntry()->stack.RedoText() : "Redo";
}

void PatchHistory::MarkStored() {
    Flush();
    Entry* entry = CurrentEntry();
    VF1Algorithm* patch = Current();
    if (entry == nullptr || patch == nullptr) return;
    // What was saved or sent is what shows, compared or not.
    entry->comparing = false;
    entry->reference = patch->GetPatchData();
    Changed();
}

bool PatchHistory::IsEdited(int index) const {
    if (index < 0 || index >= PatchCount()) return false;
    const Entry& entry = *entries[static_cast<size_t>(index)];
    // Compares the edited state, even while comparing, with the reference.
    return EditedState(index) != entry.reference;
}

const PatchData& PatchHistory::Reference(int index) const {
    // at() throws on an index out of range.
    return entries.at(static_cast<size_t>(index))->reference;
}

void PatchHistory::SetReference(int index, const PatchData& data) {
    if (index < 0 || index >= PatchCount()) return;
    entries[static_cast<size_t>(index)]->reference = data;
    Changed();
}

PatchData PatchHistory::EditedState(int index) const {
    const Entry& entry = *entries.at(static_cast<size_t>(index));
    // While comparing, the patch shows the reference, so the edited state lives in the entry.
    if (entry.comparing) return entry.edited;
    VF1Algorithm* patch = session.Patches().GetAt(index);
    // A missing patch counts as unedited.
    return patch ? patch->GetPatchData() : entry.reference;
}

bool PatchHistory::ShowsStoredState() const {
    const Entry* entry = CurrentEntry();
    return entry && entry->comparing;
}

bool PatchHistory::IsComparing() {
    // An edit not yet recorded has ended the comparison already.
    Flush();
    const Entry* entry = CurrentEntry();
    return entry && entry->comparing;
}

void PatchHistory::Compare() {
    Flush();
    Entry* entry = CurrentEntry();
    VF1Algorithm* patch = Current();
    if (entry == nullptr || patch == nullptr) return;
    if (entry->comparing) {
        entry->comparing = false;
        // Unrecorded, so the swap itself makes no step.
        RunUnrecorded([this, entry] { PutPatch(entry->edited); });
    } else {
        const PatchData edited = patch->GetPatchData();
        // Nothing to compare with: the patch is as it was stored.
        if (edited == entry->reference) return;
        entry->edited = edited;
        entry->comparing = true;
        RunUnrecorded([this, entry] { PutPatch(entry->reference); });
    }
    // Sent only with real-time edits on; the new snapshot makes later edits start from the state
    // now shown.
    if (session.RealTimeEdits()) SendPatch();
    TakeSnapshot();
    Changed();
}

void PatchHistory::EndComparison() {
    Entry* entry = CurrentEntry();
    if (entry == nullptr || !entry->comparing) return;
    // An edit made while the stored state shows starts from it: the edited state it replaces
    // stays one undo away.
    entry->comparing = false;
    // The step leads from the edited state to the reference, so one undo brings the edited state
    // back.
    if (entry->reference != entry->edited)
        entry->stack.Push(std::make_unique<PatchStep>(*this, "Compare", entry->edited, entry->reference,
                                                      PatchStepSend::WithRealTimeEdits));
    Changed();
}
