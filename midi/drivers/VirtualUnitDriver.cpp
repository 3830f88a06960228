/*
 * Runs a virtual unit that Unit() creates on first use under unitMutex. Bytes sent through the
 * output, the stream or a talker all go to the unit's Receive, and the unit's answers come back
 * through Transmit to the input queue and to each registered Listener. The output and the stream
 * share device 0, so while either one is open, opening the other fails. Starting input with
 * sixteen or more buffers queued and a non-negative delay starts a timer thread that asks the unit
 * for a bank dump unless CancelDump stops it first.
 */
#include "midi/drivers/VirtualUnitDriver.h"

#include <chrono>

VirtualUnitDriver::VirtualUnitDriver(int bytesPerSecond) : pacing(bytesPerSecond) {}

// The stream's receive lambda holds a reference to the unit, and the timer thread calls Unit(), so
// both are shut down before the unit is destroyed.
VirtualUnitDriver::~VirtualUnitDriver() {
    stream.Close();
    CancelDump();
    unit.reset();
}

VirtualUnit& VirtualUnitDriver::Unit() {
    std::lock_guard lock(unitMutex);
    // The unit is built with the pacing and deviceId in effect at this moment, so SetDeviceId has
    // no effect once any call has gone through here.
    if (!unit)
        unit = std::make_unique<VirtualUnit>([this](const uint8_t* b, size_t n) { Transmit(b, n); }, pacing,
                                             deviceId);
    return *unit;
}

void VirtualUnitDriver::SetPacing(int bytesPerSecond) {
    pacing = bytesPerSecond;
    // pacing is stored first, so a unit that this call creates already starts with the new rate.
    Unit().SetPacing(bytesPerSecond);
}

int VirtualUnitDriver::OpenOutput(unsigned device, MidiOutputDriver::Callback callback) {
    if (device != 0) return kMidiErrBadDevice;
    if (outputOpen || stream.IsOpen()) return kMidiErrAllocated;
    Unit();
    outputOpen = true;
    outputCallback = std::move(callback);
    if (outputCallback) outputCallback(kMidiOutOpen);
    return kMidiOk;
}

int VirtualUnitDriver::CloseOutput() {
    if (!outputOpen) return kMidiErrInvalidHandle;
    outputOpen = false;
    // A moved-from std::function has an unspecified state, so the field is cleared explicitly; the
    // close notice still reaches the old callback.
    auto cb = std::move(outputCallback);
    outputCallback = nullptr;
    if (cb) cb(kMidiOutClose);
    return kMidiOk;
}

int VirtualUnitDriver::OpenStream(unsigned device, MidiOutputDriver::Callback callback) {
    if (device != 0) return kMidiErrBadDevice;
    if (outputOpen || stream.IsOpen()) return kMidiErrAllocated;
    VirtualUnit& unit = Unit();
    return stream.Open(
        [&unit](const uint8_t* bytes, size_t n, int64_t) {
            unit.Receive(bytes, n);
            return true;
        },
        std::move(callback));
}

int VirtualUnitDriver::PrepareLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    message.prepared = true;
    message.done = false;
    return kMidiOk;
}

int VirtualUnitDriver::SendLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    if (!message.prepared) return kMidiErrUnprepared;
    ClearSendState(message);
    // The unit handles the bytes before returning, so the message is marked done and the callback
    // fires before SendLong returns.
    Unit().Receive(message.data, message.size);
    message.settled = true;
    message.done = true;
    if (outputCallback) outputCallback(kMidiOutDone);
    return kMidiOk;
}

int VirtualUnitDriver::UnprepareLong(MidiLongMessage& message) {
    if (!message.prepared) return kMidiErrUnprepared;
    message.prepared = false;
    return kMidiOk;
}

int VirtualUnitDriver::OpenInput(unsigned device, MidiInputDriver::Callback callback) {
    if (device != 0) return kMidiErrBadDevice;
    if (input.IsOpen()) return kMidiErrAllocated;
    Unit();
    input.Open(std::move(callback));
    return kMidiOk;
}

