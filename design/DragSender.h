#pragma once
// What the unit hears while a morph is dragged: only what changed since the last message, as one
// block message per changed block (or the patch send when that is fewer bytes), and only when the
// wire is free, so that it never carries more than 3125 bytes a second. Once the drag ends the
// window asks again until the unit holds exactly the patch shown. No clock and no I/O of its own:
// the window gives it the time and sends what it plans.

#include <vector>

#include "design/MidiWire.h"
#include "design/PatchChanges.h"

class DragSender {
  public:
    // held: the patch data the unit holds as the drag starts.
    DragSender(std::vector<BlockSpan> spans, const PatchData& held);

    struct Step {
        SendPlan plan;   // what to send now; nothing when nothing changed or the wire is busy
        double wait = 0; // with nothing to send for a busy wire: seconds until asking again is worth it
    };
    // What to send at now for the patch shown.
    Step Next(const PatchData& shown, double now) const;
    // The plan that Next gave for shown has been sent at now.
    void Sent(const PatchData& shown, const SendPlan& plan, double now);

    const PatchData& Held() const { return held; }
    // Whether the unit holds the patch shown.
    bool Settled(const PatchData& shown) const { return held == shown; }

  private:
    std::vector<BlockSpan> spans;
    PatchData held;
    MidiWire wire;
};
