#pragma once
// The patches open for editing and how their edits travel: the open patches with the current one,
// each patch's undo history and block locks, Auto-send and the real-time policy. The session
// observes every patch it opens: an edit goes to its recorder (the session's own history, unless
// another is handed in), and, while real-time edits are on, to the unit through the sender it is
// handed (in the program, the link's real-time edits, which never wait for the wire). Two
// sessions share nothing: a window, a second window and a tool each have their own. A session is
// used from one thread.

#include <functional>
#include <memory>

#include "design/Mutate.h"
#include "model/RealTime.h"
#include "model/VF1Algorithm.h"
#include "session/BlockLocks.h"
#include "session/EditRecorder.h"

class PatchHistory;

class EditSession : private PatchEditObserver {
  public:
    // unit may be null (nothing reaches a unit) and be handed in later.
    explicit EditSession(RealTimeSink* unit = nullptr);
    ~EditSession() override;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // The open patches; every patch the list makes or takes in is observed by this session.
    VF1AlgorithmList& Patches() { return patches; }
    const VF1AlgorithmList& Patches() const { return patches; }
    VF1Algorithm* Current() const { return patches.GetCurrent(); }
    int CurrentIndex() const { return patches.GetCurrentIndex(); }
    // Removes the patch at index with its history and locks (the list keeps its last patch).
    void RemovePatch(int index);

    BlockLocks& Locks() { return locks; }
    const BlockLocks& Locks() const { return locks; }
    // The current patch's locks as the design functions take them.
    DesignLocks CurrentLocks() const;

    // The open patches' undo history and Compare.
    PatchHistory& History() { return *history; }

    // Where edits are recorded: the history, or another recorder (null: nowhere).
    void SetRecorder(EditRecorder* recorder_) { recorder = recorder_; }
    EditRecorder* Recorder() const { return recorder; }
    void SetUnit(RealTimeSink* unit_) { unit = unit_; }

    // "Real-time Edits": each edit of a patch goes to the unit's edit buffer as it is made.
    bool RealTimeEdits() const { return realTimeEdits; }
    void SetRealTimeEdits(bool on) { realTimeEdits = on; }
    // "Auto-send": a change of the whole patch, or another patch chosen, sends the patch.
    bool AutoSend() const { return autoSend; }
    void SetAutoSend(bool on) { autoSend = on; }

    // Runs action with its edits kept from the unit; the recorder still hears them. For changes
    // whose result the caller sends at once (a block randomised, then sent whole).
    void Unheard(const std::function<void()>& action);

    // To the unit whatever the policy (false with no unit): a block as it stands, a patch to the
    // edit buffer. The caller has decided that the unit hears it.
    // delivered runs once the unit has the patch (see RealTimeSink).
    bool SendBlock(VF1Effect& block);
    bool SendEditBuffer(const PatchData& data, RealTimeSink::Delivered delivered = {});
    // The same, sent only while real-time edits are on: an undone block, a patch put back.
    bool HearBlock(VF1Effect& block) { return realTimeEdits && SendBlock(block); }
    bool HearPatch(const PatchData& data) { return realTimeEdits && SendEditBuffer(data); }

  private:
    void OnParamEdited(VF1Param& param, int oldValue, bool nested) override;
    void OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) override;
    void OnUnitValue(int address, int value, int width) override;
    void OnUnitBlock(VF1Effect& block) override;
    bool Heard() const { return realTimeEdits && unheard == 0 && unit != nullptr; }

    RealTimeSink* unit;
    EditRecorder* recorder = nullptr;
    bool realTimeEdits = false;
    bool autoSend = true;
    int unheard = 0;
    BlockLocks locks;
    // Last: its patches point at this session, and the history at them.
    VF1AlgorithmList patches;
    std::unique_ptr<PatchHistory> history;
};
