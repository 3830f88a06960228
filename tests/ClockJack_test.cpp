// The MIDI LFO on a MIDI clock over a JACK server of the tests' own: a clock source sends 24 clocks
// a quarter note at exact frames, with Start, Stop, Continue, Song Position and a change of tempo
// where the script says; "quellin-cli lfo --clock-in" follows it into a monitor, and every event of
// the sweep is held against the frame at which the clock's song position reaches its step.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <memory>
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
    std::string out, err, error;
};

// lfoArgs: the sweep's options besides --clock-in; status: the exit status the run must end with.
ClockRun RunOnClock(double bpm, std::vector<Action> script, int64_t clocks,
                    std::vector<std::string> lfoArgs = {"--wave", "sine"}, int status = 0) {
    ClockRun run;
    lfo_timing::Monitor monitor;
    clock_source::ClockSource source(bpm, std::move(script));
    if (!monitor.Ok() || !source.Ok()) {
        run.error = "the monitor or the clock source could not join the JACK server";
        return run;
    }
    std::vector<std::string> argv = {QUELLIN_CLI_PATH, "--out-name", monitor.PortName(), "lfo", "--clock-in",
                                     clock_source::kName};
    argv.insert(argv.end(), lfoArgs.begin(), lfoArgs.end());
    ChildProcess lfo(argv);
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
    if (const int ended = lfo.Wait(30); ended != status) {
        run.error = "quellin-cli lfo ended with " + std::to_string(ended) + ": " + lfo.Out() + lfo.Err();
        return run;
    }
    run.events = monitor.Events();
    run.heard = Split(source.Log());
    run.out = lfo.Out();
    run.err = lfo.Err();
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
    // From the Stop to the clock the Continue starts at, nothing but what was on its way and the
    // Continue's answer: within two periods, the level where the song stands (the sine's middle
    // at 32 quarters).
    const uint64_t stopFrame = h.clockFrames[stop], resumeFrame = h.clockFrames[resume];
    uint64_t continueFrame = 0;
    for (const auto& t : h.transport)
        if (t.status == 0xFB) continueFrame = t.frame;
    std::vector<lfo_timing::Event> during;
    for (const auto& e : run.events)
        if (e.frame > stopFrame + static_cast<uint64_t>(15 * kMs) && e.frame + 2 < resumeFrame) during.push_back(e);
    ASSERT_EQ(during.size(), 1u) << "events while stopped";
    EXPECT_EQ(during[0].bytes[2], 64u);
    // The monitor may run before the clock's source in a cycle and then stamp the Continue a
    // period late: the answer can come up to a period before that stamp.
    const int64_t answered = static_cast<int64_t>(during[0].frame) - static_cast<int64_t>(continueFrame);
    EXPECT_LE(std::llabs(answered), 2 * 256) << "the Continue answered " << answered << " frames from it";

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

// A clock outside the tempos the LFO follows (a source sending as fast as it can, or just past
// 300 BPM) is no tempo: the sweep holds, says so, and the run fails, having never followed a
// clock. One at the top of the range is followed, and however short its cycle, the sweep never
// sends faster than the wire carries.
TEST_F(ClockOverJack, TempoBoundsAndTheWiresRate) {
    if (!Ready()) return;
    constexpr double kWireFrames = 3.0 / 3125 * 48000; // one three-byte message on the wire
    struct Case {
        double bpm;
        int64_t clocks;
        bool followed;
    };
    // 100,000 clocks a second is 250,000 BPM; the source writes as many as a period holds.
    for (const Case c : {Case{250000, 150000, false}, Case{310, 24 * 12, false}, Case{300, 24 * 16, true}}) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM");
        const ClockRun run = RunOnClock(c.bpm, {{0, Action::Start}}, c.clocks,
                                        {"--wave", "sine", "--time-sig", "2/4", "--cycles", "16"}, c.followed ? 0 : 1);
        ASSERT_TRUE(run.error.empty()) << run.error;
        if (!c.followed) {
            EXPECT_NE(run.out.find("MIDI clock: clock out of range ("), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("MIDI clock: playing"), std::string::npos) << run.out;
            EXPECT_TRUE(run.events.empty()) << run.events.size() << " events";
            EXPECT_NE(run.err.find("The LFO never heard a MIDI clock it could follow"), std::string::npos) << run.err;
            continue;
        }
        EXPECT_NE(run.out.find("MIDI clock: playing at 300.0 BPM"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("out of range"), std::string::npos) << run.out;
        // Sixteen cycles of a 2/4 bar at 300 BPM are 25 ms each: 10,000 steps a second, more than
        // ten times what the wire carries.
        ASSERT_GT(run.events.size(), 500u);
        double closest = 1e9;
        size_t busiest = 0;
        for (size_t i = 1; i < run.events.size(); ++i)
            closest = std::min(closest, static_cast<double>(run.events[i].frame - run.events[i - 1].frame));
        for (size_t i = 0, j = 0; i < run.events.size(); ++i) {
            while (run.events[i].frame - run.events[j].frame >= 48000) ++j;
            busiest = std::max(busiest, i - j + 1);
        }
        EXPECT_GE(closest, std::floor(kWireFrames)) << "frames between two events";
        EXPECT_LE(busiest, static_cast<size_t>(3125 / 3)) << "events in a second";
        std::printf("[ clock    ] 300 BPM, 16 cycles a 2/4 bar: %zu events in the busiest second, %.0f frames "
                    "apart at the closest\n",
                    busiest, closest);
    }
}

// The clock's program ends and starts again (its port gone, then back under the same name): the
// LFO listens to it again by itself, and follows the new clock, without a Stop and a Start.
TEST_F(ClockOverJack, FollowsTheClockAgainWhenItsProgramRestarts) {
    if (!Ready()) return;
    lfo_timing::Monitor monitor;
    ASSERT_TRUE(monitor.Ok());
    auto source = std::make_unique<clock_source::ClockSource>(120, std::vector<Action>{{0, Action::Start}});
    ASSERT_TRUE(source->Ok());
    ChildProcess lfo({QUELLIN_CLI_PATH, "--out-name", monitor.PortName(), "lfo", "--wave", "sine", "--clock-in",
                      clock_source::kName});
    ASSERT_TRUE(lfo.WaitForLine([](const std::string& l) { return l.find("on the MIDI clock of") != std::string::npos; },
                                30))
        << lfo.Out() << lfo.Err();
    const auto playing = [](const std::string& l) { return l.find("MIDI clock: playing at 120.0 BPM") == 0; };
    source->Go();
    ASSERT_TRUE(lfo.WaitForLine(playing, 30)) << lfo.Out();

    // The program ends: two seconds later the LFO says so.
    source.reset();
    ASSERT_TRUE(lfo.WaitForLine([](const std::string& l) { return l.find("MIDI clock: none") == 0; }, 30))
        << lfo.Out();
    const size_t before = monitor.Events().size();
    const std::string out = lfo.Out();
    const auto said = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));

    // It starts again: a Start a beat in, and clocks.
    source = std::make_unique<clock_source::ClockSource>(120, std::vector<Action>{{24, Action::Start}});
    ASSERT_TRUE(source->Ok());
    source->Go();
    EXPECT_TRUE(lfo.WaitForLine(playing, 30, said)) << lfo.Out();
    while (source->ClocksSent() < 24 * 6 && lfo.Wait(0) == ChildProcess::kStillRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Four beats of a one-bar sine: about half its 252 steps.
    EXPECT_GT(monitor.Events().size(), before + 100) << lfo.Out();
    lfo.Signal(SIGINT);
    EXPECT_EQ(lfo.Wait(30), 0) << lfo.Out() << lfo.Err();
}

