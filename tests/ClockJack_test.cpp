// The MIDI LFO on a MIDI clock over a JACK server of the tests' own: a clock source sends 24 clocks
// a quarter note at exact frames, with Start, Stop, Continue, Song Position and a change of tempo
// where the script says; "quellin-cli lfo --clock-in" follows it into a monitor, and every event of
// the sweep is held against the frame at which the clock's song position reaches its step.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "lfo/MIDILFOStream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ClockSource.h"
#include "tests/support/JackTest.h"
#include "tests/support/LfoTiming.h"

namespace {

using clock_source::Action;
using ClockOverJack = JackTest;

constexpr double kMs = 48.0; // frames per millisecond at the tests' 48 kHz

// The clocks the source sent, by their index, and where its transport messages fell.
struct Heard {
    std::vector<uint64_t> clockFrames; // frame of clock i (also of clocks not sent, while silent)
    std::vector<clock_source::Sent> transport;
};

Heard Split(const std::vector<clock_source::Sent>& log) {
    Heard h;
    for (const auto& s : log) {
        if (s.status == 0xF8) {
            if (h.clockFrames.size() <= static_cast<size_t>(s.clock)) h.clockFrames.resize(s.clock + 1, 0);
            h.clockFrames[s.clock] = s.frame;
        } else {
            h.transport.push_back(s);
        }
    }
    return h;
}

// The frame at which the song reaches a position, the song starting (position 0) at clock first.
double FrameOf(const Heard& h, int64_t first, double quarters) {
    const double x = static_cast<double>(first) + quarters * 24;
    const auto i = static_cast<size_t>(std::floor(x));
    if (i + 1 >= h.clockFrames.size()) return -1;
    const double a = static_cast<double>(h.clockFrames[i]), b = static_cast<double>(h.clockFrames[i + 1]);
    return a + (x - std::floor(x)) * (b - a);
}

struct Sweep {
    std::vector<double> error;     // each event's frame less its expected frame
    std::vector<uint64_t> frames;  // each event's frame
    std::vector<double> positions; // each event's song position
    size_t wrong = 0;              // levels not the wave's
};

// The sweep's events from the one on the song's position from on: the k-th is the wave's k-th step
// from there (a 4/4 bar, one cycle).
Sweep Match(const std::vector<lfo_timing::Event>& events, const Heard& h, int64_t first, double from,
            uint64_t fromFrame) {
    const std::vector<LfoStep> steps = MIDILFOStream::CycleSteps(kLfoSine);
    Sweep s;
    size_t k = 0;
    const auto cycle0 = static_cast<int64_t>(std::floor(from / 4));
    for (const auto& e : events) {
        // A few frames' grace: an event due on the first frame may be written a frame early.
        if (e.frame + 2 < fromFrame) continue;
        const int64_t cycle = cycle0 + static_cast<int64_t>(k / steps.size());
        const LfoStep& step = steps[k % steps.size()];
        ++k;
        const double position = (static_cast<double>(cycle) + step.at) * 4;
        const double expected = FrameOf(h, first, position);
        if (expected < 0) break;
        if (e.bytes[2] != static_cast<unsigned>(step.level)) ++s.wrong;
        s.error.push_back(static_cast<double>(e.frame) - expected);
        s.frames.push_back(e.frame);
        s.positions.push_back(position);
    }
    return s;
}

double MaxAbs(const std::vector<double>& v, size_t from = 0, size_t to = SIZE_MAX) {
    double m = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

// Runs the tool on the clock until the source has gone through the clocks given (on the server's
// frames: a dummy server on a busy machine runs behind the system's clock), the source going once
// the tool listens; then the tool is stopped as Ctrl+C stops it.
struct ClockRun {
    std::vector<lfo_timing::Event> events;
    Heard heard;
    std::string out, error;
};

ClockRun RunOnClock(double bpm, std::vector<Action> script, int64_t clocks) {
    ClockRun run;
    lfo_timing::Monitor monitor;
    clock_source::ClockSource source(bpm, std::move(script));
    if (!monitor.Ok() || !source.Ok()) {
        run.error = "the monitor or the clock source could not join the JACK server";
        return run;
    }
    ChildProcess lfo({QUELLIN_CLI_PATH, "--out-name", monitor.PortName(), "lfo", "--wave", "sine", "--clock-in",
                      clock_source::kName});
    if (!lfo.WaitForLine([](const std::string& l) { return l.find("on the MIDI clock of") != std::string::npos; },
                         30)) {
        run.error = "the LFO did not start: " + lfo.Out() + lfo.Err();
        return run;
    }
    source.Go();
    const double seconds = static_cast<double>(clocks) * 60.0 / bpm / 24.0;
    const auto until = ChildProcess::Clock::now() + std::chrono::duration<double>(4 * seconds + 60);
    while (source.ClocksSent() < clocks && ChildProcess::Clock::now() < until &&
           lfo.Wait(0) == ChildProcess::kStillRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lfo.Signal(SIGINT);
    if (const int status = lfo.Wait(30); status != 0) {
        run.error = "quellin-cli lfo ended with " + std::to_string(status) + ": " + lfo.Out() + lfo.Err();
        return run;
    }
    run.events = monitor.Events();
    run.heard = Split(source.Log());
    run.out = lfo.Out();
    return run;
}

} // namespace

// 120 BPM from a Start one clock ahead of the bar, three bars, then 90 BPM for two: every event on
// its step's frame within a millisecond (the jump's first beat aside, which must be over within the
// beat), the bar starts within a millisecond, the cycle within 0.1 % of its bar.
TEST_F(ClockOverJack, SteadyThenAJumpTo90) {
    if (!Ready()) return;
    const int64_t first = 48, jump = first + 3 * 96, end = jump + 2 * 96;
    ClockRun run = RunOnClock(120, {{first - 1, Action::Start, 0, true}, {jump, Action::Tempo, 90}}, end + 96);
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.heard.clockFrames.size(), static_cast<size_t>(end)) << "the clock source ran short";
    const Sweep s = Match(run.events, run.heard, first, 0, run.heard.clockFrames[first]);
    ASSERT_GT(s.error.size(), 252u * 4) << run.out;
    EXPECT_EQ(s.wrong, 0u);

    // Before the jump, and from a beat after it on.
    const double jumpAt = 3 * 4.0, settled = jumpAt + 1;
    size_t beforeJump = 0, afterBeat = 0;
    while (beforeJump < s.positions.size() && s.positions[beforeJump] < jumpAt) ++beforeJump;
    while (afterBeat < s.positions.size() && s.positions[afterBeat] < settled) ++afterBeat;
    const double steady = MaxAbs(s.error, 0, beforeJump), followed = MaxAbs(s.error, afterBeat);
    EXPECT_LE(steady, kMs) << "120 BPM: max " << steady / kMs << " ms";
    EXPECT_LE(followed, kMs) << "90 BPM, a beat after the jump: max " << followed / kMs << " ms";

    // Each bar's first event, and each cycle's length against its bar's.
    std::vector<uint64_t> barEvents;
    for (size_t i = 0; i < s.positions.size(); ++i)
        if (std::fmod(s.positions[i], 4.0) == 0 && (barEvents.empty() || s.frames[i] != barEvents.back()) &&
            (i == 0 || s.positions[i] != s.positions[i - 1]))
            barEvents.push_back(s.frames[i]);
    double worstBar = 0, worstCycle = 0;
    for (size_t b = 0; b < barEvents.size(); ++b) {
        const double start = FrameOf(run.heard, first, 4.0 * static_cast<double>(b));
        worstBar = std::max(worstBar, std::fabs(static_cast<double>(barEvents[b]) - start));
        if (b == 0) continue;
        const double bar = start - FrameOf(run.heard, first, 4.0 * static_cast<double>(b - 1));
        const double cycle = static_cast<double>(barEvents[b] - barEvents[b - 1]);
        // The bar that holds the jump is measured from a beat after it.
        if (4.0 * static_cast<double>(b) > settled + 4) worstCycle = std::max(worstCycle, std::fabs(cycle - bar) / bar);
    }
    EXPECT_GE(barEvents.size(), 4u);
    EXPECT_LE(worstBar, kMs) << "bar starts: max " << worstBar / kMs << " ms";
    EXPECT_LE(worstCycle, 0.001) << "cycle against its bar: " << worstCycle * 100 << " %";
    EXPECT_NE(run.out.find("MIDI clock: playing at 120.0 BPM"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("MIDI clock: playing at 90.0 BPM"), std::string::npos) << run.out;
    std::printf("[ clock    ] 120 BPM: max %.3f ms; 90 BPM a beat after the jump: max %.3f ms; bar starts: max "
                "%.3f ms; cycle against its bar: %.4f %%\n",
                steady / kMs, followed / kMs, worstBar / kMs, worstCycle * 100);
}

// Stop holds the sweep; a Song Position Pointer while stopped places it; Continue goes on from
// there on the clock's frames. A clock that stops without a word holds the sweep at once and is
// reported after two seconds.
TEST_F(ClockOverJack, StopSongPositionContinueAndSilence) {
    if (!Ready()) return;
    const int64_t first = 48, stop = first + 2 * 96, resume = stop + 60, silence = resume + 2 * 96 + 1;
    ClockRun run = RunOnClock(120,
                              {{first - 1, Action::Start, 0, true},
                               {stop, Action::Stop},
                               {stop + 20, Action::SongPosition, 128},
                               {resume - 1, Action::Continue, 0, true},
                               {silence, Action::Silence, 1}},
                              silence + 3 * 48);
    ASSERT_TRUE(run.error.empty()) << run.error;
    const Heard& h = run.heard;
    ASSERT_GT(h.clockFrames.size(), static_cast<size_t>(resume + 96));
    // From the Stop to the clock the Continue starts at, nothing but what was on its way.
    const uint64_t stopFrame = h.clockFrames[stop], resumeFrame = h.clockFrames[resume];
    size_t during = 0;
    for (const auto& e : run.events)
        if (e.frame > stopFrame + static_cast<uint64_t>(15 * kMs) && e.frame + 2 < resumeFrame) ++during;
    EXPECT_EQ(during, 0u) << "events while stopped";

    // After the Continue the song stands at 32 quarters (sixteenth 128) at clock resume: the song
    // started at clock resume - 32 * 24 as far as the frames go.
    Heard placed = h;
    const int64_t shift = 32 * 24 - resume;
    std::vector<uint64_t> frames(static_cast<size_t>(shift) + h.clockFrames.size(), 0);
    std::copy(h.clockFrames.begin(), h.clockFrames.end(), frames.begin() + shift);
    placed.clockFrames = frames;
    const Sweep s = Match(run.events, placed, 0, 32, resumeFrame);
    ASSERT_GT(s.error.size(), 252u) << run.out;
    // One bar from the Continue, up to the clock's silence.
    size_t bar = 0;
    while (bar < s.positions.size() && s.positions[bar] < 36) ++bar;
    EXPECT_EQ(s.positions.front(), 32.0);
    EXPECT_LE(MaxAbs(s.error, 0, bar), kMs) << "after Continue: max " << MaxAbs(s.error, 0, bar) / kMs << " ms";
    EXPECT_EQ(s.wrong, 0u);

    // Silence: held within two clock periods past the hand-over lead (50 ms and a little) of the
    // last clock, and said after two seconds.
    const uint64_t lastClock = h.clockFrames[silence - 1];
    size_t after = 0;
    for (const auto& e : run.events)
        if (e.frame > lastClock + static_cast<uint64_t>(120 * kMs)) ++after;
    EXPECT_EQ(after, 0u) << "events after the clock fell silent";
    EXPECT_NE(run.out.find("MIDI clock: stopped; holding the last value"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("MIDI clock: none for two seconds; holding the last value"), std::string::npos)
        << run.out;
}
