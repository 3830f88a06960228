#pragma once
// The tool's MIDI ports: the options that choose them, the session a command that talks to the
// unit runs in (the MIDI object on the MIDI system, with the devices of the options or of the
// MIDI settings), and "ports", which lists them.

#include <memory>
#include <string>

#include "midi/UnitTransaction.h"
#include "midi/drivers/MidiSystem.h"

class UnitLink;
class VF1MIDI;

struct PortOptions {
    int out = -1;
    std::string outName;
    int in = -1;
    std::string inName;
    int deviceId = 0;
};

// The ports a command talks through; a device the MIDI settings chose that is gone stops only a
// command that needs its direction. A command that only sends listens to the In device as well,
// where there is one, so that a unit that stops running fails the send on any JACK server
// (VF1MIDI::SetListenWhileSending).
struct PortUse {
    bool out;
    bool in;
    bool listenWhileSending = false;
};
inline constexpr PortUse kOutOnly{true, false};
inline constexpr PortUse kSendsOnly{true, false, true};
inline constexpr PortUse kInOnly{false, true};
inline constexpr PortUse kOutAndIn{true, true};

// Runs one transaction on the link and waits for its outcome, as the tool does every one: a bank
// send's steps are printed ("20 / 202") as they come, and what the transaction said is shown once
// it has ended. SIGINT or SIGTERM meanwhile cancel it through its ticket (a second one ends the
// tool); a transaction so cancelled is named and throws OperationFailed.
LinkOutcome RunOnLink(UnitLink& link, UnitTransaction transaction);

// The MIDI object with its ports chosen from the options, else from the settings, for the length
// of one command. Throws OperationFailed, with its message shown, when no device can be chosen.
class DeviceSession {
  public:
    DeviceSession(VF1MIDI& midi, const PortOptions& ports, PortUse use);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // A transaction with the unit, through the session's link (RunOnLink); the link is made for
    // the first, so that a command that only streams (the LFO) has none.
    LinkOutcome Run(UnitTransaction transaction);
    // The session's link, made on first use: for a command that hands it transactions of its own
    // (the real-time edits of a controller bridge).
    UnitLink& Link();

  private:
    // Without a MIDI system, device 0 is the virtual unit: a command that "worked" must not be
    // taken for one that reached the unit.
    void SayWhenVirtual(unsigned out, unsigned in, PortUse use);

    VF1MIDI& midi;
    MidiSystem system;
    std::unique_ptr<UnitLink> link;
};

// The In device an option names (--clock-in, --controller-in): an index, or the first whose name
// contains the text. Throws OperationFailed, with its message shown, when there is none.
unsigned InDeviceNamed(VF1MIDI& midi, const std::string& text);

int RunPorts();
