#pragma once
// Draws for the design functions from the program's random generator, which a SeededDraws of the
// function's seed holds while they run.

#include <optional>

// A number in [0, 1) from two draws: 30 bits, fine enough to pick among thousands of values.
double Uniform();
// One of 0..count-1, every one as likely.
int Pick(int count);
// One of lo..hi other than current, every one as likely; nothing when there is none.
std::optional<int> PickOtherThan(int current, int lo, int hi);
