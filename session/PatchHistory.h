#pragma once
// The history of an edit session's open patches. Every change made to an open patch is a step
// that Undo takes back and Redo makes again; each open patch keeps a history of its own. A step
// keeps only what it changed (a value, a block's bytes, or a whole patch where the whole patch
// changed) and puts it back through the same setters a control uses, so that with real-time
// editing on the unit hears an undo as it heard the edit.
//
// Compare shows the patch as it was opened or last saved or sent, and back.
//
// The changes of one gesture become one step: they are taken together once the caller's thread
// is free again (the deferral it hands in), or at the next call that reads the history.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/PatchLayout.h"
#include "session/EditRecorder.h"
#include "session/UndoStack.h"

class EditSession;
class VF1Algorithm;
enum class PatchStepSend;

// What the history asks of a window that shows the current patch.
class PatchEditor {
  public:
    virtual ~PatchEditor() = default;
    // The current patch changed under the diagram: show it again, with block selected (-1 keeps
    // the selection), and its name, category and algorithm in their boxes.
    virtual void ShowRestoredPatch(int block) = 0;
    // Puts a patch built from data in place of the current one and shows it.
    virtual bool PutPatchData(const PatchData& data) = 0;
    // The patch send that Auto-send makes after a change of the whole patch.
    virtual void SendEditedPatch() = 0;
};

class PatchHistory : public EditRecorder {
  public:
    explicit PatchHistory(EditSession& session);
    ~PatchHistory() override;
    PatchHistory(const PatchHistory&) = delete;
    PatchHistory& operator=(const PatchHistory&) = delete;

    // The window that shows the session's current patch, or null. Without one, a step puts a
    // patch back into the session's list itself and a whole patch goes out as Auto-send says.
    void SetEditor(PatchEditor* editor_) { editor = editor_; }
    // How pending changes are taken later on the caller's thread: run is called once the present
    // gesture is over (a window posts it to its event loop). Without one they wait for the next
    // call that reads the history.
    void SetDeferral(std::function<void(std::function<void()> run)> defer_) { defer = std::move(defer_); }
    // Told after each change of the open patches or their state (a step, an undo, a comparison,
    // an open or a removal). Returns a number for RemoveListener.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);

    // The patch list: a patch was appended (its history starts empty, and it is unedited), one was
    // removed (its history goes with it), one became current.
    void PatchAdded(VF1Algorithm& patch);
    // A patch was appended that is another state changed (a kept hill-climb candidate): its history
    // starts with the change from from as one step named label, and Compare shows from.
    void PatchAddedAsChange(VF1Algorithm& patch, const PatchData& from, const std::string& label);
    void PatchRemoved(int index);
    // Before another patch becomes current: pending changes become a step of the patch they were
    // made to, and a comparison ends on the edited state.
    void Leave();
    void SetCurrent(int index);
    int CurrentIndex() const { return current; }
    int PatchCount() const { return static_cast<int>(entries.size()); }
    // The steps of the patch at index, or null.
    const UndoStack* Steps(int index) const;

    // The current patch was saved or sent: Compare shows this state from now on, and the patch
    // counts as unedited until it changes again.
    void MarkStored();
    // A patch differs from the state it was opened, saved or sent in (while comparing, the edited
    // state counts).
    bool IsEdited(int index) const;
    const PatchData& Reference(int index) const;
    // What the patch at index was opened as, when that was not its present state (a patch kept
    // across a crash reopens edited).
    void SetReference(int index, const PatchData& data);
    // The patch at index as the user edited it: while comparing, the state Compare hides.
    PatchData EditedState(int index) const;

    // Runs action, which changes the current patch, and records all it changed as one step named
    // label: a block's step when only that block changed, else a whole patch's. With
    // PatchStepSend::Always, undo and redo of a whole patch send it as Auto-send does even without
    // real-time editing (as a change of algorithm does).
    void RecordBlockAction(const std::string& label, int block, const std::function<void()>& action);
    void RecordPatchAction(const std::string& label, PatchStepSend send, const std::function<void()>& action);
    // The name or category of the current patch changed (already stored in the patch).
    void RecordHeaderChange(const std::string& label);
    // The current patch was changed from before over a while, each change put in unrecorded (a
    // morph dragged): all of it becomes one step.
    void RecordPatchChange(const std::string& label, const PatchData& before, PatchStepSend send);

    void Undo();
    void Redo();
    bool CanUndo();
    bool CanRedo();
    // "Undo <what>" and "Redo <what>", or "Undo" and "Redo" when there is nothing to take.
    std::string UndoText();
    std::string RedoText();

    // Switches the current patch between its edited state and its stored one.
    void Compare();
    bool IsComparing();
    // The current patch shows its stored state now, Compare on (without recording what is
    // pending first, as IsComparing does): what the window's display says.
    bool ShowsStoredState() const;

    // Records the changes made since the last step now; otherwise this happens once the deferral
    // runs, so that all one gesture changes is one step.
    void Flush();
    // The clock steps are merged by (milliseconds); tests set their own.
    void SetClock(std::function<int64_t()> clock) { now = std::move(clock); }

    // EditRecorder.
    void OnParamEdited(VF1Param& param, int oldValue, bool nested) override;
    void OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) override;

    // Used by the steps and the design windows.
    EditSession& Session() { return session; }
    VF1Algorithm* Current() const;
    // Puts a patch built from data in place of the current one (the editor shows it).
    bool PutPatch(const PatchData& data);
    void ShowRestored(int block);
    // The current patch as Auto-send sends a changed patch.
    void SendPatch();
    // Changes made inside are not recorded (a step being undone or redone, a comparison).
    void RunUnrecorded(const std::function<void()>& action);
    // The last known state of the current patch follows the patch again.
    void TakeSnapshot();

  private:
    struct Entry;
    struct Pending;
    struct Snapshot;

    Entry* CurrentEntry() const;
    void Push(std::unique_ptr<UndoStep> step);
    void Changed();
    void ScheduleFlush();
    void EndComparison();
    // Where a parameter of the current patch lives: its block and its index in the block's walk.
    bool Locate(const VF1Param& param, int& block, int& index) const;

    EditSession& session;
    PatchEditor* editor = nullptr;
    std::function<void(std::function<void()>)> defer;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextListener = 1;
    // Lets a deferred flush that comes after the history is gone know it.
    std::shared_ptr<PatchHistory*> self;
    std::vector<std::unique_ptr<Entry>> entries;
    int current = -1;
    std::unique_ptr<Pending> pending;
    std::unique_ptr<Snapshot> snapshot;
    bool recording = true;
    bool flushQueued = false;
    std::function<int64_t()> now;
};
