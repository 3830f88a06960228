#pragma once
// What records the edits of a session's patches (its undo history).

class VF1Param;
class VF1TargetParam;

class EditRecorder {
  public:
    virtual ~EditRecorder() = default;
    // After the value is stored; nested for a change another change made.
    virtual void OnParamEdited(VF1Param& param, int oldValue, bool nested) = 0;
    virtual void OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) = 0;
};
