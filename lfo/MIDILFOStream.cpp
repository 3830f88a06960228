#include "lfo/MIDILFOStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "lfo/LfoFields.h"
#include "midi/DeviceChoice.h"
#include "midi/ThreadName.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"

namespace {

// The worker's nap between looks at the buffers; a done report ends it early.
constexpr auto kNap = std::chrono::milliseconds(10);

// One step of a buffer: the level it sets and its share of a cycle, after the step before.
struct Step {
    int level;
    double fraction;
};

// Fills a buffer with steps. Each event falls on the tick in which its exact time lies, so the
// ticks lost to rounding never add up: a half cycle lasts its exact length to within a tick, at
// any rate. (Rounding every step on its own would make a 1 Hz triangle run at 1.09 Hz and leave a
// 10 Hz one no time at all.)
template <class Steps>
void Fill(LfoBuffer& buffer, const Steps& steps, float ticksPerCycle, int controller, uint8_t status) {
    double exact = 0;
    uint64_t previous = 0;
    buffer.count = 0;
    for (const Step& s : steps) {
        exact += static_cast<double>(ticksPerCycle) * s.fraction;
        const auto tick = static_cast<uint64_t>(std::floor(exact + 1e-6));
        buffer.events[buffer.count++] = {static_cast<uint32_t>(tick - previous), 0,
                                         MIDILFOStream::EventWord(s.level, controller, status)};
        previous = tick;
    }
}

// Sine and triangle: up from the middle to the peak and back to just above the middle (A), then
// down to just above the trough and back (B). The way back reuses the way out's steps shifted by
// one, so each level lasts as long as the step that led to it on the way out.
std::array<Step, kLfoBufferEvents> RoundTrip(const LfoTable& table, int sign) {
    std::array<Step, kLfoBufferEvents> steps{};
    size_t n = 0;
    for (int i = 0; i <= 63; ++i) steps[n++] = {64 + sign * table[i].level, table[i].fraction};
    for (int i = 62; i >= 1; --i) steps[n++] = {64 + sign * table[i].level, table[i + 1].fraction};
    return steps;
}

// A saw: 64 rising or falling levels from first, each T/126 after the one before.
std::array<Step, 64> Ramp(int first, int direction) {
    std::array<Step, 64> steps{};
    for (int i = 0; i < 64; ++i) steps[i] = {first + direction * i, 1.0 / 126};
    return steps;
}

} // namespace

const LfoTable& MIDILFOStream::SineTable() {
    // Levels in equal steps, each lasting the time a sine takes to climb it: the arcsine spacing,
    // in single precision; the shares add up to a quarter period.
    static const LfoTable table = [] {
        LfoTable t{};
        const float twoPi = 2.0f * std::numbers::pi_v<float>;
        t[0] = {0, 0.0f};
        for (int i = 1; i < 64; ++i)
            t[i] = {
                i, (std::asin(static_cast<float>(i) / 63.0f) - std::asin(static_cast<float>(i - 1) / 63.0f)) /
                       twoPi};
        return t;
    }();
    return table;
}

const LfoTable& MIDILFOStream::TriangleTable() {
    static const LfoTable table = [] {
        LfoTable t{};
        for (int i = 0; i < 64; ++i) t[i] = {i, 1.0f / 252.0f};
        return t;
    }();
    return table;
}

float MIDILFOStream::TicksPerCycle(float rate) {
    return static_cast<float>(kLfoTicksPerSecond) / rate;
}

uint32_t MIDILFOStream::EventWord(int level, int controller, uint8_t status) {
    return kStreamEventCallback + static_cast<uint32_t>(level) * 65536 +
           static_cast<uint32_t>(controller) * 256 + status;
}

