#pragma once
// While it lives, a patch's edits go to a unit's sender (the MIDI object, say) as a session with
// real-time edits on sends them: for the tests and benchmarks that edit a patch of their own.

#include "model/RealTime.h"
#include "model/VF1Algorithm.h"

class PatchToUnit : public PatchEditObserver {
  public:
    PatchToUnit(VF1Algorithm& patch_, RealTimeSink& unit_) : patch(patch_), unit(unit_) {
        patch.SetEditObserver(this);
    }
    ~PatchToUnit() override { patch.SetEditObserver(nullptr); }
    PatchToUnit(const PatchToUnit&) = delete;
    PatchToUnit& operator=(const PatchToUnit&) = delete;

    void OnParamEdited(VF1Param&, int, bool) override {}
    void OnTargetEdited(VF1TargetParam&, int, int, int) override {}
    void OnUnitValue(int address, int value, int width) override { unit.SendParameter(address, value, width); }
    void OnUnitBlock(VF1Effect& block) override { unit.SendBlock(block); }

  private:
    VF1Algorithm& patch;
    RealTimeSink& unit;
};
