#pragma once
// quellin-cli find: the unit found by asking every MIDI device (midi/UnitFinder.h).

#include <optional>

class VF1MIDI;

struct FindOptions {
    std::optional<int> deviceId; // the ID asked first; default: the MIDI settings' own
    bool save = false;           // the first unit found goes into the MIDI settings
    bool json = false;
};

int RunFind(VF1MIDI& midi, const FindOptions& options);