// A saw-up of one cycle a 4/4 bar at 120 BPM: the Start is answered within two periods with the
// level the cycle starts on, and each bar's start brings that level again within a millisecond,
// not a step (15.6 ms) later.
TEST_F(ClockOverJack, StartAndEachBarBringTheStartingLevel) {
    if (!Ready()) return;
    const int64_t first = 48, bars = 4;
    ClockRun run = RunOnClock(120, {{first - 1, Action::Start, 0, true}}, first + bars * 96 + 24, {"--wave", "saw-up"});
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_FALSE(run.events.empty());
    const std::vector<LfoStep> steps = MIDILFOStream::CycleSteps(kLfoSawUp);
    const unsigned startLevel = static_cast<unsigned>(steps.front().level);
    uint64_t startFrame = 0;
    for (const auto& t : run.heard.transport)
        if (t.status == 0xFA) startFrame = t.frame;
    ASSERT_GT(startFrame, 0u);
    // The monitor may run before the clock's source in a cycle and then stamp the Start a period
    // late: the answer can come up to a period before that stamp.
    const auto firstAfter = std::find_if(run.events.begin(), run.events.end(),
                                         [&](const lfo_timing::Event& e) { return e.frame + 256 >= startFrame; });
    ASSERT_NE(firstAfter, run.events.end());
    const int64_t answered = static_cast<int64_t>(firstAfter->frame) - static_cast<int64_t>(startFrame);
    EXPECT_LE(std::llabs(answered), 2 * 256) << "the Start answered " << answered << " frames from it";
    EXPECT_EQ(firstAfter->bytes[2], startLevel);
    double worst = 0;
    for (int64_t b = 0; b < bars; ++b) {
        const double barStart = FrameOf(run.heard, first, 4.0 * static_cast<double>(b));
        ASSERT_GT(barStart, 0);
        // The level that holds a millisecond after the bar's start, and when it came.
        const lfo_timing::Event* holding = nullptr;
        for (const auto& e : run.events)
            if (static_cast<double>(e.frame) <= barStart + kMs && e.frame > startFrame + 2 * 256) holding = &e;
        ASSERT_NE(holding, nullptr) << "bar " << b;
        EXPECT_EQ(holding->bytes[2], startLevel) << "bar " << b;
        worst = std::max(worst, std::fabs(static_cast<double>(holding->frame) - barStart));
    }
    EXPECT_LE(worst, kMs) << "bar starts: max " << worst / kMs << " ms";
    std::printf("[ clock    ] saw-up: Start answered after %.3f ms; bar starts: max %.3f ms\n",
                static_cast<double>(firstAfter->frame - startFrame) / kMs, worst / kMs);
}
