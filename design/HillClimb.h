#pragma once
// Hill-climbing: rounds of candidates around a patch. The first round grows from the patch alone,
// each later one from the candidates the musician marked as good in the round before. Every
// candidate is bred from the round's parents (from one parent: the parent itself) and then mutated
// at the round's amount, under a seed of its own drawn from the round's seed; so the same parents,
// amount, locks and seed give the same round again, candidate for candidate.
//
// A candidate that came out as one of the parents or as a candidate before it says nothing new: it
// is drawn again, from the next seed of the round's sequence, a few times at most (a patch whose
// every reachable value is locked has nothing else to give).

#include <cstdint>
#include <span>
#include <vector>

#include "design/DesignResult.h"
#include "design/Mutate.h"

inline constexpr int kClimbCandidates = 8;

struct ClimbOptions {
    int amount = 0; // percent of the mutation after the crossover, 0..100
    DesignLocks locks;
    uint32_t seed = 0;
};

struct ClimbRound {
    DesignFailure failure = DesignFailure::None;
    std::vector<PatchData> candidates; // kClimbCandidates of them when made

    bool Ok() const { return failure == DesignFailure::None; }
};

// Fails as Breed fails: for no parents, data without an algorithm, parents of different
// algorithms, an amount outside 0..100 or a locked block the patch doesn't have.
ClimbRound MakeClimbRound(std::span<const PatchData> parents, const ClimbOptions& options);
