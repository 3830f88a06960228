#pragma once
// The tool's MIDI LFO: the LFO panel's engine on the MIDI Out device, its fields checked as the
// panel checks them, until --seconds have passed or SIGINT or SIGTERM comes.

#include <string>

#include "cli/PortCommands.h"

class VF1MIDI;

struct LfoOptions {
    std::string wave = "sine";
    int channel = 1;
    int controller = 1;
    std::string rate;  // Hz, if rateGiven; otherwise from the tempo, or 0.1
    std::string tempo; // BPM, if tempoGiven; otherwise 120
    bool rateGiven = false;
    bool tempoGiven = false;
    std::string timeSig; // "2/4" .. "5/4"; empty: 4/4
    int cycles = 0;      // per bar, 1..16; 0: 1
    std::string clockIn; // the MIDI In device whose clock to follow (index or name); empty: none
    double seconds = 0;  // 0: until interrupted
};
// Plays through midi, which the tool's main hands it.
int RunLfo(VF1MIDI& midi, const PortOptions& ports, const LfoOptions& options);
