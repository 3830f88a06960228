#include "design/Morph.h"

#include <algorithm>
#include <cmath>

#include "design/ControlAssigns.h"
#include "design/PatchWork.h"
#include "design/ValueOrder.h"
#include "model/VF1MasterEffect.h"

namespace {

constexpr double kSwitchAt = 0.5;

// The value of the list nearest to the point fraction of the way from a to b (indexes).
int Between(int a, int b, double fraction) {
    return static_cast<int>(std::floor(a + fraction * (b - a) + 0.5));
}

int SelectorOf(VF1Effect& block) {
    VF1Param* selector = block.HasModules() ? block.GetParam(1) : nullptr;
    return selector && selector->IsSetSelector() ? selector->GetValue() : -1;
}

// r takes the morphed value of a and b, three parameters at the same place of the same module.
void MorphValue(const VF1Param& a, const VF1Param& b, VF1Param& r, double fraction) {
    if (a.IsDummy() || a.IsTarget() || a.GetValueType() == nullptr) return;
    const VF1ValueType& type = *a.GetValueType();
    const int ia = type.IndexOf(a.GetValue());
    const int ib = type.IndexOf(b.GetValue());
    if (ia >= 0 && ib >= 0) {
        const std::vector<ValueSegment> segments = ValueSegments(a);
        const ValueSegment& part = SegmentOf(segments, ia);
        if (part.ordered && part.Holds(ib)) {
            r.SetStoredValue(type.ValueAt(Between(ia, ib, fraction)));
            return;
        }
    }
    r.SetStoredValue(fraction < kSwitchAt ? a.GetValue() : b.GetValue());
}

// A control assign's Target: its number switches at one half with its range; the range moves
// between A's and B's when both name the same number for a parameter of the same list.
void MorphTarget(const VF1TargetParam& a, const VF1TargetParam& b, VF1TargetParam& r, double fraction) {
    const bool sameList = a.GetValue() == b.GetValue() && a.GetTargetParam() && b.GetTargetParam() &&
                          a.GetTargetParam()->GetValueType() == b.GetTargetParam()->GetValueType();
    const VF1TargetParam& from = fraction < kSwitchAt ? a : b;
    if (const int entry = r.FindEntry(from.GetValue()); entry >= 0) r.SetValueIndex(entry);
    if (sameList) {
        r.SetTargetMin(Between(a.GetTargetMin(), b.GetTargetMin(), fraction));
        r.SetTargetMax(Between(a.GetTargetMax(), b.GetTargetMax(), fraction));
    } else {
        r.SetTargetMin(from.GetTargetMin());
        r.SetTargetMax(from.GetTargetMax());
    }
}

void MorphBlock(VF1Effect& a, VF1Effect& b, VF1Effect& r, double fraction) {
    const bool otherModule = SelectorOf(a) != SelectorOf(b);
    if (otherModule) {
        if (fraction < kSwitchAt) return; // the result starts as A
        // B's module first, so that the walk below meets B's parameters.
        r.GetParam(1)->SetStoredValue(SelectorOf(b));
    }
    const std::vector<VF1Param*> lb = b.LiveParams();
    const std::vector<VF1Param*> lr = r.LiveParams();
    if (otherModule) {
        for (size_t i = 0; i < lr.size() && i < lb.size(); ++i) lr[i]->SetStoredValue(lb[i]->GetValue());
        return;
    }
    const std::vector<VF1Param*> la = a.LiveParams();
    for (size_t i = 0; i < lr.size() && i < la.size() && i < lb.size(); ++i)
        MorphValue(*la[i], *lb[i], *lr[i], fraction);
}

} // namespace

DesignResult Morph(const PatchData& a, const PatchData& b, double fraction) {
    if (!(fraction >= 0 && fraction <= 1)) return {DesignFailure::OutOfRange, {}};
    const auto workA = PatchWork::Open(a);
    const auto workB = PatchWork::Open(b);
    if (workA == nullptr || workB == nullptr) return {DesignFailure::NoAlgorithm, {}};
    if (workA->Patch().GetNumber() != workB->Patch().GetNumber())
        return {DesignFailure::DifferentAlgorithms, {}};
    if (fraction == 0) return {DesignFailure::None, a};
    if (fraction == 1) {
        PatchData result = b;
        std::copy(a.begin() + kCategoryOffset, a.begin() + kControlAssignAreaOffset,
                  result.begin() + kCategoryOffset);
        return {DesignFailure::None, result};
    }
    const auto work = PatchWork::Open(a);
    VF1Algorithm& pa = workA->Patch();
    VF1Algorithm& pb = workB->Patch();
    VF1Algorithm& r = work->Patch();
    for (int i = 0; i < r.GetBlockCount(); ++i)
        MorphBlock(*pa.GetBlock(i), *pb.GetBlock(i), *r.GetBlock(i), fraction);
    // The table follows the modules now shown; the Targets name entries of it.
    r.RebuildTargets();
    const auto ta = AssignTargets(pa);
    const auto tb = AssignTargets(pb);
    const auto tr = AssignTargets(r);
    for (size_t k = 0; k < tr.size() && k < ta.size() && k < tb.size(); ++k)
        MorphTarget(*ta[k], *tb[k], *tr[k], fraction);
    return {DesignFailure::None, work->Result(workB.get())};
}
