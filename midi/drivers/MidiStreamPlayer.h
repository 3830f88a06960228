#pragma once
// The drivers' stream (midi/MidiStream.h): plays queued buffers on a thread of its own, each event
// at its deadline on the stream's clock, counted from the moment the stream was started, so however
// long sending takes, the stream does not drift: late events go out at once and the next ones are
// on time again. Only a stream more than a second behind starts again from the present. A driver
// owns one and hands it the function that puts a message on its port, and the clock: the steady
// clock (each event sent at its deadline), or a transport's own (JACK's frames), to which each
// event is handed a lead ahead of its deadline, with the deadline, for the transport to place.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/MidiStream.h"

// The clock a stream keeps its deadlines on.
class StreamClock {
  public:
    virtual ~StreamClock() = default;
    // The reading now, and its units per second.
    virtual int64_t Now() const = 0;
    virtual int64_t PerSecond() const = 0;
    // How long before its deadline an event is handed on (0: at its deadline).
    virtual int64_t Lead() const { return 0; }
    virtual MidiTimeBase Base() const { return MidiTimeBase::Steady; }
};

// The steady clock in nanoseconds, events handed on at their deadlines.
class SteadyStreamClock : public StreamClock {
  public:
    int64_t Now() const override;
    int64_t PerSecond() const override { return 1'000'000'000; }
};

class MidiStreamPlayer : public MidiStream {
  public:
    using Clock = std::chrono::steady_clock;
    // Puts one short message on the port, due at deadline on the stream's clock; false if the
    // port refused it.
    using Send = std::function<bool(const uint8_t* bytes, size_t n, int64_t deadline)>;
    using Callback = std::function<void(int notice)>;

    MidiStreamPlayer() = default;
    ~MidiStreamPlayer() override;
    MidiStreamPlayer(const MidiStreamPlayer&) = delete;
    MidiStreamPlayer& operator=(const MidiStreamPlayer&) = delete;

    // For the driver: starts the player, paused, and reports the open notice. The clock (the
    // steady clock when null) must outlive the open stream.
    // dropHanded, if given, takes back the timed events already handed to the transport.
    int Open(Send send, Callback callback, const StreamClock* clock = nullptr,
             std::function<void()> dropHanded = nullptr);
    // Drops every queued buffer, ends the player and reports the close notice; no callback runs
    // once this has returned.
    int Close();
    bool IsOpen() const { return open; }

    int SetTimeDivision(uint32_t ticksPerQuarter) override;
    int SetTempo(uint32_t microsPerQuarter) override;
    int Prepare(MidiStreamBuffer& buffer) override;
    int Out(MidiStreamBuffer& buffer) override;
    int Restart() override;
    int Pause() override;
    int Unprepare(MidiStreamBuffer& buffer) override;
    int64_t ClockNow() const override { return clock->Now(); }
    int64_t ClockPerSecond() const override { return clock->PerSecond(); }
    int64_t ClockLead() const override { return clock->Lead(); }
    MidiTimeBase ClockBase() const override { return clock->Base(); }
    int OutAt(const uint8_t* bytes, size_t n, int64_t time) override;
    void DropTimed() override;

    // Bytes of the short message that starts with status (0 for a data byte).
    static size_t ShortMessageLength(uint8_t status);

  private:
    struct Job {
        std::vector<MidiStreamEvent> events;
        MidiStreamBuffer* buffer;
        size_t next = 0;
    };

    void Run();
    // The deadline of a tick on the stream's clock.
    int64_t TimeOf(uint64_t tick) const;
    // Waits until the clock reads at least until, or pred holds.
    template <class Pred>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, int64_t until, Pred pred);
    void Play(uint32_t event, int64_t deadline);
    void Notify(int notice);
    // Sets the time division or the tempo, keeping the present position.
    int SetClock(uint32_t& property, uint32_t value);
    // Keeps the present position when the clock's rate changes.
    void Rebase();

    Send send;
    Callback callback;
    SteadyStreamClock steady;
    const StreamClock* clock = &steady;
    bool open = false;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    struct TimedEvent {
        int64_t time;
        uint8_t size;
        std::array<uint8_t, 3> bytes;
    };
    std::deque<TimedEvent> timedQueue;
    uint64_t timedDrops = 0; // counts DropTimed, so a wait for a dropped event looks again
    std::function<void()> dropHanded;
    bool closing = false;
    bool paused = true;
    bool started = false;
    uint32_t division = 960;
    uint32_t tempo = 500000;
    uint64_t tick = 0;       // the tick of the last event played
    uint64_t originTick = 0; // the tick that falls on origin
    int64_t origin = 0;      // on the clock
    int64_t pausedAt = 0;
    std::thread player;
};
