#include "design/Mutate.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "design/ControlAssigns.h"
#include "design/DesignDraws.h"
#include "design/PatchWork.h"
#include "design/ValueOrder.h"
#include "model/Random.h"
#include "model/TypeCodes.h"

namespace {

class Mutation {
  public:
    Mutation(VF1Algorithm& patch, const MutateOptions& options)
        : patch(patch), options(options), amount(options.amount / 100.0),
          big(options.amount > kBigChangeThreshold),
          bigChance(big ? (options.amount - kBigChangeThreshold) / (100.0 - kBigChangeThreshold) : 0) {}

    void Run() {
        if (options.amount <= 0) return;
        for (int b = 0; b < patch.GetBlockCount(); ++b)
            if (Reaches(b)) MutateBlock(*patch.GetBlock(b));
    }

  private:
    // Whether the mutation may change block b.
    bool Reaches(int b) const {
        const VF1Effect* block = patch.GetBlock(b);
        if (block == nullptr) return false;
        if (options.block >= 0 && b != options.block) return false;
        if (block->IsMaster() && !options.locks.masterUnlocked) return false;
        const auto& locked = options.locks.blocks;
        return std::find(locked.begin(), locked.end(), b) == locked.end();
    }

    bool Eligible(const VF1Param& p) const {
        if (p.IsDummy() || p.IsAssignParam() || p.GetValueType() == nullptr || p.GetValueType()->Count() < 2)
            return false;
        return p.GetType() != TypeCode::kFxOnOff || options.locks.switchesUnlocked;
    }

    void MutateBlock(VF1Effect& block) {
        std::vector<VF1Param*> live = block.LiveParams();
        for (size_t i = 0; i < live.size(); ++i) {
            VF1Param& p = *live[i];
            if (!Eligible(p)) continue;
            if (p.IsSetSelector() || p.IsPositionParam()) {
                // A new module brings its own parameters into the walk from here on.
                if (big && Uniform() < bigChance && Switch(p) && p.IsSetSelector()) live = block.LiveParams();
                continue;
            }
            if (Uniform() >= amount) continue;
            if (const std::optional<int> index = NewIndex(p)) p.SetValue(p.ValueAt(*index));
        }
    }

    // A value of p's list at most the amount's share of the way from the current one to each end
    // of what the randomiser reaches (at least one step), other than the current one; within the
    // current part of the list unless the change is a big one. Nothing when there is none.
    std::optional<int> NewIndex(const VF1Param& p) const {
        const std::vector<ValueSegment> segments = ValueSegments(p);
        const int count = p.GetValueType()->Count();
        const int current = std::clamp(p.GetValueIndex(), 0, count - 1);
        const ValueSegment& part = SegmentOf(segments, current);
        const IndexRange reach = RandomiserReach(p);
        // Choices without order (a switch, a model): any other one; distance means nothing there.
        if (segments.size() == 1 && !part.ordered) return PickOtherThan(current, reach.lo, reach.hi);
        if (!big && !part.ordered) return PickOtherThan(current, part.first, part.last);
        const int lo = big ? 0 : part.first;
        const int hi = big ? count - 1 : part.last;
        return PickOtherThan(
            current, std::max(lo, static_cast<int>(std::floor(current + amount * (reach.lo - current)))),
            std::min(hi, static_cast<int>(std::ceil(current + amount * (reach.hi - current)))));
    }

    // A selector or a position: a value among those the patch can take (see Choices).
    bool Switch(VF1Param& p) {
        const std::vector<int> choices = p.IsSetSelector() ? ModuleChoices(p) : PlaceChoices(p);
        if (choices.empty()) return false;
        p.SetValue(choices[static_cast<size_t>(Pick(static_cast<int>(choices.size())))]);
        if (p.IsSetSelector()) RepointAssigns(patch);
        return true;
    }

    // The other modules whose swap leaves every control assign its parameter.
    std::vector<int> ModuleChoices(VF1Param& selector) {
        const int was = selector.GetValue();
        std::vector<int> choices;
        for (int v = selector.GetMin(); v <= selector.GetMax(); ++v) {
            if (v == was) continue;
            selector.SetValue(v);
            if (AssignsHold(patch)) choices.push_back(v);
        }
        selector.SetValue(was);
        return choices;
    }

    // The other places the block can move to, as the patch's own rule keeps the two
    // variable-position blocks apart, without moving the other one when it is out of reach.
    std::vector<int> PlaceChoices(VF1Param& position) {
        VF1Effect* const* blocks = patch.GetPositionBlocks();
        VF1Param* other = nullptr;
        bool otherFixed = false;
        for (int b = 0; b < patch.GetBlockCount(); ++b)
            for (int k = 0; k < 2; ++k)
                if (blocks[k] == patch.GetBlock(b) && blocks[k]->GetPositionParam() != &position) {
                    other = blocks[k]->GetPositionParam();
                    otherFixed = !Reaches(b);
                }
        const int was = position.GetValue();
        const int otherWas = other ? other->GetValue() : 0;
        std::vector<int> choices;
        for (int v = position.GetMin(); v <= position.GetMax(); ++v) {
            if (v == was) continue;
            position.SetValue(v);
            const bool moved = position.GetValue() != was;
            const bool pushed = other && other->GetValue() != otherWas;
            position.SetStoredValue(was);
            if (other) other->SetStoredValue(otherWas);
            if (moved && !(pushed && otherFixed)) choices.push_back(v);
        }
        return choices;
    }

    VF1Algorithm& patch;
    const MutateOptions& options;
    double amount;
    bool big;
    double bigChance;
};

} // namespace

DesignResult Mutate(const PatchData& source, const MutateOptions& options) {
    if (options.amount < 0 || options.amount > 100) return {DesignFailure::OutOfRange, {}};
    const auto work = PatchWork::Open(source);
    if (work == nullptr) return {DesignFailure::NoAlgorithm, {}};
    if (options.block >= work->Patch().GetBlockCount() || options.block < -1)
        return {DesignFailure::NoSuchBlock, {}};
    for (const int b : options.locks.blocks)
        if (b < 0 || b >= work->Patch().GetBlockCount()) return {DesignFailure::NoSuchBlock, {}};
    SeededDraws draws(options.seed);
    Mutation(work->Patch(), options).Run();
    return {DesignFailure::None, work->Result()};
}
