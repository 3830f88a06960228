#include "design/HillClimb.h"

#include <algorithm>

#include "design/Breed.h"
#include "model/Random.h"

namespace {

// Draws for one candidate before it is taken as it came out.
constexpr int kDrawsPerCandidate = 6;

// The next seed of the round's sequence: 30 bits from two draws.
uint32_t NextSeed() {
    const auto high = static_cast<uint32_t>(RandomDraw());
    return high << 15 | static_cast<uint32_t>(RandomDraw());
}

bool Among(const std::vector<PatchData>& list, const PatchData& data) {
    return std::find(list.begin(), list.end(), data) != list.end();
}

} // namespace

ClimbRound MakeClimbRound(std::span<const PatchData> parents, const ClimbOptions& options) {
    ClimbRound round;
    const std::vector<PatchData> seen(parents.begin(), parents.end());
    // The round's sequence of seeds; each Breed draws under a seed of its own and leaves it as it
    // was.
    SeededDraws draws(options.seed);
    for (int c = 0; c < kClimbCandidates; ++c) {
        DesignResult child;
        for (int attempt = 0; attempt < kDrawsPerCandidate; ++attempt) {
            child = Breed(parents, {options.amount, options.locks, NextSeed()});
            if (!child.Ok()) return {child.failure, {}};
            if (!Among(seen, child.data) && !Among(round.candidates, child.data)) break;
        }
        round.candidates.push_back(child.data);
    }
    return round;
}
