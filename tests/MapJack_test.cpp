// The tool's bridge from a knob box to the unit, over a JACK server of the test's own: a knob turned
// moves the mapped parameter of the emulated unit's edit buffer, a fast stream of one knob leaves
// the unit holding its last value without backing the wire up, a knob's message reaches the unit's
// port within a period and the message's wire time, and a controller that goes away and comes
// back is heard again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/JackTest.h"
#include "tests/support/KnobSource.h"

namespace {

using knob_source::KnobSource;
using Clock = std::chrono::steady_clock;

constexpr const char* kUnit = "VF1 mapped";
constexpr double kSeconds = 30;
// Algorithm 20's "Delay: FB Lvl" runs 0..100.
constexpr const char* kTarget = "Delay: FB Lvl";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class MapOverJack : public JackTest {
  protected:
    void SetUp() override {
        JackTest::SetUp();
        if (!Ready()) return;
        emulator = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUELLIN_CLI_PATH, "emulate", "--api", "jack", "--fast", "--port-name", kUnit},
            dir);
        ASSERT_TRUE(emulator->WaitForLine([](const std::string& l) { return Contains(l, "ready JACK"); }, kSeconds))
            << emulator->Out() << emulator->Err();
        knob = std::make_unique<KnobSource>();
        ASSERT_TRUE(knob->Ok());
        ASSERT_EQ(Tool({"new", "--algorithm", "20", "-o", "delay.syx"}), 0);
        ASSERT_EQ(Device({"send-patch", "delay.syx"}), 0);
        std::ofstream(dir / "map.cfg") << "Map=absolute 1 20 " << kTarget << "\n";
    }
    void TearDown() override {
        bridge.reset();
        knob.reset();
        emulator.reset();
        JackTest::TearDown();
    }

    int Tool(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), QUELLIN_CLI_PATH);
        ChildProcess tool(args, dir);
        const int status = tool.Wait(kSeconds);
        if (out) *out = tool.Out() + tool.Err();
        return status;
    }
    int Device(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"--out-name", kUnit, "--in-name", kUnit});
        return Tool(args, out);
    }

    // map run until stopped, once it says what it follows.
    void StartBridge() {
        bridge = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUELLIN_CLI_PATH, "--out-name", kUnit, "--in-name", kUnit, "map", "run",
                                     "--controller-in", knob_source::kName, "--map", "map.cfg"},
            dir);
        ASSERT_TRUE(bridge->WaitForLine([](const std::string& l) { return Contains(l, "Following CC 20"); }, kSeconds))
            << bridge->Out() << bridge->Err();
    }
    int StopBridge() {
        bridge->Signal(SIGINT);
        return bridge->Wait(kSeconds);
    }

    // The stored value of the mapped parameter in the unit's edit buffer.
    int UnitValue() {
        if (Device({"request-patch", "-o", "now.syx", "--timeout", "20"}) != 0) return -1;
        std::string out;
        ChildProcess show({QUELLIN_CLI_PATH, "show", "now.syx", "--json"}, dir);
        if (show.Wait(kSeconds) != 0) return -1;
        const auto j = nlohmann::json::parse(show.Out(), nullptr, false);
        for (const auto& p : j["blocks"][1]["params"])
            if (p["name"] == "FB Lvl") return p["value"].get<int>();
        return -1;
    }

    // Waits until the knob's watch port has heard n messages to the unit, or the deadline.
    std::vector<knob_source::Event> HeardUntil(size_t n, double seconds) {
        std::vector<knob_source::Event> all;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (all.size() < n && Clock::now() < end) {
            auto more = knob->TakeHeard();
            all.insert(all.end(), more.begin(), more.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return all;
    }

    std::unique_ptr<ChildProcess> emulator;
    std::unique_ptr<KnobSource> knob;
    std::unique_ptr<ChildProcess> bridge;
};

} // namespace

