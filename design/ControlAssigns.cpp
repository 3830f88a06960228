/*
 * Each assign's Target is one of the Master's own parameters. Its value is looked up in the
 * Master's target table through FindEntry, and the entry found is then checked for range,
 * repointed or traced to the block that owns it.
 */
#include "design/ControlAssigns.h"

#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"

namespace {

const TargetEntry* EntryOf(VF1Algorithm& patch, const VF1TargetParam& target) {
    const int index = target.FindEntry(target.GetValue());
    // A value with no entry, or a patch without a Master, yields null, and every caller treats
    // null as an assign that holds nothing.
    if (index < 0 || patch.GetMaster() == nullptr) return nullptr;
    return &patch.GetMaster()->GetTargetTable()[static_cast<size_t>(index)];
}

bool Within(int v, const VF1Param& param) {
    const auto u = static_cast<unsigned>(v);
    return u >= static_cast<unsigned>(param.GetMin()) && u <= static_cast<unsigned>(param.GetMax());
}

} // namespace

std::vector<VF1TargetParam*> AssignTargets(VF1Algorithm& patch) {
    std::vector<VF1TargetParam*> targets;
    if (VF1MasterEffect* master = patch.GetMaster())
        for (int i = 0; i < master->OwnParamCount(); ++i)
            if (VF1Param* p = master->GetParam(i); p && p->IsTarget())
                targets.push_back(static_cast<VF1TargetParam*>(p));
    return targets;
}

bool AssignsHold(VF1Algorithm& patch) {
    for (VF1TargetParam* target : AssignTargets(patch)) {
        const TargetEntry* entry = EntryOf(patch, *target);
        if (entry == nullptr || entry->param == nullptr) return false;
        if (!Within(target->GetTargetMin(), *entry->param) || !Within(target->GetTargetMax(), *entry->param))
            return false;
    }
    return true;
}

void RepointAssigns(VF1Algorithm& patch) {
    for (VF1TargetParam* target : AssignTargets(patch))
        if (const TargetEntry* entry = EntryOf(patch, *target);
            entry && entry->param != target->GetTargetParam())
            target->SetValueIndex(target->FindEntry(target->GetValue()));
}

int AssignedBlock(VF1Algorithm& patch, const VF1TargetParam& target) {
    const TargetEntry* entry = EntryOf(patch, target);
    if (entry == nullptr || entry->param == nullptr) return -1;
    const VF1Effect* owner = entry->param->GetOwner();
    for (int i = 0; i < patch.GetBlockCount(); ++i)
        if (patch.GetBlock(i) == owner && !owner->IsMaster()) return i;
    return -1;
}
