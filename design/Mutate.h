#pragma once
// Mutate: a patch changed by an amount. Each parameter the mutation may touch changes with a
// probability that grows with the amount, by a distance that grows with it: at small amounts a
// value moves to a nearby one of its list, at 100 % it may land anywhere the randomiser reaches.
//
// What a mutation never touches: Dummies, the control assigns (they are the player's wiring of
// pedals and controllers, not the sound), locked blocks, blocks outside the chosen one, the Master
// block unless it is unlocked, and the blocks' "FX On/Off" unless they are unlocked.
//
// Big changes: a selector (a block's module) and a position (a block's place in the chain) change
// only above kBigChangeThreshold, with a probability rising from 0 there to 1 at 100 %; below it a
// value also stays within its part of the list (a time stays a time, not a BPM note; "Off" and
// "Scale1" are not reached by a nudge). A module swap that would take a control assign's parameter
// out of the patch is never made; a move that would push a block outside the mutation's reach out
// of its place is never made. Every value is one of its list's; the result loads without a word.

#include <cstdint>
#include <vector>

#include "design/DesignResult.h"

inline constexpr int kBigChangeThreshold = 50; // percent

// What a mutation (and the mutation after a breed) may not touch.
struct DesignLocks {
    std::vector<int> blocks;       // block indexes that never change
    bool masterUnlocked = false;   // the Master block's own parameters may change
    bool switchesUnlocked = false; // the blocks' "FX On/Off" may change
};

struct MutateOptions {
    int amount = 0; // percent, 0..100; 0 changes nothing
    int block = -1; // the one block to mutate; -1: the whole patch
    DesignLocks locks;
    uint32_t seed = 0; // the same seed, patch and options give the same result
};

// The mutated patch data. Blocks that didn't change keep their bytes exactly, as do name and
// category. Fails for data without an algorithm, an amount outside 0..100 or a block the patch
// doesn't have.
DesignResult Mutate(const PatchData& source, const MutateOptions& options);
