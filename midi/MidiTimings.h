#pragma once
// How long the MIDI object waits on the driver and the unit. The defaults are what the unit and
// the drivers need, and the programs keep them; tests may shorten them where their driver answers
// at once.

// One wait, polled every stepMs: it ends settleMs after what it waits for has happened, or after
// limitMs without it.
struct MidiWait {
    int stepMs;
    int settleMs;
    int limitMs;
};

struct MidiTimings {
    // A driver's open or close notice; a missing notice is not an error.
    MidiWait notice{20, 20, 200};
    // The done notice of a parameter, a block, a request or the global settings.
    MidiWait shortSend{10, 10, 100};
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

// Sleeps in steps of wait.stepMs until happened() has been true for wait.settleMs, or until
// wait.limitMs have passed while it was false.
template <class Happened> void WaitFor(const MidiWait& wait, Happened happened) {
    for (int t = 0; happened() ? t < wait.settleMs : t < wait.limitMs; t += wait.stepMs) SleepMs(wait.stepMs);
}
