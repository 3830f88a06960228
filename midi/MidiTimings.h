#pragma once
// How long the MIDI object waits on the driver and the unit. The defaults are what the unit and
// the drivers need, and the programs keep them; tests may shorten them where their driver answers
// at once.

#include <algorithm>
#include <chrono>

// One wait, polled every stepMs on the steady clock: it ends settleMs after what it waits for has
// happened, or limitMs after it began without it.
struct MidiWait {
    int stepMs;
    int settleMs;
    int limitMs;
};

struct MidiTimings {
    // A driver's open or close notice; a missing notice is not an error.
    MidiWait notice{20, 20, 200};
    // The done notice of a parameter, a block, a request or the global settings. Its settle time is
    // the least time from such a message's hand-over to the next message's: the sender goes on
    // once the done notice came, and the next send waits out what is left of it.
    MidiWait shortSend{1, 10, 100};
    // The done notice of a patch: the unit takes a moment to store it.
    MidiWait longSend{10, 50, 500};
    // The unit's answer to the global request.
    MidiWait globalReply{20, 0, 1000};
    // The done flag of one chunk of a bank: 20 patches take 3.7 s at MIDI speed, so the wait may
    // run out while the driver still sends.
    MidiWait bankChunk{50, 50, 1000};
    // Once every chunk of a bank is handed over, how long each may still take to go out: twice
    // what 20 patches take at MIDI speed, and a second more. A chunk still out after that is
    // stuck (a MIDI server held up by a client that no longer answers): the bank failed.
    MidiWait bankChunkOut{10, 0, 8500};
    // The driver's word on whether an xrun may have dropped part of a patch or a bank it sent
    // (JACK settles it a moment after the last byte went out).
    MidiWait settle{10, 0, 1000};
    // Before a bank's dropped patches go again: settleMs without an xrun notice, waited for at
    // most limitMs (xruns come in bursts; a round sent into one is lost again).
    MidiWait calm{10, 100, 1000};
    // How often a stopping LFO is asked whether its stream is free.
    int lfoStopPollMs = 10;
};

void SleepMs(int ms);
// Sleeps until the steady clock reaches until (not at all once it has).
void SleepUntil(std::chrono::steady_clock::time_point until);

// Looks at happened() every wait.stepMs until it is true, for at most wait.limitMs from the start
// on the steady clock; once it is, sleeps wait.settleMs more. Whether it happened.
template <class Happened> bool WaitFor(const MidiWait& wait, Happened happened) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait.limitMs);
    while (!happened()) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        SleepUntil(std::min(deadline, now + std::chrono::milliseconds(std::max(wait.stepMs, 1))));
    }
    if (wait.settleMs > 0) SleepMs(wait.settleMs);
    return true;
}
