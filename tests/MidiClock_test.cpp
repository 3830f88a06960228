// Following a MIDI clock: arrivals (bytes with their times) in, tempo, transport and song position
// out, for steady, jittery, jumping, stopped, started, continued and placed clocks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "lfo/MIDILFOStream.h"
#include "lfo/MidiClockFollower.h"

namespace {

// Times in frames at 48 kHz: a clock at 120 BPM comes every 1000 frames.
constexpr int64_t kRate = 48000;

int64_t ClockPeriod(double bpm) {
    return std::llround(kRate * 60.0 / bpm / kClocksPerQuarter);
}

struct Arrival {
    int64_t time;
    std::vector<uint8_t> bytes;
};

// A script of arrivals built step by step.
struct Script {
    std::vector<Arrival> arrivals;
    int64_t now = 0;

    // n clocks at a tempo, each jittered by jitter(i) frames.
    Script& Clocks(int n, double bpm, int jitter = 0) {
        const int64_t period = ClockPeriod(bpm);
        for (int i = 0; i < n; ++i) {
            now += period;
            const int64_t wobble = jitter == 0 ? 0 : ((i * 7919) % (2 * jitter + 1)) - jitter;
            arrivals.push_back({now + wobble, {kMidiClock}});
        }
        return *this;
    }
    // A message a share of a clock period after the last clock.
    Script& Say(std::vector<uint8_t> bytes, int64_t after = 0) {
        arrivals.push_back({now + after, std::move(bytes)});
        return *this;
    }
    Script& Wait(int64_t frames) {
        now += frames;
        return *this;
    }
};

struct Case {
    const char* name;
    Script script;
    std::optional<double> bpm; // expected, to 0.1 %
    bool playing;
    // The song position expected at a time, in quarter notes (to a thousandth).
    std::optional<std::pair<int64_t, double>> at;
    bool silent = false;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        Script s;
        s.Say({kMidiStart}).Clocks(96, 120);
        // The 96th clock (position 95/24) came at 96000; a clock later is position 4.
        cases.push_back({"steady 120 from a Start", s, 120, true, {{97000, 4.0}}});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(96, 120, 40);
        cases.push_back({"jitter of 40 frames each way", s, 120, true, {{97000, 4.0}}});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(48, 120).Clocks(24, 90);
        // One beat after the jump the window holds only the new tempo.
        const int64_t last = s.now;
        cases.push_back({"a jump to 90 is followed within one beat", s, 90, true,
                         {{last + ClockPeriod(90) * 24, 71.0 / 24 + 1}}});
    }
    {
        Script s;
        s.Clocks(30, 120).Say({kMidiStart}, 400);
        // The first clock after the Start is due when the running clock's next one is.
        cases.push_back({"a Start between clocks starts at the next one", s, 120, true, {{s.now + 1000, 0.0}}});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(60, 120).Say({kMidiStop}, 100).Clocks(30, 120);
        cases.push_back({"a Stop holds; the tempo is still heard", s, 120, false, std::nullopt});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(60, 120).Say({kMidiStop}, 100).Clocks(30, 120).Say({kMidiContinue}, 500);
        // 60 clocks played: the next clock marks 60/24 = 2.5 quarters.
        cases.push_back({"a Continue goes on from the Stop", s, 120, true, {{s.now + 1000, 2.5}}});
    }
    {
        Script s;
        s.Clocks(30, 120).Say({kMidiStop}).Say({kMidiSongPosition, 0x10, 0x01}, 10).Say({kMidiContinue}, 20);
        // 16th 144 = 36 quarters.
        cases.push_back({"a Song Position Pointer places the next clock", s, 120, true, {{s.now + 1000, 36.0}}});
    }
    {
        Script s;
        s.Clocks(48, 100);
        cases.push_back({"clocks alone run from the first", s, 100, true, {{s.now, 47.0 / 24}}});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(48, 120).Wait(2 * kRate + 1);
        cases.push_back({"two seconds without a clock is silence", s, 120, true, std::nullopt, true});
    }
    {
        Script s;
        s.Say({kMidiStart}).Clocks(24, 120).Wait(kRate).Clocks(24, 140);
        // The gap is no tempo: after it, the new clocks alone.
        cases.push_back({"a gap starts the tempo afresh", s, 140, true, std::nullopt});
    }
    return cases;
}

} // namespace

