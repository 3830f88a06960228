/*
 * Thin wrappers over the standard thread sleeps, which WaitFor's polling loop calls.
 */
#include "midi/MidiTimings.h"

#include <chrono>
#include <thread>

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUntil(std::chrono::steady_clock::time_point until) {
    std::this_thread::sleep_until(until);
}
