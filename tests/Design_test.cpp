// Mutate, morph, breed and hill-climbing rounds: legal values and patches that load as they are,
// the locks, the amounts, the morph's path from A to B, the breed's blocks from its parents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "design/Breed.h"
#include "design/HillClimb.h"
#include "design/Morph.h"
#include "design/Mutate.h"
#include "design/ValueOrder.h"
#include "model/ParamPlacer.h"
#include "model/TypeCodes.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/DesignFixture.h"

namespace {

constexpr int kSeeds = 200;

int SpanStart(const BlockSpan& span) {
    return kHeaderHalfSize + span.start;
}

bool InScope(const VF1Algorithm& patch, int b, const MutateOptions& o) {
    if (o.block >= 0 && b != o.block) return false;
    if (patch.GetBlock(b)->IsMaster() && !o.locks.masterUnlocked) return false;
    return std::find(o.locks.blocks.begin(), o.locks.blocks.end(), b) == o.locks.blocks.end();
}

// What a mutation may change, as its rules state it.
bool Eligible(const VF1Param& p, const DesignLocks& locks) {
    if (p.IsDummy() || p.IsAssignParam() || p.GetValueType() == nullptr || p.GetValueType()->Count() < 2)
        return false;
    return p.GetType() != TypeCode::kFxOnOff || locks.switchesUnlocked;
}

struct Tally {
    long eligible = 0;
    long changed = 0;
    double Share() const {
        return eligible ? static_cast<double>(changed) / static_cast<double>(eligible) : 0;
    }
};

// Counts the eligible parameters of before and those that after holds otherwise; after a module
// swap the rest of the block counts as changed.
void Count(const PatchData& before, const PatchData& after, const MutateOptions& o, Tally& tally) {
    const auto pb = OpenPatch(before);
    const auto pa = OpenPatch(after);
    for (int b = 0; b < pb->GetBlockCount(); ++b) {
        if (!InScope(*pb, b, o)) continue;
        const auto lb = pb->GetBlock(b)->LiveParams();
        const auto la = pa->GetBlock(b)->LiveParams();
        bool swapped = false;
        for (size_t i = 0; i < lb.size(); ++i) {
            if (!Eligible(*lb[i], o.locks)) continue;
            ++tally.eligible;
            const bool differs = i >= la.size() || la[i]->GetValue() != lb[i]->GetValue();
            if (swapped || differs) ++tally.changed;
            if (lb[i]->IsSetSelector() && differs) swapped = true;
        }
    }
}

// The values of the blocks' "FX On/Off", block by block.
std::vector<int> Switches(const PatchData& data) {
    const auto patch = OpenPatch(data);
    std::vector<int> values;
    for (int b = 0; b < patch->GetBlockCount(); ++b)
        for (VF1Param* p : patch->GetBlock(b)->LiveParams())
            if (p->GetType() == TypeCode::kFxOnOff) values.push_back(p->GetValue());
    return values;
}

// The options of seed's case: the whole patch, one block locked, one block alone, or the Master and
// the switches unlocked.
MutateOptions CaseOptions(int amount, int seed, int blockCount) {
    MutateOptions o;
    o.amount = amount;
    o.seed = static_cast<uint32_t>(seed);
    switch (seed % 4) {
    case 1:
        o.locks.blocks = {seed / 4 % blockCount};
        break;
    case 2:
        o.block = seed / 4 % (blockCount - 1);
        break;
    case 3:
        o.locks.masterUnlocked = true;
        o.locks.switchesUnlocked = true;
        break;
    default:
        break;
    }
    return o;
}

} // namespace

