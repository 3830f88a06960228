#pragma once
// Every MIDI device the program can use, in one list per direction: the ports of ALSA (through
// RtMidi), then JACK's (JackDriver), then any other API RtMidi has here, then the built-in
// virtual unit. The order is stable for a given set of ports, because the settings file stores
// indexes.

#include <memory>
#include <string>
#include <vector>

#include "midi/MidiDriver.h"

class VirtualUnitDriver;

class MidiSystem : public MidiDriver {
  public:
    // withHardware false lists only the built-in virtual unit (tests).
    explicit MidiSystem(bool withHardware = true);
    ~MidiSystem() override;

    // Lists the ports anew (the device-name calls do too).
    void Refresh();
    VirtualUnitDriver& Virtual() { return *virtualUnit; }
    // Whether a device of the lists is the built-in virtual unit rather than a port.
    bool IsVirtualOut(unsigned device) const;
    bool IsVirtualIn(unsigned device) const;

    std::vector<std::string> OutDeviceNames() override;
    int OpenOutput(unsigned device, MidiOutputDriver::Callback callback) override;
    int CloseOutput() override;
    int PrepareLong(MidiLongMessage& message) override;
    int SendLong(MidiLongMessage& message) override;
    int UnprepareLong(MidiLongMessage& message) override;
    int OpenStream(unsigned device, MidiOutputDriver::Callback callback) override;
    int CloseStream() override;
    MidiStream* OpenedStream() override { return openStream ? openStream->OpenedStream() : nullptr; }
    MidiPortState OutputState() override;
    int SendGraceMs() const override;
    std::string DeviceTrouble(bool output, unsigned device) override;
    // Why a MIDI system's ports are missing from the lists (a JACK server that let no client in),
    // or empty.
    std::string ListingTrouble();

    std::vector<std::string> InDeviceNames() override;
    int OpenInput(unsigned device, MidiInputDriver::Callback callback) override;
    int PrepareInput(MidiInBuffer& buffer) override;
    int AddBuffer(MidiInBuffer& buffer) override;
    int StartInput() override;
    int StopInput() override;
    int ResetInput() override;
    int UnprepareInput(MidiInBuffer& buffer) override;
    int CloseInput() override;
    MidiPortState InputState() override;
    std::unique_ptr<MidiListener> Listen(unsigned device, MidiListener::Callback callback, int& rc) override;
    std::unique_ptr<MidiTalker> Talk(unsigned device, int& rc) override;
    bool BuiltInDevice(bool output, unsigned device) const override {
        return output ? IsVirtualOut(device) : IsVirtualIn(device);
    }

  private:
    void ListOutputs();
    void ListInputs();

    struct Entry {
        MidiDriver* driver;
        unsigned index; // within the driver
    };

    std::vector<std::unique_ptr<MidiDriver>> backends; // the ports' drivers, then the virtual unit
    VirtualUnitDriver* virtualUnit = nullptr;
    std::vector<std::string> outNames, inNames;
    std::vector<Entry> outEntries, inEntries;
    MidiDriver* openOut = nullptr;
    MidiDriver* openStream = nullptr;
    MidiDriver* openIn = nullptr;
};
