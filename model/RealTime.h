#pragma once
// What an open patch tells whoever edits it, and what takes an edit to the unit. A patch is handed
// its observer (VF1Algorithm::SetEditObserver, which its session does for every patch it opens); a
// patch without one, as the design functions and the readers build, tells no one. Whether an edit
// reaches the unit is the observer's decision: the model only says what the unit would have to
// hear to follow it, and knows nothing of MIDI.

#include <functional>

#include "model/PatchLayout.h"

class VF1Effect;
class VF1Param;
class VF1TargetParam;

// What sends edits to the unit's edit buffer: single values, whole blocks, a whole patch.
class RealTimeSink {
  public:
    virtual ~RealTimeSink() = default;
    // address = hi * 256 + lo of the real-time area 20 hi lo; width 2 or 4 data bytes.
    virtual bool SendParameter(int address, int value, int width) = 0;
    // The block's bytes as it stands when called.
    virtual bool SendBlock(VF1Effect& block) = 0;
    // The whole patch to the edit buffer; delivered (if any) runs on the caller's thread once the
    // unit has it, and never when it could not be sent.
    using Delivered = std::function<void()>;
    virtual bool SendEditBuffer(const PatchData& data, Delivered delivered) = 0;
};

// Told of every change a parameter's setters make to a patch, after the value is stored.
class PatchEditObserver {
  public:
    virtual ~PatchEditObserver() = default;
    // nested is true for a change that another change made (a variable-position effect moving the
    // other one).
    virtual void OnParamEdited(VF1Param& param, int oldValue, bool nested) = 0;
    // A control assign's target and its range, which change through setters of their own.
    virtual void OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) = 0;
    // What the unit has to hear of the change to follow it: a value at address (as
    // RealTimeSink::SendParameter takes it), or the whole block (a module chosen).
    virtual void OnUnitValue(int address, int value, int width) = 0;
    virtual void OnUnitBlock(VF1Effect& block) = 0;
};
