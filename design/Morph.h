#pragma once
// Morph: a patch A moved a fraction of the way toward a patch B of the same algorithm.
//
// A value on a scale (a level, a time, a frequency) takes the value of its list nearest to the
// point between A's and B's: it moves in steps of its list, always between A's and B's and never
// back as the fraction grows. Everything else switches from A's to B's at one half: switches,
// selectors, positions, lists without order, a move between the parts of a list (a time and a BPM
// note), a control assign's target. A block whose module differs between A and B is A's block up
// to one half and B's block from there, all its parameters with it. So the two variable-position
// blocks and the control assigns are always as A or as B has them, and the patch stays one the unit
// can hold.
//
// At 0 the result is A byte for byte; at 1 it is B's patch data with A's name and category (the
// patch that is moved keeps its identity). In between, a block holding A's values keeps A's bytes
// and one holding B's takes B's.

#include "design/DesignResult.h"

// Fails for data without an algorithm, patches of different algorithms, or a fraction outside 0..1.
DesignResult Morph(const PatchData& a, const PatchData& b, double fraction);
