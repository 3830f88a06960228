#pragma once
// A device's timed output, as a platform MIDI stream offers it: the owner queues buffers of
// events, each with its delta time in ticks after the event before it; the stream plays them in
// order and reports each buffer done through the callback the device was opened with. The clock
// runs at time division x 1000000 / tempo ticks per second (960 ticks per quarter note at 500000 us
// per quarter note give 1920). The drivers open a device as a stream (MidiOutputDriver::OpenStream);
// the player behind this interface is theirs.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "midi/MidiDriver.h"

// One event of a stream buffer, 12 bytes as the platform lays them out.
struct MidiStreamEvent {
    uint32_t delta = 0;    // ticks after the previous event
    uint32_t streamId = 0; // always 0
    uint32_t event = 0;    // flags and type in the top byte, then the short message, status lowest
};
static_assert(sizeof(MidiStreamEvent) == 12);

// The top byte of an event word.
inline constexpr uint32_t kStreamEventCallback = 0x40000000; // report a position notice when played
inline constexpr uint32_t kStreamEventLong = 0x80000000;     // not a short message: ignored
inline constexpr uint32_t kStreamShortMessage = 0x00;        // event type of a short message

// One buffer handed to a stream. The stream copies the events when the buffer is queued and sets
// done once it has played the last of them (a stream on a MIDI server: once the last is in the
// server's hands, to be played at its time, a little ahead of it).
struct MidiStreamBuffer {
    const MidiStreamEvent* events = nullptr;
    size_t count = 0;
    bool prepared = false;
    std::atomic<bool> done{false};
};

class MidiStream {
  public:
    virtual ~MidiStream() = default;

    // The clock's properties; a change counts from where the clock stands.
    virtual int SetTimeDivision(uint32_t ticksPerQuarter) = 0;
    virtual int SetTempo(uint32_t microsPerQuarter) = 0;
    virtual int Prepare(MidiStreamBuffer& buffer) = 0;
    // Queues a prepared buffer behind those already queued.
    virtual int Out(MidiStreamBuffer& buffer) = 0;
    // Starts the clock (a new stream starts paused), or goes on after a pause.
    virtual int Restart() = 0;
    virtual int Pause() = 0;
    // Refused while the buffer is still queued; closing the stream takes queued buffers back.
    virtual int Unprepare(MidiStreamBuffer& buffer) = 0;

    // Events at times of their own, for a sweep that follows another clock (MIDI clock) rather
    // than the stream's ticks: each short message is played at its time on the stream's clock
    // (once the stream has been started), in the order given; a time already past plays at once.
    // The clock: its reading now, units per second, and how far ahead of its time an event is
    // handed to the transport (an event given later than that may come late).
    virtual int64_t ClockNow() const { return 0; }
    virtual int64_t ClockPerSecond() const { return 0; }
    virtual int64_t ClockLead() const { return 0; }
    virtual MidiTimeBase ClockBase() const { return MidiTimeBase::Steady; }
    virtual int OutAt(const uint8_t* bytes, size_t n, int64_t time) {
        (void)bytes;
        (void)n;
        (void)time;
        return kMidiErrNotReady;
    }
    // Drops the timed events not yet played (those already handed to the transport too, where it
    // can take them back).
    virtual void DropTimed() {}

    // 0 while the port plays; once its port or server went away, why (MidiLongMessage::failure).
    virtual int Failure() const { return 0; }
    // Events that went out in periods the transport may have dropped (xruns).
    virtual uint64_t LostEvents() const { return 0; }
};
