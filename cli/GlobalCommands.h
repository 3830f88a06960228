#pragma once
// The tool's commands on the unit's global settings: get-global prints them, set-global changes
// the ones given and sends them back with the others as the unit had them.

#include <optional>

#include "cli/PortCommands.h"

class VF1MIDI;

// The fields of the global record (model/GlobalRecord.h) that set-global changes.
struct GlobalChanges {
    std::optional<int> outLevel, nsThreshold, reverbLevel, output, directMix;
    std::optional<int> tempo; // GlobalRecord::kMinTempo..kMaxTempo or kTempoFollowsMidi
};

// Each talks to the unit through midi, which the tool's main hands it.
int RunGetGlobal(VF1MIDI& midi, const PortOptions& ports, bool json);
int RunSetGlobal(VF1MIDI& midi, const PortOptions& ports, const GlobalChanges& changes);