// For every algorithm and 200 seeds, at 10, 50 and 100 %: the result loads as it is; what is locked
// or out of the mutation's reach keeps its bytes (the Master, the control assigns, the switches
// unless unlocked); name and category stay; the same seed gives the same result; and the share of
// the eligible parameters that change follows the amount.
TEST(Mutate, KeepsTheRulesOnEveryAlgorithm) {
    MessageRecorder messages;
    const int amounts[] = {10, 50, 100};
    for (int n = 0; n < kAlgorithmCount; ++n) {
        SCOPED_TRACE("algorithm " + std::to_string(n));
        const std::vector<BlockSpan> spans = BlockSpans(n);
        const int blocks = static_cast<int>(spans.size());
        Tally tallies[3];
        for (int seed = 0; seed < kSeeds; ++seed) {
            const PatchData base = VariedPatch(n, static_cast<uint32_t>(seed) + 1000);
            const auto patch = OpenPatch(base);
            const std::vector<int> switches = Switches(base);
            ASSERT_EQ(Mutate(base, CaseOptions(0, seed, blocks)).data, base) << "amount 0, seed " << seed;
            for (int a = 0; a < 3; ++a) {
                const MutateOptions o = CaseOptions(amounts[a], seed, blocks);
                const DesignResult result = Mutate(base, o);
                ASSERT_TRUE(result.Ok());
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(o.amount) + " %");
                ASSERT_TRUE(LoadsAsItIs(result.data));
                for (int b = 0; b < blocks; ++b)
                    if (!InScope(*patch, b, o)) {
                        ASSERT_TRUE(SameBytes(base, result.data, SpanStart(spans[static_cast<size_t>(b)]),
                                              spans[static_cast<size_t>(b)].size))
                            << "block " << b;
                    }
                ASSERT_TRUE(SameBytes(base, result.data, 0, kHeaderHalfSize)) << "header";
                if (!o.locks.switchesUnlocked) {
                    ASSERT_EQ(Switches(result.data), switches);
                }
                Count(base, result.data, o, tallies[a]);
                if (seed % 50 == 0) {
                    ASSERT_EQ(Mutate(base, o).data, result.data) << "the same seed";
                }
            }
        }
        EXPECT_NEAR(tallies[0].Share(), 0.10, 0.03);
        EXPECT_NEAR(tallies[1].Share(), 0.50, 0.05);
        // All but the selectors that keep a control assign's parameter in the patch.
        EXPECT_GT(tallies[2].Share(), 0.95);
        EXPECT_LT(tallies[0].Share(), tallies[1].Share());
        EXPECT_LT(tallies[1].Share(), tallies[2].Share());
    }
    EXPECT_TRUE(messages.Messages().empty());
}

// Small amounts nudge: a value on a scale moves at most the amount's share of its list from where
// it was; at 100 % it lands anywhere the randomiser reaches, and no farther.
TEST(Mutate, DistanceGrowsWithTheAmount) {
    std::map<int, double> farthest; // amount -> the largest step seen, as a share of its list
    for (int n = 0; n < kAlgorithmCount; ++n) {
        const PatchData base = VariedPatch(n, 7);
        const auto before = OpenPatch(base);
        for (const int amount : {10, 50, 100}) {
            for (uint32_t seed = 0; seed < 20; ++seed) {
                const auto after = OpenPatch(Mutate(base, {amount, -1, {}, seed}).data);
                for (int b = 0; b + 1 < before->GetBlockCount(); ++b) {
                    const auto lb = before->GetBlock(b)->LiveParams();
                    const auto la = after->GetBlock(b)->LiveParams();
                    if (lb.size() != la.size()) continue;
                    for (size_t i = 0; i < lb.size(); ++i) {
                        const VF1Param& p = *lb[i];
                        if (p.GetValueType() == nullptr || ValueSegments(p).size() != 1 ||
                            !ValueSegments(p)[0].ordered)
                            continue;
                        const int count = p.GetValueType()->Count();
                        const int step = std::abs(la[i]->GetValueIndex() - p.GetValueIndex());
                        SCOPED_TRACE(std::to_string(amount) + " %, algorithm " + std::to_string(n) + " " +
                                     p.GetName());
                        EXPECT_LE(step, static_cast<int>(std::ceil(amount / 100.0 * (count - 1))));
                        if (amount == 100 && step > 0) {
                            const IndexRange reach = RandomiserReach(p);
                            EXPECT_GE(la[i]->GetValueIndex(), reach.lo);
                            EXPECT_LE(la[i]->GetValueIndex(), reach.hi);
                        }
                        if (count > 10)
                            farthest[amount] =
                                std::max(farthest[amount], static_cast<double>(step) / (count - 1));
                    }
                }
            }
        }
    }
    EXPECT_LT(farthest[10], farthest[50]);
    EXPECT_LT(farthest[50], farthest[100]);
    EXPECT_GT(farthest[100], 0.9);
}

