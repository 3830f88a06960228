/*
 * Turns 15-bit draws into uniform picks. For example, PickOtherThan(5, 3, 7) picks 0..3, adds 3,
 * and shifts values of 5 and up by one, giving 3, 4, 6 or 7.
 */
#include "design/DesignDraws.h"

#include <algorithm>

#include "model/Random.h"

double Uniform() {
    const int high = RandomDraw();
    const int low = RandomDraw();
    return (high * 32768.0 + low) / (32768.0 * 32768.0);
}

int Pick(int count) {
    // The min guards the pick against Uniform rounding up to count.
    return std::min(count - 1, static_cast<int>(Uniform() * count));
}

std::optional<int> PickOtherThan(int current, int lo, int hi) {
    if (lo > hi) return std::nullopt;
    const bool inside = current >= lo && current <= hi;
    const int count = hi - lo + 1 - (inside ? 1 : 0);
    if (count <= 0) return std::nullopt;
    int index = lo + Pick(count);
    if (inside && index >= current) ++index;
    return index;
}
