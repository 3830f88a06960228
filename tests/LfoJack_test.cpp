// The MIDI LFO over a JACK server of the tests' own: its Control Changes timed by a monitor client
// of the test's own against the schedule on JACK's frame clock, and logged by the emulator like any
// other message.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTest.h"
#include "tests/support/LfoTiming.h"

namespace {

using LfoOverJack = JackTest;

class LfoOverJack64 : public JackTest {
  protected:
    LfoOverJack64() : JackTest(64) {}
};

// A 1 Hz triangle for the seconds given: every one of its 252 events a second arrives with the
// schedule's bytes, each on its own frame: p99 within 2 frames of the ideal one, and the last as
// close after all the seconds. A rate off by 0.01 % would be 5 frames off after 10 s; an event
// written at the start of its period rather than at its frame, half a period on the median.
void TriangleKeepsItsSchedule(double seconds) {
    const lfo_timing::Run run =
        lfo_timing::PlayToMonitor(QUELLIN_CLI_PATH, {"--wave", "triangle", "--rate", "1"}, seconds);
    ASSERT_TRUE(run.error.empty()) << run.error;
    const lfo_timing::Report r = lfo_timing::Compare(run.events, kLfoTriangle, 1.0f, 1, 1, run.sampleRate);
    // The tool runs its seconds on the system's clock, the stream on the frames of a server
    // without a sound card, which fall behind the system's time on a busy machine (by 6 % at
    // 64 frames a period with the whole suite running): fewer events than the seconds hold, but
    // none missing, as the bytes of each, held against its place in the schedule, show.
    EXPECT_GT(static_cast<double>(r.events), 252 * seconds * 0.5);
    EXPECT_LE(static_cast<double>(r.events), 252 * seconds + 5);
    EXPECT_EQ(r.wrong, 0u);
    EXPECT_LE(r.p99, 2) << "median " << r.p50 << ", max " << r.max << " frames";
    EXPECT_LE(r.last, 2) << "the schedule drifted";
    // The tool counts what xruns may have taken; on the test's synchronous server, nothing.
    EXPECT_NE(run.out.find("stopped; no events lost to xruns"), std::string::npos) << run.out;
}

} // namespace

TEST_F(LfoOverJack, TriangleForTenSecondsOnItsFrames) {
    TriangleKeepsItsSchedule(10);
}

TEST_F(LfoOverJack64, TriangleForAMinuteOnItsFramesAt64FramesAPeriod) {
    TriangleKeepsItsSchedule(60);
}

// The emulator logs each Control Change and counts them; channel 10, controller 7 is B9 07.
TEST_F(LfoOverJack, EmulatorLogsControlChanges) {
    ChildProcess emulator({QUELLIN_CLI_PATH, "emulate", "--api", "jack", "--port-name", "VF1 under test"});
    ASSERT_TRUE(emulator.WaitForLine([](const std::string& l) { return l.rfind("ready JACK", 0) == 0; }, 30))
        << emulator.Err();
    ChildProcess lfo({QUELLIN_CLI_PATH, "--out-name", "VF1 under test", "lfo", "--wave", "square",
                      "--channel", "10", "--cc", "7", "--rate", "10", "--seconds", "1"});
    ASSERT_EQ(lfo.Wait(30), 0) << lfo.Err();
    EXPECT_NE(lfo.Out().find("square on channel 10, controller 7 at 10.000000 Hz"), std::string::npos)
        << lfo.Out();
    emulator.Write("quit\n");
    ASSERT_EQ(emulator.Wait(30), 0);
    const std::string log = emulator.Out();
    // Square at 10 Hz: 127 and 0 in turn, twenty a second.
    EXPECT_NE(log.find("CC B9 07 7F\nCC B9 07 00\n"), std::string::npos) << log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("received (\\d+) controller messages"))) << log;
    EXPECT_GE(std::stoi(m[1]), 15);
    EXPECT_LE(std::stoi(m[1]), 22);
    EXPECT_EQ(log.find("BAD"), std::string::npos);
}
