#pragma once
// The MIDI LFO's engine: a Control Change sweep of one controller on one channel, played through
// the output device's stream as two buffers, each half a cycle, that a worker thread queues in
// turn: A, then B once A is done, then A again. A change of channel, controller, wave or rate is
// built into both buffers at the worker's next pass and is heard from the next buffer queued.
// Starting takes the device from the SysEx output; the SysEx output stops the LFO and waits until
// it is no longer busy before it takes the device back.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "lfo/MidiClockFollower.h"
#include "midi/MidiStream.h"

class MidiDriver;
class VF1MIDI;

enum LfoWave : int { kLfoSine = 0, kLfoTriangle, kLfoSquare, kLfoSawUp, kLfoSawDown };
inline constexpr int kLfoWaveCount = 5;

// The stream's clock: 960 ticks per quarter note at 500000 us per quarter note.
inline constexpr uint32_t kLfoTimeDivision = 960;
inline constexpr uint32_t kLfoTempo = 500000;
inline constexpr int kLfoTicksPerSecond = (1000000 / kLfoTempo) * kLfoTimeDivision; // 1920

inline constexpr int kLfoBufferEvents = 126;

// The MIDI wire carries 3125 bytes a second (design/MidiWire.h): a Control Change of three bytes
// every 0.96 ms at most. On a clock the sweep never sends faster: a cycle too short for all its
// steps plays every second (third, ...) one, and no two events are closer than one message's time.
inline constexpr int kLfoWireBytesPerSecond = 3125;
inline constexpr int kLfoEventBytes = 3;
// The steps a second the sweep plans for, leaving the wire room for the unit's other messages.
inline constexpr double kLfoStepsPerSecond = 800;

// Shown when the stream cannot be opened, or the device fails while it plays.
inline constexpr const char* kLfoDeviceError =
    "Error sending SysEx! Make sure you've selected a valid MIDI Out Device.";
// Shown when the In device the LFO is to follow cannot be heard.
inline constexpr const char* kLfoClockInError =
    "Error listening for MIDI clock - rc = %d.\n\nMake sure you've selected a valid MIDI In Device for the clock.";

// One step of a cycle: the level it sets and when, as a share of the cycle from its start (every
// wave's first step falls on the start, 0, so that a cycle begins with the level it started with;
// the last one step before the end).
struct LfoStep {
    int level;
    double at;
};

// What the LFO hears of the MIDI clock it follows.
enum class LfoClockState : int {
    Off,      // it runs on its rate
    Waiting,  // no clock yet, or the song has not started
    Playing,  // the sweep follows the clock
    Stopped,  // the song stopped (FC): the last value holds
    Silent,   // no clock for two seconds: the last value holds
    OutOfRange, // a clock at a tempo outside kLfoClockTempoMin..Max (lfo/LfoFields.h): the last value holds
};

// One half of a cycle: count events of 12 bytes (sine and triangle 126, square 1, saws 64).
struct LfoBuffer {
    std::array<MidiStreamEvent, kLfoBufferEvents> events{};
    size_t count = 0;
};

// A wave table entry: the level above or below the middle, and the step's share of a cycle.
struct LfoTableEntry {
    int level;
    float fraction;
};
using LfoTable = std::array<LfoTableEntry, 64>;

class MIDILFOStream {
  public:
    explicit MIDILFOStream(VF1MIDI& midi);
    ~MIDILFOStream();
    MIDILFOStream(const MIDILFOStream&) = delete;
    MIDILFOStream& operator=(const MIDILFOStream&) = delete;

    // Takes the output device from the SysEx output and opens it as a stream; false (after its
    // message) when the stream cannot be opened.
    bool Start();
    // Ends the worker, which closes the stream; the engine is idle and not busy once it returns.
    void Stop();
    bool IsRunning() const { return running.load(); }
    // The stream is open; the SysEx output waits for this to end.
    bool IsBusy() const { return busy.load(); }

    // Out-of-range values are ignored: channel 1..16, controller 0..127, wave 0..4, rate above 0.
    void SetChannel(int channel);
    void SetController(int controller);
    void SetWave(int wave);
    void SetRate(float rate);
    // The tempo source: a MIDI clock on an In device, or (nothing) the rate. Set while idle. The
    // device's name is kept with it: Start and ListenAgain find it by its name again where the
    // list has moved, as the unit's ports are found (midi/DeviceChoice.h).
    void SetClockInput(std::optional<unsigned> inDevice);
    std::optional<unsigned> ClockInput() const { return clockIn; }
    // While the LFO follows a clock whose device went away (its program ended, say): looks for
    // the device by its name, and listens to it again once it is back. The owner calls it every so
    // often from its own thread, which is the one that talks to the driver; it looks at most
    // every quarter second. True when it listens again.
    bool ListenAgain();
    // On a clock, a cycle lasts beats / cycles quarter notes: a bar of beats/4 holds cycles of them.
    void SetBarShare(int beats, int cycles);
    // What the clock says while the LFO follows one, and the tempo it hears (0 until it knows).
    LfoClockState ClockState() const { return static_cast<LfoClockState>(clockState.load()); }
    float HeardBpm() const { return heardBpm.load(); }
    // Whether the sweep has followed the clock at all since Start: a run that never heard a
    // usable clock did not do what it was asked.
    bool FollowedClock() const { return followedClock.load(); }
    int Channel() const { return channel.load(); }
    int Controller() const { return controller.load(); }
    int Wave() const { return wave.load(); }
    float Rate() const { return rate.load(); }