// A module swap that would take a control assign's parameter out of the patch is never made, and
// selectors and positions stay put at the threshold and below.
TEST(Mutate, BigChangesOnlyAboveTheThresholdAndNeverAnAssignsParameter) {
    // Algorithm 0: the "Mod" slot is block 5; Ctl 1 moves a parameter of its module.
    auto patch = OpenPatch(VariedPatch(0, 3));
    VF1Effect& mod = *patch->GetBlock(5);
    mod.GetParam(1)->SetValue(1); // "FL: Flanger"
    VF1TargetParam& ctl1 = *AssignTargets(*patch)[0];
    const VF1Param* rate = nullptr;
    for (VF1Param* p : mod.LiveParams())
        if (rate == nullptr && p->GetTarget() >= 0 && p != mod.GetParam(0)) rate = p;
    for (int i = 0; i <= patch->GetMaster()->GetLastIndex(); ++i)
        if (patch->GetMaster()->GetTargetTable()[static_cast<size_t>(i)].param == rate) ctl1.SetValueIndex(i);
    ASSERT_EQ(ctl1.GetTargetParam(), rate);
    ctl1.SetTargetMin(rate->GetMin());
    ctl1.SetTargetMax(rate->GetMin());
    const PatchData base = patch->GetPatchData();
    const int moduleAt = kHeaderHalfSize + BlockSpans(*patch)[5].start + 2;
    int placesMoved = 0;
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        const PatchData atThreshold = Mutate(base, {kBigChangeThreshold, -1, {}, seed}).data;
        const auto at = OpenPatch(atThreshold);
        for (int b = 0; b < at->GetBlockCount(); ++b) {
            VF1Effect& block = *at->GetBlock(b);
            if (block.HasModules()) {
                EXPECT_EQ(block.GetParam(1)->GetValue(), patch->GetBlock(b)->GetParam(1)->GetValue());
            }
            if (block.GetPositionParam()) {
                EXPECT_EQ(block.GetPositionParam()->GetValue(),
                          patch->GetBlock(b)->GetPositionParam()->GetValue());
            }
        }
        const PatchData full = Mutate(base, {100, -1, {}, seed}).data;
        ASSERT_TRUE(LoadsAsItIs(full));
        EXPECT_TRUE(SameBytes(base, full, moduleAt, 2)) << "seed " << seed;
        const auto after = OpenPatch(full);
        if (after->GetBlock(5)->GetPositionParam()->GetValue() != mod.GetPositionParam()->GetValue())
            ++placesMoved;
    }
    EXPECT_GT(placesMoved, kSeeds / 2);
}

TEST(Mutate, RefusesWhatIsNotThere) {
    const PatchData base = VariedPatch(5, 1);
    EXPECT_EQ(Mutate(base, {101, -1, {}, 0}).failure, DesignFailure::OutOfRange);
    EXPECT_EQ(Mutate(base, {-1, -1, {}, 0}).failure, DesignFailure::OutOfRange);
    EXPECT_EQ(Mutate(base, {10, 6, {}, 0}).failure, DesignFailure::NoSuchBlock);
    EXPECT_EQ(Mutate(base, {10, -1, {{9}}, 0}).failure, DesignFailure::NoSuchBlock);
    PatchData noAlgorithm = base;
    noAlgorithm[2] = 0x0F; // algorithm 255
    noAlgorithm[3] = 0x0F;
    MessageRecorder messages;
    EXPECT_EQ(Mutate(noAlgorithm, {10, -1, {}, 0}).failure, DesignFailure::NoAlgorithm);
}

// The randomiser's reach as the design states it is what its formulas draw, for every code: a draw
// of 0 and the last draw give the two ends.
TEST(ValueOrder, ReachIsTheRandomisersOwn) {
    for (int code = 0; code < kTypeCodeCount; ++code) {
        if (code == TypeCode::kDummy || code == TypeCode::kTarget || code == 132 ||
            code == TypeCode::kFxOnOff || TypeCode::IsPosition(code))
            continue;
        ParamPlacer placer;
        VF1Param param(placer, "", "Probe", 4, 0, code, 0, 100, 0, kNoTarget);
        const IndexRange reach = RandomiserReach(param);
        int ends[2];
        for (int k = 0; k < 2; ++k) {
            ScriptedRandom draws({k == 0 ? 0 : 32767});
            param.Randomise();
            ends[k] = param.GetValueType()->IndexOf(param.GetValue());
        }
        EXPECT_EQ(reach.lo, std::min(ends[0], ends[1])) << "code " << code;
        EXPECT_EQ(reach.hi, std::max(ends[0], ends[1])) << "code " << code;
    }
}

