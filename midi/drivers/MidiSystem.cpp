/*
 * Builds one list of devices per direction from every driver it owns and routes each call to the
 * driver behind an index. The constructor ranks the APIs RtMidi was built with, wraps JACK in
 * JackDriver and the others in RtMidiBackend, and always appends the virtual unit last.
 * ListOutputs and ListInputs flatten each driver's ports into names plus an Entry of driver and
 * local index. Open calls look the index up there and, on success only, remember the driver. Later
 * calls go to that driver, or return kMidiErrInvalidHandle when nothing of that kind is open.
 */
#include "midi/drivers/MidiSystem.h"

#include <rtmidi/RtMidi.h>

#include "midi/drivers/JackDriver.h"
#include "midi/drivers/RtMidiBackend.h"
#include "midi/drivers/VirtualUnitDriver.h"

MidiSystem::MidiSystem(bool withHardware) {
    if (withHardware) {
        std::vector<RtMidi::Api> apis;
        // Fills apis with every API this RtMidi build supports.
        RtMidi::getCompiledApi(apis);
        // ALSA first, then JACK, then whatever else this build has.
        std::stable_sort(apis.begin(), apis.end(), [](RtMidi::Api a, RtMidi::Api b) {
            // For example, a compiled order of JACK, ALSA, X becomes ALSA, JACK, X; stable_sort
            // keeps the APIs of rank 2 in their compiled order.
            auto rank = [](RtMidi::Api x) {
                return x == RtMidi::LINUX_ALSA ? 0 : x == RtMidi::UNIX_JACK ? 1 : 2;
            };
            return rank(a) < rank(b);
        });
        for (RtMidi::Api api : apis) {
            // The dummy API has no ports and is never listed.
            if (api == RtMidi::RTMIDI_DUMMY) continue;
            // JACK through a driver of our own: it writes each event at its frame, never drops
            // one for lack of room, and notices a server or a port that goes away. It stays in
            // the list without a server, so that one started later is found.
            if (api == RtMidi::UNIX_JACK) {
                backends.push_back(std::make_unique<JackDriver>());
                continue;
            }
            // The name becomes the prefix of every port name this backend lists.
            const std::string name =
                api == RtMidi::LINUX_ALSA ? "ALSA" : RtMidi::getApiDisplayName(api);
            auto backend = std::make_unique<RtMidiBackend>(static_cast<int>(api), name);
            // A backend that reports itself unavailable is dropped here, so none of its ports is
            // ever listed.
            if (backend->Available()) backends.push_back(std::move(backend));
        }
    }
    // The virtual unit is added with or without hardware; the raw pointer stays valid because
    // backends owns it for the system's life.
    auto v = std::make_unique<VirtualUnitDriver>();
    virtualUnit = v.get();
    backends.push_back(std::move(v));
    // Fills the lists, so indexes resolve before any device-name call.
    Refresh();
}

MidiSystem::~MidiSystem() {
    // Closes the stream, then the output, then the input, while the drivers they point into still
    // exist.
    if (openStream) CloseStream();
    if (openOut) CloseOutput();
    if (openIn) CloseInput();
}

void MidiSystem::Refresh() {
    ListOutputs();
    ListInputs();
}

// A device's index is its position in the running count across drivers: with two ALSA ports and
// one JACK port, 0 and 1 are ALSA's, 2 is JACK's with local index 0, and the virtual unit's ports
// follow.
void MidiSystem::ListOutputs() {
    outNames.clear();
    outEntries.clear();
    for (auto& b : backends) {
        const auto outs = b->OutDeviceNames();
        for (unsigned i = 0; i < outs.size(); ++i) {
            outNames.push_back(outs[i]);
            outEntries.push_back({b.get(), i});
        }
    }
}

void MidiSystem::ListInputs() {
    inNames.clear();
    inEntries.clear();
    for (auto& b : backends) {
        const auto ins = b->InDeviceNames();
        for (unsigned i = 0; i < ins.size(); ++i) {
            inNames.push_back(ins[i]);
            inEntries.push_back({b.get(), i});
        }
    }
}

// Every listing is taken anew, so that a device plugged in since shows; indexes name the devices
// of the latest listing. An open port stays open on its device.
std::vector<std::string> MidiSystem::OutDeviceNames() {
    ListOutputs();
    return outNames;
}
std::vector<std::string> MidiSystem::InDeviceNames() {
    ListInputs();
    return inNames;
}

// An index past the latest listing is never virtual.
bool MidiSystem::IsVirtualOut(unsigned device) const {
    return device < outEntries.size() && outEntries[device].driver == virtualUnit;
}

bool MidiSystem::IsVirtualIn(unsigned device) const {
    return device < inEntries.size() && inEntries[device].driver == virtualUnit;
}

int MidiSystem::OpenOutput(unsigned device, MidiOutputDriver::Callback callback) {
    // Only one plain output can be open in the whole system, whatever its device.
    if (openOut) return kMidiErrAllocated;
    if (device >= outEntries.size()) return kMidiErrBadDevice;
    const Entry e = outEntries[device];
    const int rc = e.driver->OpenOutput(e.index, std::move(callback));
    // A failed open leaves nothing recorded, so the system stays closed.
    if (rc == kMidiOk) openOut = e.driver;
    return rc;
}

