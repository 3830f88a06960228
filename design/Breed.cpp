/*
 * Breed checks its inputs, opens every parent as a PatchWork, then lets a Crossover choose one
 * parent per block under a SeededDraws of the breed's seed, and hands the child to Mutate. The
 * Crossover draws a parent for each unlocked block other than the Master, and a parent for the
 * Master. Settle then ties the blocks that the Master parent's assigns reach, and the two
 * variable-position blocks, to shared parents. The child is the first parent's data with each
 * block's byte span, and the assign area, copied in from the chosen parents.
 */
#include "design/Breed.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "design/ControlAssigns.h"
#include "design/DesignDraws.h"
#include "design/PatchWork.h"
#include "model/Random.h"

namespace {

class Crossover {
  public:
    Crossover(std::vector<std::unique_ptr<PatchWork>>& parents, const DesignLocks& locks)
        : parents(parents), locks(locks), base(parents.front()->Patch()), blocks(base.GetBlockCount()),
          parentOf(static_cast<size_t>(blocks), 0) {}

    // The child's patch data.
    PatchData Run() {
        // Draws run in block order and then for the Master, so one seed always gives one child;
        // locked blocks and the Master keep the parentOf of 0 they started with.
        const int count = static_cast<int>(parents.size());
        for (int b = 0; b < blocks; ++b)
            if (!base.GetBlock(b)->IsMaster() && !Locked(b)) parentOf[static_cast<size_t>(b)] = Pick(count);
        masterParent = locks.masterUnlocked ? Pick(count) : 0;
        // A locked block can't follow another parent's Master: the first parent's Master comes
        // instead, whose assigns the locked blocks (first parent's too) serve already.
        if (!Settle()) {
            // With the first parent's Master, every locked block and every follower maps to parent
            // 0, so this Settle cannot fail. FollowAssigns also clears follows before it refills
            // it.
            masterParent = 0;
            Settle();
        }
        // Starting from the first parent's bytes keeps its header, name and category, and
        // everything outside the block spans and the assign area.
        PatchData child = parents.front()->Source();
        const std::vector<BlockSpan>& spans = parents.front()->Spans();
        for (int b = 0; b < blocks; ++b) {
            const size_t from =
                static_cast<size_t>(base.GetBlock(b)->IsMaster() ? masterParent : ParentOf(b));
            const BlockSpan& span = spans[static_cast<size_t>(b)];
            // Span offsets count from kHeaderHalfSize, the same in every parent of one algorithm.
            Copy(parents[from]->Source(), child, kHeaderHalfSize + span.start, span.size);
        }
        // The assigns come with the Master they belong to, from the same parent as the blocks that
        // followed them.
        Copy(parents[static_cast<size_t>(masterParent)]->Source(), child, kControlAssignAreaOffset,
             kControlAssignAreaSize);
        return child;
    }

  private:
    bool Locked(int b) const {
        return std::find(locks.blocks.begin(), locks.blocks.end(), b) != locks.blocks.end();
    }

    int ParentOf(int b) const { return parentOf[static_cast<size_t>(b)]; }

    // The blocks that travel together: false when they can't, a locked block being wanted by
    // another parent's Master.
    bool Settle() { return FollowAssigns() && PositionsTogether(); }

    // The blocks the Master's parent's assigns reach come from that parent.
    bool FollowAssigns() {
        // Settle may run twice, so the followers of a Master drawn earlier must not stay behind.
        follows.clear();
        VF1Algorithm& source = parents[static_cast<size_t>(masterParent)]->Patch();
        for (VF1TargetParam* target : AssignTargets(source)) {
            const int b = AssignedBlock(source, *target);
            // An assign that moves one of the Master's own parameters, or names no entry, ties no
            // block.
            if (b < 0) continue;
            // If parent 0 is the Master's parent, a locked block already comes from parent 0, so
            // tying it there changes nothing.
            if (Locked(b) && masterParent != 0) return false;
            parentOf[static_cast<size_t>(b)] = masterParent;
            follows.push_back(b);
        }
        return true;
    }

    // The second variable-position block comes from the first one's parent, or the other way round
    // when only the second is locked or follows an assign.
    bool PositionsTogether() {
        VF1Effect* const* positioned = base.GetPositionBlocks();
        // An algorithm without two variable-position blocks has nothing to keep together.
        if (positioned[0] == nullptr || positioned[1] == nullptr) return true;
        const int first = IndexOf(positioned[0]);
        const int second = IndexOf(positioned[1]);
        if (first < 0 || second < 0) return true;
        const bool firstFixed = Locked(first) || Follows(first);
        const bool secondFixed = Locked(second) || Follows(second);
        // Neither block can move, so the pairing holds only if both already share a parent.
        if (firstFixed && secondFixed) return ParentOf(first) == ParentOf(second);
        // For example, if the second follows a Master from parent 2 and the first drew 1, the
        // first becomes 2. When neither is fixed, the second takes the first's draw.
        if (secondFixed) parentOf[static_cast<size_t>(first)] = ParentOf(second);
        else parentOf[static_cast<size_t>(second)] = ParentOf(first);
        return true;
    }

    bool Follows(int b) const { return std::find(follows.begin(), follows.end(), b) != follows.end(); }

    int IndexOf(const VF1Effect* block) const {
        for (int b = 0; b < blocks; ++b)
            if (base.GetBlock(b) == block) return b;
        return -1;
    }

    // Both buffers are PatchData of one layout, and at plus size stays inside it.
    static void Copy(const PatchData& from, PatchData& to, int at, int size) {
        std::copy(from.begin() + at, from.begin() + at + size, to.begin() + at);
    }

    std::vector<std::unique_ptr<PatchWork>>& parents;
    const DesignLocks& locks;
    VF1Algorithm& base;
    int blocks;
    std::vector<int> parentOf;
    std::vector<int> follows;
    // Index into parents of the parent whose Master block and assign area the child gets.
    int masterParent = 0;
};

} // namespace

DesignResult Breed(std::span<const PatchData> parents, const BreedOptions& options) {
    if (parents.empty()) return {DesignFailure::NoParents, {}};
    if (options.amount < 0 || options.amount > 100) return {DesignFailure::OutOfRange, {}};
    std::vector<std::unique_ptr<PatchWork>> works;
    for (const PatchData& parent : parents) {
        works.push_back(PatchWork::Open(parent));
        if (works.back() == nullptr) return {DesignFailure::NoAlgorithm, {}};
        // Every parent is compared with the first, so a single mismatch fails the breed.
        if (works.back()->Patch().GetNumber() != works.front()->Patch().GetNumber())
            return {DesignFailure::DifferentAlgorithms, {}};
    }
    // Locks can only be checked once a patch is open, because the block count comes from it.
    for (const int b : options.locks.blocks)
        if (b < 0 || b >= works.front()->Patch().GetBlockCount()) return {DesignFailure::NoSuchBlock, {}};
    PatchData child{};
    uint32_t mutationSeed = 0;
    {
        // The seeded draws hold only inside these braces, for the crossover and the mutation seed.
        SeededDraws draws(options.seed);
        child = Crossover(works, options.locks).Run();
        const auto high = static_cast<uint32_t>(RandomDraw());
        // Each draw is 0..32767, so this gives 30 bits; for example, high 3 and low 5 give 98309.
        mutationSeed = high << 15 | static_cast<uint32_t>(RandomDraw());
    }
    if (options.amount == 0) return {DesignFailure::None, child};
    // A block of -1 lets the mutation reach every block that is not locked.
    return Mutate(child, {options.amount, -1, options.locks, mutationSeed});
}
