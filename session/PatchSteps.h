#pragma once
// The steps of the editor's history (PatchHistory). A step keeps only what one change did to the
// current patch (values, a block's bytes, the whole patch, or its name and category) and puts it
// back through the same setters a control uses, so that with real-time editing on the unit hears
// an undo as it heard the edit.

#include <cstdint>
#include <string>
#include <vector>

#include "model/PatchLayout.h"
#include "session/UndoStack.h"

class PatchHistory;
class VF1Algorithm;
class VF1Effect;
class VF1Param;
class VF1TargetParam;

// A block's stream bytes, as the patch data holds them.
std::vector<uint8_t> BlockBytes(VF1Effect& block);
// The live parameter at index in the block's walk, or null.
VF1Param* ParamAt(VF1Algorithm& patch, int block, int index);

// A step of the history: what it puts back is not recorded as another change.
class Step : public UndoStep {
  public:
    Step(PatchHistory& history, std::string text);

    void Undo() override;
    void Redo() override;

  protected:
    virtual void Apply(bool back) = 0;

    PatchHistory& history;

  private:
    void Run(bool back);
};

// One or more values of the current patch, put back through the parameters' setters.
class ParamStep : public Step {
  public:
    struct Change {
        int block;
        int index;
        bool nested;
        bool target;
        int oldValue, newValue;
        int oldMin, newMin, oldMax, newMax;
        bool Unchanged() const { return oldValue == newValue && oldMin == newMin && oldMax == newMax; }
    };

    ParamStep(PatchHistory& history, std::string text, std::vector<Change> changes, int64_t at);

    int MergeKind() const override;
    bool MergeWith(const UndoStep& other) override;
    bool Obsolete() const override;

  protected:
    void Apply(bool back) override;

  private:
    static void SetTarget(VF1TargetParam& target, const Change& c, bool back);
    bool SameControls(const ParamStep& next) const;

    std::vector<Change> changes;
    int64_t at;
};

// A block's worth: its stream bytes read back, and the block sent whole as its edit sent it.
class BlockStep : public Step {
  public:
    // control: the selector whose steps merge, or -1 for a step that never merges.
    BlockStep(PatchHistory& history, std::string text, int block, int control, std::vector<uint8_t> before,
              std::vector<uint8_t> after, int64_t at);

    int MergeKind() const override;
    bool MergeWith(const UndoStep& other) override;
    bool Obsolete() const override;

  protected:
    void Apply(bool back) override;

  private:
    int block;
    int control;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    int64_t at;
};

// Whether a whole patch's step sends the patch on undo and redo even without real-time editing.
enum class PatchStepSend { WithRealTimeEdits, Always };

// A whole patch: rebuilt from its data and sent as Auto-send sends a changed patch.
class PatchStep : public Step {
  public:
    PatchStep(PatchHistory& history, std::string text, const PatchData& before, const PatchData& after,
              PatchStepSend send);

  protected:
    void Apply(bool back) override;

  private:
    PatchData before;
    PatchData after;
    PatchStepSend send;
};

// The name or the category, set as their boxes set them; the patch goes to the unit as it did
// when the box was left.
class HeaderStep : public Step {
  public:
    HeaderStep(PatchHistory& history, std::string text, std::string oldName, std::string newName,
               int oldCategory, int newCategory);

  protected:
    void Apply(bool back) override;

  private:
    std::string oldName, newName;
    int oldCategory, newCategory;
};
