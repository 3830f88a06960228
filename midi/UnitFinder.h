#pragma once
// Finding the unit by asking it. The unit answers the global-settings request only on its own
// device ID, and the request reads nothing but changes nothing: a safe probe. Every In device
// listens while the request goes out on every Out device, for the configured ID first and then
// for the others (0..31), back to back. Each checked answer names an In device and a device ID;
// which Out device reached it is then asked of the likeliest Outs first (the one whose name is
// the In device's), several units at once. Nothing but the global request is ever sent.

#include <optional>
#include <string>
#include <vector>

#include "midi/MidiTimings.h"

class MidiDriver;

// One unit that answered: the Out device that reached it, the In device its answer came on, and
// its device ID (0..31).
struct FoundUnit {
    unsigned out = 0;
    unsigned in = 0;
    int deviceId = 0;
    friend bool operator==(const FoundUnit&, const FoundUnit&) = default;
};

// The waits of a search, in milliseconds.
struct FindTimings {
    // After the last request: how long answers are awaited, and how much longer after each one,
    // up to longest. A unit busy with something else answers late: the search waits at least as
    // long as a read of the globals waits for its answer (MidiTimings::globalReply), so that no
    // unit a read reaches is missed, and while none has answered, twice that (a unit answering
    // 1.5 s late is found); a search that finds none still ends within three seconds.
    int answers = MidiTimings{}.globalReply.limitMs;
    int unanswered = 2 * MidiTimings{}.globalReply.limitMs;
    int afterAnswer = 250;
    int longest = 2500;
    // A driver's done notice for the requests of one Out device.
    int sent = 300;
    // How long one Out device is given to reach the units found, at least (longer when the units
    // took longer to answer the first time).
    int pairing = 150;
};

// The units on the driver's devices (built-in stand-ins passed over), those of the configured ID
// first, each once; empty when none answered. The driver's output and input must be closed.
std::vector<FoundUnit> FindUnits(MidiDriver& driver, int configuredId, const FindTimings& timings = {});

// The text the window and the tool show for a unit: "ID 1: Out "...", In "..."" (IDs counted
// from 1, as the MIDI settings show them).
std::string FoundUnitText(const FoundUnit& unit, const std::vector<std::string>& outNames,
                          const std::vector<std::string>& inNames);
