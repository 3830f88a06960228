#pragma once
// What a sound-design function hands back: the patch data it made, or why it made none.

#include "model/PatchLayout.h"

enum class DesignFailure {
    None,
    NoAlgorithm,         // the data names no algorithm of the unit
    DifferentAlgorithms, // a morph or a breed of patches of different algorithms
    NoParents,           // a breed of nothing
    NoSuchBlock,         // a block the patch doesn't have
    OutOfRange,          // an amount outside 0..100 %, a morph position outside 0..1
};

struct DesignResult {
    DesignFailure failure = DesignFailure::None;
    PatchData data{};

    bool Ok() const { return failure == DesignFailure::None; }
};
