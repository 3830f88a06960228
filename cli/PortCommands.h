#pragma once
// The tool's MIDI ports: the options that choose them, the session a command that talks to the
// unit runs in (the MIDI object on the MIDI system, with the devices of the options or of the
// MIDI settings), and "ports", which lists them.

#include <memory>
#include <string>

#include "midi/drivers/MidiSystem.h"

class TransferDialogs;
class VF1MIDI;

struct PortOptions {
    int out = -1;
    std::string outName;
    int in = -1;
    std::string inName;
    int deviceId = 0;
};

// The ports a command talks through; a device the MIDI settings chose that is gone stops only a
// command that needs its direction.
struct PortUse {
    bool out;
    bool in;
};
inline constexpr PortUse kOutOnly{true, false};
inline constexpr PortUse kInOnly{false, true};
inline constexpr PortUse kOutAndIn{true, true};

// The MIDI object with its ports chosen from the options, else from the settings, for the length
// of one command; a reception in it waits at most timeout seconds. Throws OperationFailed, with
// its message shown, when no device can be chosen.
class DeviceSession {
  public:
    DeviceSession(VF1MIDI& midi, const PortOptions& ports, double timeout, PortUse use);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

  private:
    // Without a MIDI system, device 0 is the virtual unit: a command that "worked" must not be
    // taken for one that reached the unit.
    void SayWhenVirtual(unsigned out, unsigned in, PortUse use);

    VF1MIDI& midi;
    MidiSystem system;
    std::unique_ptr<TransferDialogs> transfers;
};

int RunPorts();
