#include "ui/editor/DesignEdits.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "design/DragSender.h"
#include "design/Morph.h"
#include "design/PatchChanges.h"
#include "model/VF1Algorithm.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"
#include "session/PatchSteps.h"

namespace {

// The block messages of a plan, from the patch the window holds (whose blocks write the bytes
// the plan was made from).
bool SendBlocks(EditSession& session, VF1Algorithm& patch, const SendPlan& plan) {
    for (const int b : plan.blocks)
        if (VF1Effect* block = patch.GetBlock(b); block == nullptr || !session.SendBlock(*block)) return false;
    return true;
}

} // namespace

bool PutDesignedPatch(PatchHistory& history, const std::string& label, const PatchData& data) {
    history.Flush();
    VF1Algorithm* patch = history.Current();
    if (patch == nullptr) return false;
    const std::vector<BlockSpan> spans = BlockSpans(*patch);
    const PatchChanges changes = ChangesBetween(spans, patch->GetPatchData(), data);
    if (!changes.Any()) return false;
    const SendPlan plan = PlanEditSend(spans, changes);
    const auto put = [&history, &data] { history.PutPatch(data); };
    // A step of the one block that changed is undone as that block is sent: whole.
    if (plan.kind == SendKind::Blocks) history.RecordBlockAction(label, plan.blocks.front(), put);
    else history.RecordPatchAction(label, PatchStepSend::WithRealTimeEdits, put);
    if (!history.Session().RealTimeEdits()) return true;
    if (plan.kind == SendKind::Blocks) SendBlocks(history.Session(), *history.Current(), plan);
    else history.SendPatch();
    return true;
}

// ---- MorphDrag

MorphDrag::MorphDrag(PatchHistory& history_, QObject* parent)
    : QObject(parent), history(history_), session(history_.Session()) {
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    connect(&wake, &QTimer::timeout, this, &MorphDrag::Pump);
    clock.start();
}

MorphDrag::~MorphDrag() {
    Finish();
}

void MorphDrag::Start(const PatchData& b_) {
    EndDrag();
    // A is what shows as the user edits it, not a state shown for comparison.
    history.Leave();
    VF1Algorithm* patch = history.Current();
    if (patch == nullptr) return;
    a = patch->GetPatchData();
    b = b_;
    started = true;
}

void MorphDrag::MoveTo(double fraction) {
    VF1Algorithm* patch = history.Current();
    if (!started || patch == nullptr) return;
    if (!dragFrom) {
        history.Flush();
        dragFrom = patch->GetPatchData();
        // The unit holds the patch while real-time editing is on; a sender of an earlier drag
        // still knows better what it holds.
        if (session.RealTimeEdits() && sender == nullptr)
            sender = std::make_unique<DragSender>(BlockSpans(*patch), *dragFrom);
    }
    const DesignResult moved = Morph(a, b, fraction);
    if (!moved.Ok()) return;
    if (moved.data != patch->GetPatchData())
        history.RunUnrecorded([this, &moved] { history.PutPatch(moved.data); });
    Pump();
}

void MorphDrag::EndDrag() {
    if (!dragFrom) return;
    const PatchData from = *dragFrom;
    dragFrom.reset();
    history.RecordPatchChange("Morph", from, PatchStepSend::WithRealTimeEdits);
}

void MorphDrag::Finish() {
    EndDrag();
    // The wire frees up within a patch send's time; a few rounds at most.
    for (int round = 0; round < 8 && !Settled(); ++round) {
        wake.stop();
        Pump();
        if (wake.isActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wake.remainingTime() + 1));
            wake.stop();
        }
    }
    wake.stop();
}

bool MorphDrag::Settled() const {
    VF1Algorithm* patch = history.Current();
    return sender == nullptr || patch == nullptr || sender->Settled(patch->GetPatchData());
}

double MorphDrag::Now() const {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void MorphDrag::Pump() {
    VF1Algorithm* patch = history.Current();
    if (sender == nullptr || patch == nullptr) return;
    // Real-time editing turned off: the unit follows nothing now.
    if (!session.RealTimeEdits()) {
        sender.reset();
        return;
    }
    const PatchData shown = patch->GetPatchData();
    const double now = Now();
    const DragSender::Step step = sender->Next(shown, now);
    if (step.plan.kind == SendKind::Nothing) {
        if (step.wait > 0 && !wake.isActive()) wake.start(static_cast<int>(std::ceil(step.wait * 1000)));
        return;
    }
    const bool sent = step.plan.kind == SendKind::Patch ? session.SendEditBuffer(shown)
                                                        : SendBlocks(session, *patch, step.plan);
    // A failed send has been reported; the unit can't be followed through the rest of the morph.
    if (!sent) {
        sender.reset();
        return;
    }
    // The wire is busy from the moment the driver has the bytes: a send that waited for the
    // processor must not make the next one come early.
    sender->Sent(shown, step.plan, Now());
    emit planSent(step.plan.bytes);
}
