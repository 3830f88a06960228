#pragma once
// Edits handed to the link to the unit: a parameter's value, a block's bytes taken from the block
// as it stands, or a whole patch for the edit buffer, go out on the link's worker in the order
// given, where a newer value of a parameter replaces a queued one. The edit does not wait for the
// wire. What could not be sent is told to the failure function, on the link's thread; a patch
// delivered is told through post, which runs it on the thread the edits come from.

#include <functional>

#include "midi/UnitLink.h"
#include "model/RealTime.h"

class RealTimeLink : public RealTimeSink {
  public:
    using Failed = std::function<void(const LinkOutcome&)>;
    using Post = std::function<void(std::function<void()>)>;

    // Without post, a patch's delivered function is not run.
    RealTimeLink(UnitLink& link, Failed failed, Post post = {});

    // Both only queue: true once handed to the link.
    bool SendParameter(int address, int value, int width) override;
    bool SendBlock(VF1Effect& block) override;
    bool SendEditBuffer(const PatchData& data, Delivered delivered) override;

  private:
    UnitLink::Done Report() const;

    UnitLink& link;
    Failed failed;
    Post post;
};