    // Runs on the worker's thread when the worker ends by itself because the device refused a
    // buffer or its port went away (the stream is closed by then and the engine idle). Set while
    // the engine is idle.
    void SetFailureHandler(std::function<void()> handler) { onFailure = std::move(handler); }
    // Once stopped: the events of the last run that went out in periods the transport may have
    // dropped (xruns), and why the stream failed, in the driver's words (empty if it did not, or
    // the driver cannot say).
    uint64_t LostEvents() const { return lostEvents.load(); }
    const std::string& FailureText() const { return failureText; }

    static const LfoTable& SineTable();
    static const LfoTable& TriangleTable();
    // Ticks per cycle at a rate in Hz.
    static float TicksPerCycle(float rate);
    // A Control Change with the level as its value, asking for a position callback.
    static uint32_t EventWord(int level, int controller, uint8_t status);
    // The two buffers of a cycle of ticksPerCycle ticks.
    static void BuildBuffers(int wave, float ticksPerCycle, int controller, uint8_t status, LfoBuffer& a,
                             LfoBuffer& b);
    // The steps of one cycle of a wave, in the order the buffers play them, placed from the first
    // one's time on, without the levels that hold for no time: on a clock the cycle is exactly its
    // share of the bar.
    static std::vector<LfoStep> CycleSteps(int wave);

  private:
    void Run();
    // The worker on a MIDI clock: each event placed at the time the clock's song position reaches
    // its step, and handed to the stream a little ahead of it.
    void RunOnClock();
    void Hear(const uint8_t* bytes, size_t n, int64_t time);
    // Closes the stream at the end of a run; failed: the device refused or went away.
    void Finish(bool failed);
    // Prepares and queues a buffer; false if the stream refused either.
    bool Queue(MidiStreamBuffer& header, const LfoBuffer& buffer);
    void StreamCallback(int notice);
    void JoinWorker();

    VF1MIDI& midi;
    MidiDriver* driver = nullptr; // the one the stream was opened on
    MidiStream* stream = nullptr;
    MidiStreamBuffer headerA, headerB;
    int result = 0; // the last platform result
    LfoBuffer bufferA, bufferB;

    // Shared with the worker and the stream's thread.
    std::atomic<bool> running{false};
    std::atomic<bool> channelChanged{true}, controllerChanged{true}, waveChanged{true}, rateChanged{true};
    std::atomic<int> channel{1};
    std::atomic<int> controller{1};
    std::atomic<int> wave{kLfoSine};
    std::atomic<float> rate{0.1f};
    std::atomic<int> bufferState{0}; // 0 queue A, 1 A playing, 2 queue B, 3 B playing, 4 cycle over
    std::atomic<bool> busy{false};
    std::atomic<uint64_t> lostEvents{0};
    std::string failureText; // the worker's until it ends
    // Wakes the worker when a buffer is done or the engine stops, so the next buffer follows at once.
    std::counting_semaphore<1024> wake{0};

    uint8_t status = 0xB0; // the worker's own
    unsigned device = 0;

    // The clock: its In device, the share of a bar a cycle lasts, and what it says.
    std::optional<unsigned> clockIn;
    std::atomic<int> barBeats{4}, barCycles{1};
    std::atomic<bool> barChanged{false};
    std::atomic<int> clockState{static_cast<int>(LfoClockState::Off)};
    std::atomic<float> heardBpm{0};
    std::atomic<bool> followedClock{false};
    std::string clockName; // the clock's In device as the list named it when it was chosen
    // The listener is swapped by ListenAgain on the owner's thread and ended by the worker: each
    // takes this first (and the follower's lock after it, never before).
    std::mutex listenerMutex;
    std::unique_ptr<MidiListener> listener;
    std::chrono::steady_clock::time_point lookedAgain{};
    std::mutex followerMutex; // the follower is fed on the listener's thread, read by the worker
    std::optional<MidiClockFollower> follower;
    // Carrying the listener's times over to the stream's clock, when the two are not one.
    bool convertTimes = false;
    int64_t streamPerSecond = 1, listenPerSecond = 1;
    std::function<void()> onFailure;
    std::thread worker;
};