void MIDILFOStream::BuildBuffers(int wave, float ticksPerCycle, int controller, uint8_t status, LfoBuffer& a,
                                 LfoBuffer& b) {
    switch (wave) {
    case kLfoSine:
    case kLfoTriangle: {
        const LfoTable& table = wave == kLfoSine ? SineTable() : TriangleTable();
        Fill(a, RoundTrip(table, +1), ticksPerCycle, controller, status);
        Fill(b, RoundTrip(table, -1), ticksPerCycle, controller, status);
        break;
    }
    case kLfoSquare:
        Fill(a, std::array{Step{127, 0.5}}, ticksPerCycle, controller, status);
        Fill(b, std::array{Step{0, 0.5}}, ticksPerCycle, controller, status);
        break;
    case kLfoSawUp:
        Fill(a, Ramp(64, +1), ticksPerCycle, controller, status);
        Fill(b, Ramp(0, +1), ticksPerCycle, controller, status);
        break;
    case kLfoSawDown:
        Fill(a, Ramp(63, -1), ticksPerCycle, controller, status);
        Fill(b, Ramp(127, -1), ticksPerCycle, controller, status);
        break;
    default:
        break;
    }
}

std::vector<LfoStep> MIDILFOStream::CycleSteps(int wave) {
    std::vector<Step> steps;
    const auto add = [&steps](const auto& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    switch (wave) {
    case kLfoSine:
    case kLfoTriangle: {
        const LfoTable& table = wave == kLfoSine ? SineTable() : TriangleTable();
        add(RoundTrip(table, +1));
        add(RoundTrip(table, -1));
        break;
    }
    case kLfoSquare:
        add(std::array{Step{127, 0.5}, Step{0, 0.5}});
        break;
    case kLfoSawUp:
        add(Ramp(64, +1));
        add(Ramp(0, +1));
        break;
    case kLfoSawDown:
        add(Ramp(63, -1));
        add(Ramp(127, -1));
        break;
    default:
        break;
    }
    // The buffers' steps add up to a little less or more than a cycle for some waves (the sine
    // leaves out one step each way, the saws take 128 of 126): placed on the bar, they fill it.
    // The buffers play a level after the share that leads to it; on a clock the cycle starts with
    // its first level, so that the bar's start brings the level the sweep started with: the
    // steps are placed from the first one's time on (the sine's first step has no share of its
    // own and stays where it is).
    double total = 0;
    for (const Step& st : steps) total += st.fraction;
    const double first = steps.empty() ? 0 : steps.front().fraction;
    std::vector<LfoStep> placed;
    double at = 0;
    for (const Step& st : steps) {
        at += st.fraction;
        placed.push_back({st.level, total > 0 ? (at - first) / total : 0});
    }
    // A level the next one replaces at the same moment (the sine's 65 and 63, where it crosses the
    // middle) holds for no time: on a clock it is not sent, and the wire is not asked to carry two
    // messages at once.
    std::vector<LfoStep> held;
    for (size_t i = 0; i < placed.size(); ++i) {
        const double next = i + 1 < placed.size() ? placed[i + 1].at : 1.0 + placed.front().at;
        if (next - placed[i].at > 1e-12) held.push_back(placed[i]);
    }
    return held;
}

MIDILFOStream::MIDILFOStream(VF1MIDI& midi_) : midi(midi_) {
    SineTable();
    TriangleTable();
}

MIDILFOStream::~MIDILFOStream() {
    Stop();
}

void MIDILFOStream::SetChannel(int value) {
    if (value < 1 || value > 16) return;
    channel = value;
    channelChanged = true;
}

void MIDILFOStream::SetController(int value) {
    if (value < 0 || value > 127) return;
    controller = value;
    controllerChanged = true;
}

void MIDILFOStream::SetWave(int value) {
    if (value < 0 || value >= kLfoWaveCount) return;
    wave = value;
    waveChanged = true;
}

void MIDILFOStream::SetRate(float value) {
    if (!(value > 0) || !std::isfinite(value)) return;
    rate = value;
    rateChanged = true;
}

void MIDILFOStream::SetBarShare(int beats, int cycles) {
    if (beats < 1 || cycles < 1) return;
    barBeats = beats;
    barCycles = cycles;
    barChanged = true;
}

bool MIDILFOStream::Start() {
    if (running) return true;
    // A worker that ended by itself has closed its stream; it only remains to be joined.
    JoinWorker();
    running = true;
    midi.CloseOutput();
    device = midi.GetOutDevice();
    busy = true;
    driver = midi.GetDriver();
    result = driver ? driver->OpenStream(device, [this](int notice) { StreamCallback(notice); })
                    : kMidiErrBadDevice;
    stream = result == kMidiOk ? driver->OpenedStream() : nullptr;
    if (!stream) {
        if (result == kMidiOk) driver->CloseStream();
        // Nothing runs, so nothing is busy: a later SysEx send must not wait for this stream.
        running = false;
        busy = false;
        ShowMessage(kLfoDeviceError, MessageStyle::Error);
        return false;
    }
    stream->SetTimeDivision(kLfoTimeDivision);
    stream->SetTempo(kLfoTempo);
    clockState = static_cast<int>(clockIn ? LfoClockState::Waiting : LfoClockState::Off);
    heardBpm = 0;
    if (clockIn) {
        {
            std::lock_guard lock(followerMutex);
            streamPerSecond = std::max<int64_t>(1, stream->ClockPerSecond());
            follower.emplace(streamPerSecond);
        }
        int rc = kMidiOk;
        // The device where the list has it now, found by the name it had when it was chosen.
        const DeviceChoice found = ResolveDevice(driver->InDeviceNames(), static_cast<int>(*clockIn), clockName);
        const bool there = found.outcome == DeviceChoice::Outcome::Kept ||
                           found.outcome == DeviceChoice::Outcome::Moved ||
                           found.outcome == DeviceChoice::Outcome::Unnamed;
        if (there) clockIn = static_cast<unsigned>(found.index);
        else rc = kMidiErrBadDevice;
        std::unique_ptr<MidiListener> opened =
            there ? driver->Listen(*clockIn, [this](const uint8_t* b, size_t n, int64_t t) { Hear(b, n, t); }, rc)
                  : nullptr;
        {
            std::lock_guard lock(listenerMutex);
            listener = std::move(opened);
        }
        if (!listener) {
            stream = nullptr;
            driver->CloseStream();
            running = false;
            busy = false;
            clockState = static_cast<int>(LfoClockState::Off);
            ShowMessage(Format(kLfoClockInError, rc == kMidiOk ? kMidiErrError : rc), MessageStyle::Error);
            return false;
        }
        std::lock_guard lock(followerMutex);
        listenPerSecond = std::max<int64_t>(1, listener->PerSecond());
        convertTimes = listener->Base() != stream->ClockBase() || listenPerSecond != streamPerSecond;
    }
    worker = std::thread([this] { clockIn ? RunOnClock() : Run(); });
    return true;
}

void MIDILFOStream::SetClockInput(std::optional<unsigned> inDevice) {
    clockIn = inDevice;
    clockName.clear();
    if (!inDevice) return;
    const std::vector<std::string> names = midi.GetInDevNames();
    if (*inDevice < names.size()) clockName = names[*inDevice];
}

bool MIDILFOStream::ListenAgain() {
    if (!running || !clockIn || !driver) return false;
    std::lock_guard lock(listenerMutex);
    // Once the worker has ended its run there is nothing to listen for; while the listener is
    // there, so is the stream (the worker ends the listener first).
    if (!listener || listener->Failure() == kMidiOk) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lookedAgain < std::chrono::milliseconds(250)) return false;
    lookedAgain = now;
    const DeviceChoice found = ResolveDevice(driver->InDeviceNames(), static_cast<int>(*clockIn), clockName);
    if (found.outcome != DeviceChoice::Outcome::Kept && found.outcome != DeviceChoice::Outcome::Moved) return false;
    int rc = kMidiOk;
    std::unique_ptr<MidiListener> fresh = driver->Listen(
        static_cast<unsigned>(found.index), [this](const uint8_t* b, size_t n, int64_t t) { Hear(b, n, t); }, rc);
    if (!fresh || fresh->Failure() != kMidiOk) return false;
    std::unique_ptr<MidiListener> old;
    {
        std::lock_guard followerLock(followerMutex);
        if (!follower) return false; // the run ended meanwhile: fresh closes as it goes
        old = std::move(listener);
        listener = std::move(fresh);
        clockIn = static_cast<unsigned>(found.index);
        listenPerSecond = std::max<int64_t>(1, listener->PerSecond());
        convertTimes = listener->Base() != stream->ClockBase() || listenPerSecond != streamPerSecond;
    }
    // Closed outside the follower's lock: its last callback may be waiting for that.
    old.reset();
    return true;
}