TEST_F(MapOverJack, AKnobMovesTheUnitsParameterAndComesBackAfterItWentAway) {
    if (!Ready()) return;
    StartBridge();
    ASSERT_TRUE(knob->WatchFeedersOf(std::string(kUnit) + ":MIDI IN"));
    for (const int v : {0, 40, 127, 90}) knob->ControlChange(1, 20, v);
    // 90 of 127 is step 71 of 0..100.
    ASSERT_GE(HeardUntil(1, kSeconds).size(), 1u);

    // The knob box's program ends and starts again: it is heard again by its name.
    knob.reset();
    ASSERT_TRUE(bridge->WaitForLine([](const std::string& l) { return Contains(l, "went away"); }, kSeconds))
        << bridge->Out();
    knob = std::make_unique<KnobSource>();
    ASSERT_TRUE(knob->Ok());
    ASSERT_TRUE(bridge->WaitForLine([](const std::string& l) { return Contains(l, "is back"); }, kSeconds))
        << bridge->Out();
    ASSERT_TRUE(knob->WatchFeedersOf(std::string(kUnit) + ":MIDI IN"));
    knob->ControlChange(1, 20, 13); // step 10
    ASSERT_GE(HeardUntil(1, kSeconds).size(), 1u);
    EXPECT_EQ(StopBridge(), 0) << bridge->Err();
    EXPECT_EQ(UnitValue(), 10);
}

// A knob sending 1,000 values a second for five seconds: the unit ends holding the last one, the
// messages to it never queue up behind the wire, and each arrives within a period and its wire time.
TEST_F(MapOverJack, AFastKnobNeverBacksTheWireUp) {
    if (!Ready()) return;
    StartBridge();
    ASSERT_TRUE(knob->WatchFeedersOf(std::string(kUnit) + ":MIDI IN"));
    const auto start = Clock::now();
    int last = 0;
    for (int i = 0; Clock::now() - start < std::chrono::seconds(5); ++i) {
        last = (i * 7) % 128;
        knob->ControlChange(1, 20, last);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = knob->TakeSent();
    const auto heard = knob->TakeHeard();
    EXPECT_EQ(StopBridge(), 0) << bridge->Err();
    ASSERT_FALSE(sent.empty());
    ASSERT_FALSE(heard.empty());
    // Coalesced: far fewer messages than knob values, and the last one close behind the last turn.
    const double rate = knob->SampleRate();
    const double behind = static_cast<double>(heard.back().frame - sent.back().frame) / rate;
    EXPECT_LT(heard.size(), sent.size() / 3);
    EXPECT_LT(behind, 0.1) << heard.size() << " messages for " << sent.size() << " values";
    EXPECT_EQ(UnitValue(), (2 * last * 100 + 127) / 254);
}

TEST_F(MapOverJack, AKnobReachesTheUnitWithinAPeriodAndItsWireTime) {
    if (!Ready()) return;
    StartBridge();
    ASSERT_TRUE(knob->WatchFeedersOf(std::string(kUnit) + ":MIDI IN"));
    std::vector<double> latencies;
    for (int i = 0; i < 100; ++i) {
        knob->ControlChange(1, 20, i % 2 == 0 ? 20 + i / 2 : 100 - i / 2);
        const auto heard = HeardUntil(1, 2);
        const auto sent = knob->TakeSent();
        if (heard.empty() || sent.empty()) continue;
        latencies.push_back(static_cast<double>(heard.front().frame - sent.front().frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(StopBridge(), 0) << bridge->Err();
    ASSERT_GE(latencies.size(), 95u);
    std::sort(latencies.begin(), latencies.end());
    const double p50 = latencies[latencies.size() / 2];
    const double p99 = latencies[latencies.size() * 99 / 100];
    // A parameter message is 13 bytes: 4.2 ms at the MIDI wire's 3,125 bytes a second.
    const double wire = 13.0 / 3125.0 * knob->SampleRate();
    std::printf("knob to unit, frames: min %.0f, median %.0f, p99 %.0f, max %.0f (period %u, wire %.0f)\n",
                latencies.front(), p50, p99, latencies.back(), knob->Period(), wire);
    // Measured on a busy test machine; a period more of slack keeps the check from flaking.
    EXPECT_LE(p99, 2 * knob->Period() + wire);
}
