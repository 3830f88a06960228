/*
 * Implements patch removal, the current patch's locks, and the observer callbacks that route each
 * edit. Recording always goes to the current recorder, while values and blocks reach the unit only
 * when Heard allows. Members are built in declaration order, so patches gets this session before
 * the history is made, and the history registers itself as the recorder.
 */
#include "session/EditSession.h"

#include <utility>

#include "session/PatchHistory.h"

EditSession::EditSession(RealTimeSink* unit_)
    : unit(unit_), patches(this), history(std::make_unique<PatchHistory>(*this)) {}

EditSession::~EditSession() = default;

void EditSession::RemovePatch(int index) {
    // Refuses to remove the last remaining patch or a bad index.
    if (patches.GetCount() < 2 || index < 0 || index >= patches.GetCount()) return;
    // What is pending belongs to the current patch, which may be the one that goes.
    history->Leave();
    // List, locks and history each drop the same index, then the history follows whichever patch
    // the list made current.
    patches.RemoveAt(index);
    locks.PatchRemoved(index);
    history->PatchRemoved(index);
    history->SetCurrent(patches.GetCurrentIndex());
}

DesignLocks EditSession::CurrentLocks() const {
    const VF1Algorithm* patch = Current();
    return patch ? locks.For(CurrentIndex(), *patch) : DesignLocks{};
}

void EditSession::Unheard(const std::function<void()>& action) {
    // A counter rather than a flag, so nested Unheard calls work; the Leave guard decrements even
    // if action throws.
    ++unheard;
    struct Leave {
        int& count;
        ~Leave() { --count; }
    } leave{unheard};
    action();
}

bool EditSession::SendBlock(VF1Effect& block) {
    // Without a unit this reports false and sends nothing.
    return unit != nullptr && unit->SendBlock(block);
}

bool EditSession::SendEditBuffer(const PatchData& data, RealTimeSink::Delivered delivered) {
    return unit != nullptr && unit->SendEditBuffer(data, std::move(delivered));
}

void EditSession::OnParamEdited(VF1Param& param, int oldValue, bool nested) {
    if (recorder) recorder->OnParamEdited(param, oldValue, nested);
}

void EditSession::OnTargetEdited(VF1TargetParam& target, int oldValue, int oldMin, int oldMax) {
    if (recorder) recorder->OnTargetEdited(target, oldValue, oldMin, oldMax);
}

void EditSession::OnUnitValue(int address, int value, int width) {
    // Heard checks the unit for null before it is dereferenced.
    if (Heard()) unit->SendParameter(address, value, width);
}

void EditSession::OnUnitBlock(VF1Effect& block) {
    if (Heard()) unit->SendBlock(block);
}