void MIDILFOStream::Stop() {
    if (!running) {
        JoinWorker();
        return;
    }
    running = false;
    wake.release();
    JoinWorker();
}

void MIDILFOStream::JoinWorker() {
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

void MIDILFOStream::StreamCallback(int notice) {
    // Position notices (one per event) and the rest say nothing the worker needs.
    if (notice != kMidiOutDone) return;
    bufferState.fetch_add(1);
    wake.release();
}

bool MIDILFOStream::Queue(MidiStreamBuffer& header, const LfoBuffer& buffer) {
    header.events = buffer.events.data();
    header.count = buffer.count;
    if ((result = stream->Prepare(header)) != kMidiOk) return false;
    return (result = stream->Out(header)) == kMidiOk;
}

void MIDILFOStream::Run() {
    NameThisThread("quellin-lfo");
    bufferState = 0;
    lostEvents = 0;
    float ticksPerCycle = TicksPerCycle(rate);
    // The buffers are built afresh for each run: a run on a clock before this one built none.
    status = static_cast<uint8_t>(0xB0 + channel - 1);
    waveChanged = true;
    bool first = true;
    bool failed = false;
    while (running && !failed) {
        // A port or server that went away fails the stream as a refused buffer does.
        if ((result = stream->Failure()) != kMidiOk) {
            failed = true;
            break;
        }
        bool rebuild = false;
        const bool channelNew = channelChanged.exchange(false);
        if (controllerChanged.exchange(false) || channelNew) {
            status = static_cast<uint8_t>(0xB0 + channel - 1);
            rebuild = true;
        }
        if (rateChanged.exchange(false)) {
            ticksPerCycle = TicksPerCycle(rate);
            rebuild = true;
        }
        // The stream copies a buffer when it is queued, so both can be rebuilt at any time.
        if (waveChanged.exchange(false) || rebuild)
            BuildBuffers(wave, ticksPerCycle, controller, status, bufferA, bufferB);
        switch (bufferState.load()) {
        case 0:
            bufferState = 1;
            failed = !Queue(headerA, bufferA);
            // A new stream starts paused.
            if (!failed && first) {
                stream->Restart();
                first = false;
            }
            break;
        case 2:
            bufferState = 3;
            failed = !Queue(headerB, bufferB);
            break;
        case 4:
            bufferState = 0;
            break;
        default:
            (void)wake.try_acquire_for(kNap);
            break;
        }
    }
    Finish(failed);
}

void MIDILFOStream::Finish(bool failed) {
    // The follower and the listener go first: once they are gone nothing is heard.
    {
        std::lock_guard listening(listenerMutex);
        {
            std::lock_guard lock(followerMutex);
            follower.reset();
            convertTimes = false;
        }
        listener.reset();
    }
    stream->Pause();
    stream->DropTimed();
    stream->Unprepare(headerA);
    stream->Unprepare(headerB);
    // Counted once the stream is over; later trouble can still add to it for a moment.
    lostEvents = stream->LostEvents();
    failureText = failed ? driver->OutputState().reason : std::string{};
    driver->CloseStream();
    stream = nullptr;
    if (failed) running = false;
    busy = false;
    if (failed && onFailure) onFailure();
}

void MIDILFOStream::Hear(const uint8_t* bytes, size_t n, int64_t time) {
    std::lock_guard lock(followerMutex);
    if (!follower) return;
    if (convertTimes && stream) {
        // Another clock than the stream's (an ALSA input beside a JACK output): carried over
        // through both clocks' readings now, which the message has only just left.
        const int64_t since = listener->Now() - time;
        time = stream->ClockNow() -
               static_cast<int64_t>(static_cast<double>(since) * static_cast<double>(streamPerSecond) /
                                    static_cast<double>(listenPerSecond));
    }
    // Real-time messages may come alone or inside others' bytes; the clock's are all one byte but
    // the song position's.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8) follower->Take(&b, 1, time);
        else if (b == kMidiSongPosition && n - i >= 3) {
            follower->Take(bytes + i, 3, time);
            i += 2;
        }
    }
    // The worker places the sweep anew at once when the song moves.
    wake.release();
}

