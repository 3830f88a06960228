#pragma once
// The tool's transfers with the unit: a patch file to the edit buffer or a slot, a patch from the
// unit into a file, a bank file to the unit, and a bank dump from the unit into a file.

#include <string>

#include "cli/CliSupport.h"
#include "cli/PortCommands.h"

class VF1MIDI;

// Each talks to the unit through midi, which the tool's main hands it.
int RunSendPatch(VF1MIDI& midi, const PortOptions& ports, const std::string& path, const std::string& to,
                 Damaged damaged);
int RunRequestPatch(VF1MIDI& midi, const PortOptions& ports, const std::string& from,
                    const std::string& output, double timeout);
int RunSendBank(VF1MIDI& midi, const PortOptions& ports, const std::string& path, Damaged damaged);
// A dump that lost slots on the way names them, is written as it arrived, and gives exit 1.
int RunReceiveBank(VF1MIDI& midi, const PortOptions& ports, const std::string& output, double timeout);
