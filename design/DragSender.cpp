/*
 * Next compares the shown patch with held, and waits on the wire before planning anything. Sent
 * moves the sent bytes into held and books them on the wire, so Next always works from what the
 * unit already has.
 */
#include "design/DragSender.h"

#include <algorithm>
#include <utility>

DragSender::DragSender(std::vector<BlockSpan> spans_, const PatchData& held_)
    : spans(std::move(spans_)), held(held_) {}

DragSender::Step DragSender::Next(const PatchData& shown, double now) const {
    const PatchChanges changes = ChangesBetween(spans, held, shown);
    if (!changes.Any()) return {};
    // A busy wire returns only the wait, with an empty plan.
    if (const double wait = wire.WaitAt(now); wait > 0) return {{}, wait};
    return {PlanDragSend(spans, changes), 0};
}

void DragSender::Sent(const PatchData& shown, const SendPlan& plan, double now) {
    if (plan.kind == SendKind::Nothing) return;
    if (plan.kind == SendKind::Patch) {
        held = shown;
    } else {
        // Only the spans that were sent enter held, so blocks that changed during the send still
        // differ and go next time.
        for (const int b : plan.blocks) {
            const BlockSpan& span = spans[static_cast<size_t>(b)];
            const auto from = static_cast<ptrdiff_t>(kHeaderHalfSize + span.start);
            std::copy(shown.begin() + from, shown.begin() + from + span.size, held.begin() + from);
        }
    }
    wire.Carry(plan.bytes, now);
}
