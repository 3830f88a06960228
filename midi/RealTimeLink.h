#pragma once
// Real-time edits handed to the link to the unit: a parameter's value, or a block's bytes taken
// from the block as it stands, go out on the link's worker, where a newer value of a parameter
// replaces a queued one. The edit does not wait for the wire. What could not be sent is told to
// the failure function, on the link's thread.

#include <functional>

#include "midi/UnitLink.h"
#include "model/RealTime.h"

class RealTimeLink : public RealTimeSink {
  public:
    using Failed = std::function<void(const LinkOutcome&)>;

    RealTimeLink(UnitLink& link, Failed failed);

    // Both only queue: true once handed to the link.
    bool SendParameter(int address, int value, int width) override;
    bool SendBlock(VF1Effect& block) override;

  private:
    UnitLink::Done Report() const;

    UnitLink& link;
    Failed failed;
};