TEST(MidiClockFollower, Cases) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        MidiClockFollower f(kRate);
        for (const Arrival& a : c.script.arrivals) f.Take(a.bytes.data(), a.bytes.size(), a.time);
        if (c.bpm) {
            ASSERT_TRUE(f.Bpm().has_value());
            EXPECT_NEAR(*f.Bpm(), *c.bpm, *c.bpm * 0.001);
        }
        EXPECT_EQ(f.Playing(), c.playing);
        EXPECT_EQ(f.Silent(c.script.now, 0), c.silent);
        if (c.at) {
            const std::optional<SongLine> line = f.Line();
            ASSERT_TRUE(line.has_value());
            EXPECT_NEAR(line->PositionAt(c.at->first), c.at->second, 0.001);
            // A tenth of a millisecond: jitter of a millisecond each way leaves a few frames.
            EXPECT_NEAR(line->TimeOf(c.at->second), static_cast<double>(c.at->first), 10.0);
        } else if (!c.playing) {
            EXPECT_FALSE(f.Line().has_value());
        }
    }
}

// Before a tempo is known there is no line; a Song Position Pointer with a data byte out of range
// is no message; each jump of the position is counted.
TEST(MidiClockFollower, EdgesAndJumps) {
    MidiClockFollower f(kRate);
    const uint8_t start = kMidiStart, clock = kMidiClock, stop = kMidiStop;
    f.Take(&start, 1, 0);
    EXPECT_FALSE(f.Line().has_value());
    f.Take(&clock, 1, 1000);
    EXPECT_FALSE(f.Bpm().has_value());
    f.Take(&clock, 1, 2000);
    ASSERT_TRUE(f.Line().has_value());
    EXPECT_NEAR(f.Line()->PositionAt(2000), 1.0 / 24, 1e-9);
    const uint64_t jumps = f.Jumps();
    const uint8_t bad[3] = {kMidiSongPosition, 0x80, 0};
    f.Take(bad, 3, 2500);
    EXPECT_EQ(f.Jumps(), jumps);
    f.Take(&stop, 1, 2600);
    EXPECT_EQ(f.Jumps(), jumps + 1);
    EXPECT_NEAR(f.StoppedAt(), 2.0 / 24, 1e-9);
}

// On a clock, each wave's steps fill the cycle exactly: the first level at its start, the last
// one share before its end. The sine's levels that the next one replaces at once where it crosses
// the middle (65 half-way, 63 at the end) are left out: no two steps fall on one moment.
TEST(LfoCycleSteps, FillTheCycle) {
    // The sine's shares: its first step up from the middle, and the second; the cycle leaves out
    // the first each way.
    const double first = std::asin(1.0 / 63) / (2 * std::numbers::pi);
    const double second = (std::asin(2.0 / 63) - std::asin(1.0 / 63)) / (2 * std::numbers::pi);
    const double sineLast = 1 - second / (1 - 2 * first);
    const struct {
        int wave;
        size_t steps;
        int first, last;
        double lastAt;
    } cases[] = {
        {kLfoSine, 250, 64, 62, sineLast},  {kLfoTriangle, 252, 64, 63, 251.0 / 252},
        {kLfoSquare, 2, 127, 0, 0.5},      {kLfoSawUp, 128, 64, 63, 127.0 / 128},
        {kLfoSawDown, 128, 63, 64, 127.0 / 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wave);
        const std::vector<LfoStep> steps = MIDILFOStream::CycleSteps(c.wave);
        ASSERT_EQ(steps.size(), c.steps);
        EXPECT_EQ(steps.front().level, c.first);
        EXPECT_EQ(steps.back().level, c.last);
        EXPECT_NEAR(steps.front().at, 0.0, 1e-9);
        EXPECT_NEAR(steps.back().at, c.lastAt, 1e-6);
        for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i].at, steps[i - 1].at);
    }
}
