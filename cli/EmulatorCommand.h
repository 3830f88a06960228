#pragma once
// The tool's stand-in for the unit: the virtual unit on MIDI ports of its own (JACK or the ALSA
// sequencer), logging each message it takes in, until "quit", SIGINT, SIGTERM or the end of the
// MIDI server.

#include <string>

struct EmulateOptions {
    std::string api; // "jack", "alsa" or "" for the first that works
    std::string portName = "Quellin VF-1 emulator";
    std::string bank;
    std::string save;
    bool fast = false;
    bool acceptDamaged = false; // --accept-damaged: a --bank slot whose checksums are wrong is taken
    int deviceId = 0; // the one the unit answers on
    int replyDelayMs = 0; // before each answer to a request
};

int RunEmulate(const EmulateOptions& options);