TEST(ValueOrder, PartsOfTheLists) {
    struct Case {
        int code;
        std::vector<ValueSegment> parts;
    };
    const Case cases[] = {
        {54, {{0, 100, true}}},                    // a level
        {21, {{0, 400, true}, {401, 413, true}}},  // times, then BPM notes
        {78, {{0, 210, true}, {211, 212, false}}}, // 40..250 BPM, then "MIDI" and "Global"
        {46, {{0, 28, true}, {29, 33, false}}},    // intervals, then scales
        {97, {{0, 17, false}}},                    // preamp models
        {36, {{0, 1, false}}},                     // "FX On/Off"
        {90, {{0, 4, false}}},                     // option buttons
        {125, {{0, 10, false}}},                   // a selector shown as a slider
        {95, {{0, 8, false}}},                     // a position
    };
    for (const Case& c : cases) {
        ParamPlacer placer;
        VF1Param param(placer, "", "Probe", 4, 0, c.code, 0, 0, 0, kNoTarget);
        const std::vector<ValueSegment> parts = ValueSegments(param);
        ASSERT_EQ(parts.size(), c.parts.size()) << "code " << c.code;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].first, c.parts[i].first) << "code " << c.code;
            EXPECT_EQ(parts[i].last, c.parts[i].last) << "code " << c.code;
            EXPECT_EQ(parts[i].ordered, c.parts[i].ordered) << "code " << c.code;
        }
    }
}