int MidiSystem::CloseOutput() {
    if (!openOut) return kMidiErrInvalidHandle;
    const int rc = openOut->CloseOutput();
    // If the driver refuses to close, the handle is kept so the close can be tried again.
    if (rc == kMidiOk) openOut = nullptr;
    return rc;
}

int MidiSystem::OpenStream(unsigned device, MidiOutputDriver::Callback callback) {
    // The stream is tracked apart from the plain output; whether both may be open at once is left
    // to the driver.
    if (openStream) return kMidiErrAllocated;
    if (device >= outEntries.size()) return kMidiErrBadDevice;
    const Entry e = outEntries[device];
    const int rc = e.driver->OpenStream(e.index, std::move(callback));
    if (rc == kMidiOk) openStream = e.driver;
    return rc;
}

int MidiSystem::CloseStream() {
    if (!openStream) return kMidiErrInvalidHandle;
    const int rc = openStream->CloseStream();
    if (rc == kMidiOk) openStream = nullptr;
    return rc;
}

// The plain output's state is reported first, the stream's only when no plain output is open, and
// an empty state otherwise.
MidiPortState MidiSystem::OutputState() {
    if (openOut) return openOut->OutputState();
    return openStream ? openStream->OutputState() : MidiPortState{};
}

// Only a plain output has a grace; with none open it is 0.
int MidiSystem::SendGraceMs() const {
    return openOut ? openOut->SendGraceMs() : 0;
}

// Asks the driver behind the index in the latest listing; an index past it yields an empty string.
std::string MidiSystem::DeviceTrouble(bool output, unsigned device) {
    const auto& entries = output ? outEntries : inEntries;
    if (device >= entries.size()) return {};
    return entries[device].driver->DeviceTrouble(output, entries[device].index);
}

// Returns the first non-empty trouble of a JACK driver that is not available, asked for as output
// device 0.
std::string MidiSystem::ListingTrouble() {
    for (auto& b : backends)
        if (auto* jack = dynamic_cast<JackDriver*>(b.get()); jack && !jack->Available())
            if (std::string trouble = jack->DeviceTrouble(true, 0); !trouble.empty()) return trouble;
    return {};
}

MidiPortState MidiSystem::InputState() {
    return openIn ? openIn->InputState() : MidiPortState{};
}

// Long messages go only through the plain output, never through the stream.
int MidiSystem::PrepareLong(MidiLongMessage& m) {
    return openOut ? openOut->PrepareLong(m) : kMidiErrInvalidHandle;
}
int MidiSystem::SendLong(MidiLongMessage& m) {
    return openOut ? openOut->SendLong(m) : kMidiErrInvalidHandle;
}
int MidiSystem::UnprepareLong(MidiLongMessage& m) {
    return openOut ? openOut->UnprepareLong(m) : kMidiErrInvalidHandle;
}

int MidiSystem::OpenInput(unsigned device, MidiInputDriver::Callback callback) {
    if (openIn) return kMidiErrAllocated;
    if (device >= inEntries.size()) return kMidiErrBadDevice;
    const Entry e = inEntries[device];
    const int rc = e.driver->OpenInput(e.index, std::move(callback));
    if (rc == kMidiOk) openIn = e.driver;
    return rc;
}

int MidiSystem::PrepareInput(MidiInBuffer& b) {
    return openIn ? openIn->PrepareInput(b) : kMidiErrInvalidHandle;
}
int MidiSystem::AddBuffer(MidiInBuffer& b) {
    return openIn ? openIn->AddBuffer(b) : kMidiErrInvalidHandle;
}
int MidiSystem::StartInput() {
    return openIn ? openIn->StartInput() : kMidiErrInvalidHandle;
}
int MidiSystem::StopInput() {
    return openIn ? openIn->StopInput() : kMidiErrInvalidHandle;
}
int MidiSystem::ResetInput() {
    return openIn ? openIn->ResetInput() : kMidiErrInvalidHandle;
}
int MidiSystem::UnprepareInput(MidiInBuffer& b) {
    return openIn ? openIn->UnprepareInput(b) : kMidiErrInvalidHandle;
}

int MidiSystem::CloseInput() {
    if (!openIn) return kMidiErrInvalidHandle;
    const int rc = openIn->CloseInput();
    if (rc == kMidiOk) openIn = nullptr;
    return rc;
}

// Listeners and talkers need no open port and are not tracked; each is an object of its own, and
// rc reports why none was made.
std::unique_ptr<MidiListener> MidiSystem::Listen(unsigned device, MidiListener::Callback callback, int& rc) {
    if (device >= inEntries.size()) {
        rc = kMidiErrBadDevice;
        return nullptr;
    }
    const Entry e = inEntries[device];
    return e.driver->Listen(e.index, std::move(callback), rc);
}

std::unique_ptr<MidiTalker> MidiSystem::Talk(unsigned device, int& rc) {
    if (device >= outEntries.size()) {
        rc = kMidiErrBadDevice;
        return nullptr;
    }
    const Entry e = outEntries[device];
    return e.driver->Talk(e.index, rc);
}