int VirtualUnitDriver::StartInput() {
    const int rc = input.Start();
    // A negative dumpDelayMs turns the automatic dump off; with 500, the dump starts half a second
    // after input starts.
    if (rc == kMidiOk && input.QueuedCount() >= 16 && dumpDelayMs >= 0) {
        // Assigning to a joinable std::thread would terminate the program, so any earlier timer is
        // joined and the flag is reset first.
        CancelDump();
        dumpCancelled = false;
        dumpTimer = std::thread([this] {
            std::unique_lock lock(dumpMutex);
            // wait_for with a predicate returns false only when the delay runs out while
            // dumpCancelled is still false, and that is the only case that dumps.
            if (!dumpCv.wait_for(lock, std::chrono::milliseconds(dumpDelayMs),
                                 [this] { return dumpCancelled; }))
                Unit().SendBankDump();
        });
    }
    return rc;
}

int VirtualUnitDriver::CloseInput() {
    CancelDump();
    return input.Close();
}

void VirtualUnitDriver::CancelDump() {
    {
        std::lock_guard lock(dumpMutex);
        dumpCancelled = true;
    }
    dumpCv.notify_all();
    // join waits for a dump that has already begun to finish.
    if (dumpTimer.joinable()) dumpTimer.join();
}

// Heard on the steady clock, as the unit's messages are handed on.
class VirtualUnitDriver::Listener : public MidiListener {
  public:
    Listener(VirtualUnitDriver& driver_, MidiListener::Callback callback_)
        : driver(driver_), callback(std::move(callback_)) {
        // Registration and removal both hold listenersMutex, so Transmit never calls a listener
        // that is being destroyed.
        std::lock_guard lock(driver.listenersMutex);
        driver.listeners.push_back(this);
    }
    ~Listener() override {
        std::lock_guard lock(driver.listenersMutex);
        std::erase(driver.listeners, this);
    }
    int64_t Now() const override { return SteadyStreamClock().Now(); }
    int64_t PerSecond() const override { return 1'000'000'000; }
    MidiTimeBase Base() const override { return MidiTimeBase::Steady; }
    void Hear(const uint8_t* bytes, size_t n) { callback(bytes, n, Now()); }

  private:
    VirtualUnitDriver& driver;
    MidiListener::Callback callback;
};

void VirtualUnitDriver::Transmit(const uint8_t* bytes, size_t n) {
    input.Deliver(bytes, n);
    // Callbacks run while this lock is held, so a callback that destroyed a listener would lock
    // the mutex again on the same thread.
    std::lock_guard lock(listenersMutex);
    for (Listener* l : listeners) l->Hear(bytes, n);
}

std::unique_ptr<MidiListener> VirtualUnitDriver::Listen(unsigned device, MidiListener::Callback callback, int& rc) {
    if (device != 0) {
        rc = kMidiErrBadDevice;
        return nullptr;
    }
    Unit();
    rc = kMidiOk;
    return std::make_unique<Listener>(*this, std::move(callback));
}

namespace {
// The unit takes what is sent at once.
class VirtualTalker : public MidiTalker {
  public:
    // Keeps a reference to the driver's unit, so the talker must not outlive the driver.
    explicit VirtualTalker(VirtualUnit& unit_) : unit(unit_) {}
    int Send(const uint8_t* bytes, size_t n) override {
        unit.Receive(bytes, n);
        return kMidiOk;
    }

  private:
    VirtualUnit& unit;
};
} // namespace

std::unique_ptr<MidiTalker> VirtualUnitDriver::Talk(unsigned device, int& rc) {
    if (device != 0) {
        rc = kMidiErrBadDevice;
        return nullptr;
    }
    rc = kMidiOk;
    return std::make_unique<VirtualTalker>(Unit());
}
