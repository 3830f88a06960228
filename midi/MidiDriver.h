#pragma once
// What the MIDI object needs of the machine's MIDI services, modelled on what a platform MIDI
// layer offers: device lists; an output that takes long SysEx messages asynchronously and says
// when it is done with them; an input that fills buffers the caller queues and hands each back
// filled; open and close notices. Drivers call the callbacks from threads of their own.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Notices, numbered as the platform numbers them so that texts and tests can name them.
enum MidiNotice : int {
    kMidiInOpen = 961,
    kMidiInClose = 962,
    kMidiInLongData = 964,
    kMidiOutOpen = 967,
    kMidiOutClose = 968,
    kMidiOutDone = 969,
    kMidiOutPositionCb = 970, // a stream event that asked for a callback has been played
};

// Result codes of driver calls (0 = success), shown in the program's "rc = %d" texts.
inline constexpr int kMidiOk = 0;
inline constexpr int kMidiErrError = 1;     // unspecified failure
inline constexpr int kMidiErrBadDevice = 2; // no such device
inline constexpr int kMidiErrAllocated = 4; // device already in use
inline constexpr int kMidiErrInvalidHandle = 5;
inline constexpr int kMidiErrNoDriver = 6; // the device or its server went away
inline constexpr int kMidiErrNoMemory = 7;
inline constexpr int kMidiErrInvalidParam = 11;
inline constexpr int kMidiErrUnprepared = 64;
inline constexpr int kMidiErrStillPlaying = 65;
inline constexpr int kMidiErrNotReady = 67;
inline constexpr int kMidiErrNoDevice = 68; // the port the device was reached through went away

inline constexpr const char* kInvalidDeviceName = "Invalid Device";

// One long message handed to an output. The driver sets done once it no longer needs the bytes
// (a driver on a MIDI server: once the last byte is in the server's hands).
struct MidiLongMessage {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool prepared = false;
    std::atomic<bool> done{false};
    // Set instead of done when the message cannot go out whole: why, as a result code
    // (kMidiErrNoDriver: the MIDI server went away; kMidiErrNoDevice: the device's port did;
    // kMidiErrError: the system refused a write).
    std::atomic<int> failure{0};
    // Bytes [lostFrom, lostTo) went out in periods the transport may have dropped (an xrun);
    // none when equal. settled: the driver's word on it is final (at done, for drivers that have
    // no such periods); lostSpans, the pieces of that span, is set before it. SendLong clears all
    // of these.
    std::atomic<size_t> lostFrom{0}, lostTo{0};
    std::vector<std::pair<size_t, size_t>> lostSpans;
    std::atomic<bool> settled{false};
    // Set by the sender: whatever may have been dropped is sent again, so every sign of a drop
    // counts, even one a server may give without having dropped anything.
    bool resendable = false;
};

// A driver's start of a send: nothing known of the message yet.
inline void ClearSendState(MidiLongMessage& m) {
    m.done = false;
    m.failure = 0;
    m.lostFrom = 0;
    m.lostTo = 0;
    m.lostSpans.clear();
    m.settled = false;
}

// The bytes of a message the transport may have dropped: its spans once the driver's word is
// final, else the whole span known so far.
inline std::vector<std::pair<size_t, size_t>> LostSpans(const MidiLongMessage& m) {
    if (m.settled.load()) return m.lostSpans;
    const size_t from = m.lostFrom.load(), to = m.lostTo.load();
    if (to > from) return {{from, to}};
    return {};
}

// What a driver knows of the port under an open output or input.
struct MidiPortState {
    int failure = 0;    // 0, or why it stopped working (as MidiLongMessage::failure)
    std::string reason; // that, in words that name the transport: "the JACK server has gone away"
    // A period of input may have been dropped since the input opened (an xrun, or the program
    // too slow to take what came).
    bool mayHaveLost = false;
    unsigned long xruns = 0; // the transport's xrun notices since the port opened
};

// One input buffer. The caller queues it; the driver fills it and hands it back through the
// callback with bytesRecorded set (0 when handed back by a reset).
inline constexpr size_t kMidiInBufferSize = 255;
struct MidiInBuffer {
    std::array<uint8_t, kMidiInBufferSize> data{};
    size_t length = kMidiInBufferSize;
    std::atomic<int> bytesRecorded{0};
    bool prepared = false;
};

class MidiStream;

// The clock a driver gives times on: the steady clock in nanoseconds, or the frames of a JACK
// server (all its clients count the same frames). Times on one base compare; across bases they
// must be carried over through each clock's reading now.
enum class MidiTimeBase { Steady, JackFrames };