// For every algorithm, along the slider: 0 is A byte for byte, 1 is B's data with A's name and
// category; every result loads as it is; every value goes from A's to B's through its list without
// turning back, and what has no order is A's below one half and B's from there.
TEST(Morph, GoesFromAToBOnEveryAlgorithm) {
    MessageRecorder messages;
    const double fractions[] = {0, 0.1, 0.25, 0.4, 0.49, 0.5, 0.6, 0.75, 0.9, 0.99, 1};
    for (int n = 0; n < kAlgorithmCount; ++n) {
        for (uint32_t pair = 0; pair < 12; ++pair) {
            SCOPED_TRACE("algorithm " + std::to_string(n) + ", pair " + std::to_string(pair));
            const PatchData a = VariedPatch(n, 2 * pair + 1);
            const PatchData b = VariedPatch(n, 2 * pair + 2);
            const auto pa = OpenPatch(a);
            const auto pb = OpenPatch(b);
            std::vector<int> last; // entry index of every live parameter at the last fraction
            for (const double f : fractions) {
                SCOPED_TRACE("at " + std::to_string(f));
                const DesignResult result = Morph(a, b, f);
                ASSERT_TRUE(result.Ok());
                ASSERT_TRUE(LoadsAsItIs(result.data));
                if (f == 0) {
                    EXPECT_EQ(result.data, a);
                }
                if (f == 1) {
                    EXPECT_TRUE(SameBytes(result.data, a, 0, kControlAssignAreaOffset));
                    EXPECT_TRUE(SameBytes(result.data, b, kControlAssignAreaOffset,
                                          kPatchDataSize - kControlAssignAreaOffset));
                }
                const auto pr = OpenPatch(result.data);
                std::vector<int> now;
                for (int blk = 0; blk < pr->GetBlockCount(); ++blk) {
                    VF1Effect& ba = *pa->GetBlock(blk);
                    VF1Effect& bb = *pb->GetBlock(blk);
                    const bool otherModule =
                        ba.HasModules() && ba.GetParam(1)->GetValue() != bb.GetParam(1)->GetValue();
                    const auto la = ba.LiveParams();
                    const auto lb = bb.LiveParams();
                    const auto lr = pr->GetBlock(blk)->LiveParams();
                    for (size_t i = 0; i < lr.size(); ++i) {
                        const VF1Param& r = *lr[i];
                        if (otherModule) {
                            // The whole block is A's, then B's.
                            const auto& from = f < 0.5 ? la : lb;
                            EXPECT_EQ(r.GetValue(), from[i]->GetValue())
                                << "block " << blk << " " << r.GetName();
                            continue;
                        }
                        if (r.GetValueType() == nullptr) continue;
                        const int ia = la[i]->GetValueIndex();
                        const int ib = lb[i]->GetValueIndex();
                        const int ir = r.GetValueIndex();
                        EXPECT_TRUE(ir >= std::min(ia, ib) && ir <= std::max(ia, ib)) << r.GetName();
                        const ParamControlKind kind = r.GetControlKind();
                        if (kind == ParamControlKind::Check || kind == ParamControlKind::Toggle ||
                            r.IsSetSelector() || r.IsPositionParam()) {
                            EXPECT_EQ(ir, f < 0.5 ? ia : ib) << r.GetName();
                        }
                        now.push_back(ir);
                        // Never back: toward B's entry only.
                        const size_t k = now.size() - 1;
                        if (k < last.size()) {
                            EXPECT_LE(std::abs(ib - ir), std::abs(ib - last[k])) << r.GetName();
                        }
                    }
                }
                if (!now.empty()) last = now;
                // Targets: A's below one half, B's from there.
                const auto targets = AssignTargets(*pr);
                for (size_t k = 0; k < targets.size(); ++k) {
                    EXPECT_EQ(targets[k]->GetValue(), AssignTargets(f < 0.5 ? *pa : *pb)[k]->GetValue());
                }
            }
        }
    }
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(Morph, RefusesPatchesOfTwoAlgorithmsAndFractionsOutside) {
    const PatchData a = VariedPatch(3, 1);
    EXPECT_EQ(Morph(a, VariedPatch(4, 1), 0.5).failure, DesignFailure::DifferentAlgorithms);
    EXPECT_EQ(Morph(a, a, 1.01).failure, DesignFailure::OutOfRange);
    EXPECT_EQ(Morph(a, a, -0.01).failure, DesignFailure::OutOfRange);
    EXPECT_EQ(Morph(a, a, std::nan("")).failure, DesignFailure::OutOfRange);
}

// For every algorithm: before the mutation, every block of a child is the same block of one of its
// parents byte for byte; the two variable-position blocks share a parent; the Master with its
// control assigns is the first parent's unless unlocked; the child loads as it is; the mutation
// after the crossover keeps the locks; a seed gives one child.
TEST(Breed, EveryBlockFromAParent) {
    MessageRecorder messages;
    for (int n = 0; n < kAlgorithmCount; ++n) {
        const std::vector<BlockSpan> spans = BlockSpans(n);
        const int master = static_cast<int>(spans.size()) - 1;
        VF1Algorithm shape(n);
        int positioned[2] = {-1, -1};
        for (int b = 0, k = 0; b < shape.GetBlockCount(); ++b)
            if (shape.GetBlock(b)->GetPositionParam() && k < 2) positioned[k++] = b;
        for (uint32_t seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE("algorithm " + std::to_string(n) + ", seed " + std::to_string(seed));
            const std::vector<PatchData> parents = {
                VariedPatch(n, 3 * seed + 1), VariedPatch(n, 3 * seed + 2), VariedPatch(n, 3 * seed + 3)};
            BreedOptions o;
            o.seed = seed;
            o.locks.masterUnlocked = seed % 2 == 1;
            const DesignResult child = Breed(parents, o);
            ASSERT_TRUE(child.Ok());
            ASSERT_TRUE(LoadsAsItIs(child.data));
            EXPECT_TRUE(SameBytes(child.data, parents[0], 0, kControlAssignAreaOffset))
                << "name and category";
            auto parentOf = [&](int from, int size) {
                for (size_t p = 0; p < parents.size(); ++p)
                    if (SameBytes(child.data, parents[p], from, size)) return static_cast<int>(p);
                return -1;
            };
            for (int b = 0; b < master; ++b) {
                EXPECT_GE(
                    parentOf(SpanStart(spans[static_cast<size_t>(b)]), spans[static_cast<size_t>(b)].size), 0)
                    << "block " << b;
            }
            // The Master with its control assigns, from one parent.
            const int masterFrom = parentOf(kControlAssignAreaOffset, kControlAssignAreaSize);
            ASSERT_GE(masterFrom, 0);
            EXPECT_TRUE(SameBytes(child.data, parents[static_cast<size_t>(masterFrom)],
                                  SpanStart(spans[static_cast<size_t>(master)]),
                                  spans[static_cast<size_t>(master)].size));
            if (!o.locks.masterUnlocked) {
                EXPECT_EQ(masterFrom, 0);
            }
            if (positioned[1] >= 0) {
                const BlockSpan& first = spans[static_cast<size_t>(positioned[0])];
                const BlockSpan& second = spans[static_cast<size_t>(positioned[1])];
                const int from = parentOf(SpanStart(first), first.size);
                EXPECT_TRUE(SameBytes(child.data, parents[static_cast<size_t>(std::max(from, 0))],
                                      SpanStart(second), second.size));
            }

            o.amount = 30;
            o.locks.blocks = {static_cast<int>(seed) % master};
            const DesignResult mutated = Breed(parents, o);
            ASSERT_TRUE(LoadsAsItIs(mutated.data));
            const BlockSpan& locked = spans[static_cast<size_t>(o.locks.blocks[0])];
            EXPECT_TRUE(SameBytes(mutated.data, parents[0], SpanStart(locked), locked.size))
                << "the locked block";
            EXPECT_EQ(Breed(parents, o).data, mutated.data);
        }
    }
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(Breed, RefusesWhatCantBeBred) {
    EXPECT_EQ(Breed({}, {}).failure, DesignFailure::NoParents);
    const std::vector<PatchData> mixed = {VariedPatch(0, 1), VariedPatch(1, 1)};
    EXPECT_EQ(Breed(mixed, {}).failure, DesignFailure::DifferentAlgorithms);
    const std::vector<PatchData> one = {VariedPatch(0, 1)};
    EXPECT_EQ(Breed(one, {}).data, one[0]) << "one parent, no mutation: the parent";
    EXPECT_EQ(Breed(one, {101, {}, 0}).failure, DesignFailure::OutOfRange);
}

// A round of candidates around a patch, or bred from marked ones: eight patches that load as they
// are, none a parent or another candidate once the amount leaves room, locks kept, and the same
// round again from the same seed.
TEST(HillClimb, RoundsComeAgainFromTheirSeed) {
    MessageRecorder messages;
    for (const int n : {0, 5, 18, 22, 29, 36}) {
        const std::vector<BlockSpan> spans = BlockSpans(n);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("algorithm " + std::to_string(n) + ", seed " + std::to_string(seed));
            // The first round from the patch alone, a later one from two marked candidates.
            const std::vector<PatchData> parents =
                seed % 2 ? std::vector<PatchData>{VariedPatch(n, seed)}
                         : std::vector<PatchData>{VariedPatch(n, seed), VariedPatch(n, seed + 50)};
            ClimbOptions o;
            o.amount = 5 + 15 * static_cast<int>(seed);
            o.locks.blocks = {static_cast<int>(seed) % (static_cast<int>(spans.size()) - 1)};
            o.seed = 1000 * seed;
            const ClimbRound round = MakeClimbRound(parents, o);
            ASSERT_TRUE(round.Ok());
            ASSERT_EQ(round.candidates.size(), static_cast<size_t>(kClimbCandidates));
            const BlockSpan& locked = spans[static_cast<size_t>(o.locks.blocks[0])];
            for (size_t c = 0; c < round.candidates.size(); ++c) {
                const PatchData& candidate = round.candidates[c];
                EXPECT_TRUE(LoadsAsItIs(candidate)) << "candidate " << c;
                EXPECT_TRUE(SameBytes(candidate, parents[0], SpanStart(locked), locked.size))
                    << "candidate " << c;
                for (const PatchData& parent : parents) EXPECT_NE(candidate, parent) << "candidate " << c;
                for (size_t d = 0; d < c; ++d) EXPECT_NE(candidate, round.candidates[d]) << c << " and " << d;
            }
            EXPECT_EQ(MakeClimbRound(parents, o).candidates, round.candidates);
            o.seed += 1;
            EXPECT_NE(MakeClimbRound(parents, o).candidates, round.candidates);
        }
    }
    EXPECT_TRUE(messages.Messages().empty());

    // Nothing left to change: the round is the patch, eight times over.
    const std::vector<PatchData> one = {VariedPatch(9, 3)};
    ClimbOptions all;
    all.amount = 100;
    for (int b = 0; b < static_cast<int>(BlockSpans(9).size()) - 1; ++b) all.locks.blocks.push_back(b);
    EXPECT_EQ(MakeClimbRound(one, all).candidates, std::vector<PatchData>(kClimbCandidates, one[0]));

    EXPECT_EQ(MakeClimbRound({}, {}).failure, DesignFailure::NoParents);
    const std::vector<PatchData> mixed = {VariedPatch(0, 1), VariedPatch(1, 1)};
    EXPECT_EQ(MakeClimbRound(mixed, {}).failure, DesignFailure::DifferentAlgorithms);
}
