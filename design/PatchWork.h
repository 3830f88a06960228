#pragma once
// A patch opened from its data for a design function to work on: the algorithm the bytes describe,
// built as loading builds it, and the bytes the work ends with. What the work leaves as it was
// keeps its bytes exactly; only what changed is written anew.

#include <memory>
#include <vector>

#include "design/PatchChanges.h"
#include "model/PatchLayout.h"
#include "model/VF1Algorithm.h"

class PatchWork {
  public:
    // Null when the data names no algorithm of the unit (the model has shown its message).
    static std::unique_ptr<PatchWork> Open(const PatchData& data);

    VF1Algorithm& Patch() { return *patch; }
    const std::vector<BlockSpan>& Spans() const { return spans; }
    const PatchData& Source() const { return source; }

    // The patch data now. A block (and the control-assign area) that holds the values it was
    // opened with keeps the source's bytes; one that holds other's opening values takes other's
    // bytes; any other is written anew. Name and category are the source's.
    PatchData Result(const PatchWork* other = nullptr) const;

  private:
    PatchWork(const PatchData& data, std::unique_ptr<VF1Algorithm> patch);

    PatchData source;
    std::unique_ptr<VF1Algorithm> patch;
    std::vector<BlockSpan> spans;
    PatchData opened; // the patch as the model writes it right after opening
};