void MIDILFOStream::RunOnClock() {
    NameThisThread("quellin-lfo");
    lostEvents = 0;
    bool failed = false;
    stream->Restart();
    const int64_t perSecond = std::max<int64_t>(1, stream->ClockPerSecond());
    const int64_t since = stream->ClockNow();
    // Events are handed on this far ahead of the transport's own lead, so that a worker woken a
    // little late still hands each one on in time.
    const int64_t ahead = stream->ClockLead() + perSecond / 50;

    std::vector<LfoStep> steps;
    double cycleQuarters = 4;
    bool plan = true;
    bool jumped = false; // the song moved since the sweep was last placed
    bool answerJump = false; // and the level where it moved to is yet to be sent
    uint64_t seenJumps = ~uint64_t{0};
    bool wasHolding = true;
    int64_t cycle = 0;
    size_t step = 0;
    double lastTime = 0;
    // No two events closer than the wire carries them: one that would be is sent that much later.
    const double wireSpacing =
        static_cast<double>(perSecond) * kLfoEventBytes / static_cast<double>(kLfoWireBytesPerSecond);
    double wireFree = 0;
    const auto send = [&](int level, double time) {
        time = std::max(time, wireFree);
        wireFree = time + wireSpacing;
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(controller.load()), static_cast<uint8_t>(level)};
        if ((result = stream->OutAt(bytes, 3, static_cast<int64_t>(std::llround(time)))) != kMidiOk) failed = true;
    };
    // What the clock last said of the tempo while it kept coming: a run of clocks too close to
    // measure keeps the tempo they had.
    double knownBpm = 0; // 0: not known
    followedClock = false;
    while (running && !failed) {
        if ((result = stream->Failure()) != kMidiOk) {
            failed = true;
            break;
        }
        const bool channelNew = channelChanged.exchange(false);
        const bool controllerNew = controllerChanged.exchange(false);
        if (channelNew || controllerNew) status = static_cast<uint8_t>(0xB0 + channel - 1);
        rateChanged = false;
        if (waveChanged.exchange(false) || barChanged.exchange(false) || steps.empty()) {
            steps = CycleSteps(wave);
            cycleQuarters = static_cast<double>(barBeats) / barCycles;
            plan = true;
        }

        std::optional<SongLine> line;
        uint64_t jumps = 0;
        bool playing = false, silent = false;
        bool stopped = false;
        std::optional<double> bpm;
        double movedTo = 0;
        const int64_t now = stream->ClockNow();
        {
            std::lock_guard lock(followerMutex);
            line = follower->Line();
            movedTo = follower->MovedTo();
            jumps = follower->Jumps();
            playing = follower->Playing();
            stopped = follower->State() == MidiClockFollower::Transport::Stopped;
            silent = follower->Silent(now, since);
            bpm = follower->Bpm();
        }
        if (silent) knownBpm = 0;
        else if (bpm) knownBpm = *bpm;
        const bool outOfRange = knownBpm > 0 && (knownBpm < kLfoClockTempoMin || knownBpm > kLfoClockTempoMax);
        heardBpm = static_cast<float>(knownBpm);
        const LfoClockState state = silent              ? LfoClockState::Silent
                                    : outOfRange        ? LfoClockState::OutOfRange
                                    : playing && line   ? LfoClockState::Playing
                                    : stopped           ? LfoClockState::Stopped
                                                        : LfoClockState::Waiting;
        clockState = static_cast<int>(state);
        if (state == LfoClockState::Playing) followedClock = true;

        const bool holding = state != LfoClockState::Playing;
        // The song moved, stopped or fell silent: what was handed on for the old place goes.
        if (jumps != seenJumps || holding != wasHolding || plan) {
            if (seenJumps != ~uint64_t{0}) {
                stream->DropTimed();
                // What was dropped no longer holds the wire: what follows goes from now on.
                wireFree = std::min(wireFree, static_cast<double>(now) + wireSpacing);
            }
            if (jumps != seenJumps) jumped = answerJump = true;
            seenJumps = jumps;
            wasHolding = holding;
            plan = true;
        }
        if (!holding && !steps.empty()) {
            if (plan) {
                // From where the song stands; after a jump, from where the jump put it (a Start's
                // first clock, say, that has come already): the steps since then are late, and only
                // the last of them goes, at once.
                double start = line->origin > now ? line->position : line->PositionAt(now);
                if (jumped) start = std::min(start, movedTo);
                jumped = false;
                cycle = static_cast<int64_t>(std::floor(start / cycleQuarters));
                step = 0;
                while (step < steps.size() &&
                       (static_cast<double>(cycle) + steps[step].at) * cycleQuarters < start - 1e-9)
                    ++step;
                if (step == steps.size()) {
                    step = 0;
                    ++cycle;
                }
                lastTime = static_cast<double>(now);
                plan = false;
                // A Start or a Continue is answered at once with the level where it put the song,
                // before the first clock: the sweep then goes on from there on the clocks.
                if (answerJump) {
                    answerJump = false;
                    const double phase = movedTo / cycleQuarters - std::floor(movedTo / cycleQuarters);
                    size_t at = 0;
                    while (at + 1 < steps.size() && steps[at + 1].at <= phase + 1e-9) ++at;
                    if (line->TimeOf(movedTo) > static_cast<double>(now)) send(steps[at].level, static_cast<double>(now));
                }
            }
            // The latest step whose time has passed while nothing was handed on: its level goes at
            // once, the ones before it not at all.
            std::optional<int> late;
            // The song is not run on far past its last clock: a clock that stops without a word
            // holds the sweep within a couple of its periods (and says so after two seconds).
            const double clockPeriod = 1 / (line->quartersPerUnit * kClocksPerQuarter);
            // A cycle shorter than the wire takes all its steps in plays every stride-th of them,
            // and always its last, which ends the cycle on the wave's own level.
            const double cycleSeconds = cycleQuarters / (line->quartersPerUnit * static_cast<double>(perSecond));
            const auto stride = static_cast<size_t>(std::max(
                1.0, std::ceil(static_cast<double>(steps.size()) / (cycleSeconds * kLfoStepsPerSecond))));
            const double horizon = std::min(static_cast<double>(now + ahead),
                                            static_cast<double>(line->origin + ahead) + 2 * clockPeriod);
            for (;;) {
                const double position = (static_cast<double>(cycle) + steps[step].at) * cycleQuarters;
                double time = std::max(line->TimeOf(position), lastTime);
                if (time > horizon) break;
                if (time < static_cast<double>(now)) {
                    late = steps[step].level;
                } else {
                    if (late) send(*late, static_cast<double>(now));
                    late.reset();
                    send(steps[step].level, time);
                }
                lastTime = std::max(time, static_cast<double>(now));
                if (step + 1 == steps.size()) {
                    step = 0;
                    ++cycle;
                } else {
                    step = std::min(step + stride, steps.size() - 1);
                }
                if (failed) break;
            }
            if (late) send(*late, static_cast<double>(now));
        }
        (void)wake.try_acquire_for(std::chrono::milliseconds(5));
    }
    Finish(failed);
}