// Hears every message that arrives on one In device while it lives, each with the time it arrived
// on the driver's clock, beside the input and beside other listeners (the same device may be the
// input's and have listeners too). No callback runs once it has been destroyed.
class MidiListener {
  public:
    // bytes: one complete message (or, from a transport that splits them, a piece of a SysEx
    // message), with the time its first byte arrived.
    using Callback = std::function<void(const uint8_t* bytes, size_t n, int64_t time)>;
    virtual ~MidiListener() = default;
    // The clock the times are on: its reading now and its units per second.
    virtual int64_t Now() const = 0;
    virtual int64_t PerSecond() const = 0;
    virtual MidiTimeBase Base() const = 0;
    // 0 while the device is heard; once its port or server went away, why (as
    // MidiLongMessage::failure).
    virtual int Failure() const { return 0; }
};

class MidiOutputDriver {
  public:
    using Callback = std::function<void(int notice)>;
    virtual ~MidiOutputDriver() = default;

    virtual std::vector<std::string> OutDeviceNames() = 0; // "Invalid Device" where a name can't be read
    virtual int OpenOutput(unsigned device, Callback callback) = 0;
    virtual int CloseOutput() = 0;
    virtual int PrepareLong(MidiLongMessage& message) = 0;
    // Starts sending; the done notice arrives through the callback when all bytes are handed on.
    virtual int SendLong(MidiLongMessage& message) = 0;
    virtual int UnprepareLong(MidiLongMessage& message) = 0;

    // Timed output (the LFO, midi/MidiStream.h): the device opened as a stream, which starts
    // paused. A device is either an output or a stream at a time; each refuses to open while the
    // other is open.
    virtual int OpenStream(unsigned device, Callback callback) = 0;
    virtual int CloseStream() = 0;
    // The open stream, or null.
    virtual MidiStream* OpenedStream() = 0;
    // The open output's or stream's port, as far as the driver can tell.
    virtual MidiPortState OutputState() { return {}; }
    // How long past the caller's own wait a message handed over may still take before the driver
    // itself says done or failed (a driver that fails what its transport no longer carries, on a
    // deadline of its own): the caller waits that much longer rather than give up first.
    virtual int SendGraceMs() const { return 0; }
};

class MidiInputDriver {
  public:
    using Callback = std::function<void(int notice, MidiInBuffer* buffer)>;
    virtual ~MidiInputDriver() = default;

    virtual std::vector<std::string> InDeviceNames() = 0;
    virtual int OpenInput(unsigned device, Callback callback) = 0;
    virtual int PrepareInput(MidiInBuffer& buffer) = 0;
    virtual int AddBuffer(MidiInBuffer& buffer) = 0;
    virtual int StartInput() = 0;
    virtual int StopInput() = 0;
    // Hands back every queued buffer with 0 bytes.
    virtual int ResetInput() = 0;
    virtual int UnprepareInput(MidiInBuffer& buffer) = 0;
    // No callback runs once this has returned.
    virtual int CloseInput() = 0;
    virtual MidiPortState InputState() { return {}; }
    // A listener on an In device; null, with rc set to why, when the device cannot be heard.
    // Listeners and talkers may be opened from several threads at once.
    virtual std::unique_ptr<MidiListener> Listen(unsigned device, MidiListener::Callback callback, int& rc) {
        (void)device;
        (void)callback;
        rc = kMidiErrNotReady;
        return nullptr;
    }
};

// Sends on one Out device while it lives, beside the output and beside other talkers: complete
// messages, each in one go, in order (the search for the unit asks every device at once).
class MidiTalker {
  public:
    virtual ~MidiTalker() = default; // what was sent has left by then, or is dropped
    // Every complete F0..F7 message of bytes; 0, or why it could not go.
    virtual int Send(const uint8_t* bytes, size_t n) = 0;
};

class MidiDriver : public MidiOutputDriver, public MidiInputDriver {
  public:
    // Why the transport under a device does not work now, in words that name it ("the JACK server
    // stopped running (...)"), or empty: said beside the result code of an open that failed.
    virtual std::string DeviceTrouble(bool output, unsigned device) {
        (void)output;
        (void)device;
        return {};
    }
    // A talker on an Out device; null, with rc set to why, when the driver has none or the device
    // cannot be opened beside what is open (the caller then opens the output instead).
    virtual std::unique_ptr<MidiTalker> Talk(unsigned device, int& rc) {
        (void)device;
        rc = kMidiErrNotReady;
        return nullptr;
    }
    // Whether a device is a stand-in inside the program (the built-in virtual unit) rather than a
    // port: the search for the unit passes over it.
    virtual bool BuiltInDevice(bool output, unsigned device) const {
        (void)output;
        (void)device;
        return false;
    }
};
