#pragma once
// The MIDI object's waits for a driver that answers at once (the built-in virtual unit without
// pacing, the recording driver): its notices and done flags come before the call returns, so no
// wait needs to settle; a missing answer is given up on after a fraction of the program's time.

#include "midi/MidiTimings.h"

inline MidiTimings QuickTimings() {
    MidiTimings timings;
    timings.notice = {1, 0, 50};
    timings.shortSend = {1, 0, 100};
    timings.longSend = {1, 0, 500};
    timings.globalReply = {2, 0, 250};
    timings.bankChunk = {1, 0, 1000};
    timings.calm = {1, 0, 0};
    timings.lfoStopPollMs = 1;
    return timings;
}
