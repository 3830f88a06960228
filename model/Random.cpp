/*
 * One shared generator state drives every draw unless an override source is set. SeededDraws swaps
 * in a mixed seed and puts the state back afterward.
 */
#include "model/Random.h"

#include <utility>

namespace {
uint32_t state = 1;
std::function<int()>& Override() {
    static std::function<int()> source;
    return source;
}
} // namespace

void SeedRandom(uint32_t seed) {
    state = seed;
}

int RandomDraw() {
    // An override's results are masked to 0..32767 like the built-in ones.
    if (Override()) return Override()() & 0x7FFF;
    state = state * 214013u + 2531011u;
    // Returns bits 16 to 30 of the new state.
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void SetRandomSource(std::function<int()> source) {
    Override() = std::move(source);
}

namespace {
// Every bit of the seed reaches every bit of the state.
uint32_t Mixed(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}
} // namespace

SeededDraws::SeededDraws(uint32_t seed) : saved(state) {
    // Only the state is swapped, so an installed override still answers the draws in this scope.
    state = Mixed(seed);
}

SeededDraws::~SeededDraws() {
    state = saved;
}
