#pragma once
// Breed: a child of one or more parent patches of the same algorithm, made block by block and then
// mutated. Each block of the child is the block of one parent, drawn with every parent as likely,
// byte for byte; the child then goes through Mutate at the breed's amount and locks.
//
// Blocks that must agree travel together: the two variable-position blocks come from one parent,
// so their places stay apart as that parent has them; the Master block comes from the first parent
// while it is locked (from any parent when unlocked), and a block whose parameter one of its
// control assigns moves comes from the Master's parent, so every assign keeps its parameter. Locked
// blocks come from the first parent. Name and category are the first parent's.

#include <cstdint>
#include <span>

#include "design/DesignResult.h"
#include "design/Mutate.h"

struct BreedOptions {
    int amount = 0; // percent of the mutation after the crossover, 0..100; 0: the crossover alone
    DesignLocks locks;
    uint32_t seed = 0;
};

// Fails for no parents, data without an algorithm, parents of different algorithms, an amount
// outside 0..100 or a locked block the patch doesn't have.
DesignResult Breed(std::span<const PatchData> parents, const BreedOptions& options);
