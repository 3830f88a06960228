/*
 * Turns edits into queued UnitLink requests: each Send builds a request, submits it with a
 * completion callback and returns true at once. Report wraps the failure function so that only
 * Failed outcomes reach it, and gives an empty callback when no failure function was given. An
 * edit-buffer send that has both a delivered function and post gets its own callback, which posts
 * delivered once the outcome is Done.
 */
#include "midi/RealTimeLink.h"

#include <array>
#include <utility>

#include "model/PatchLayout.h"
#include "model/PatchStream.h"
#include "model/VF1Effect.h"

RealTimeLink::RealTimeLink(UnitLink& link_, Failed failed_, Post post_)
    : link(link_), failed(std::move(failed_)), post(std::move(post_)) {}

UnitLink::Done RealTimeLink::Report() const {
    if (!failed) return {};
    // Copies failed into the callback, so the callback does not reach back into this object.
    return [failed = failed](const LinkOutcome& outcome) {
        if (outcome.result == LinkResult::Failed) failed(outcome);
    };
}

bool RealTimeLink::SendParameter(int address, int value, int width) {
    link.Submit(SendParameterValue{address, value, width}, Report());
    return true;
}

bool RealTimeLink::SendBlock(VF1Effect& block) {
    // The block writes into a half-stream buffer; only the n bytes it wrote are sent.
    std::array<uint8_t, kStreamHalfSize> bytes{};
    PatchStream stream(bytes.data(), kStreamHalfSize);
    const int n = block.WriteStream(stream);
    link.Submit(SendBlockBytes{block.GetAddress(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)},
                Report());
    return true;
}

bool RealTimeLink::SendEditBuffer(const PatchData& data, Delivered delivered) {
    if (!delivered || !post) {
        link.Submit(SendPatchTo{data, PatchTarget::EditBuffer()}, Report());
        return true;
    }
    link.Submit(SendPatchTo{data, PatchTarget::EditBuffer()},
                [failed = failed, post = post, delivered = std::move(delivered)](const LinkOutcome& outcome) {
                    if (outcome.Done()) post(delivered);
                    else if (outcome.result == LinkResult::Failed && failed) failed(outcome);
                });
    return true;
}
