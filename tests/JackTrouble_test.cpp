// What the tool does when JACK lets it down, over a JACK server of the test's own: the unit's
// port gone in the middle of a bank, the server stopped under a transfer or the LFO, the unit
// stopped under a bank on an asynchronous server, Ctrl+C under a transfer, sends that must have
// left before the tool ends, a bank through a small port buffer at 64 frames a period, and xruns
// forced on an asynchronous server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "midi/drivers/JackDriver.h"
#include "model/SysEx.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackPorts.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTest.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = ChildProcess::Clock;

namespace {

constexpr const char* kPortName = "VF1 in trouble";
constexpr double kSeconds = 60;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

class Trouble : public JackTest {
  protected:
    explicit Trouble(int periodFrames = 256, bool synchronous = true) : JackTest(periodFrames, synchronous) {}

    void TearDown() override {
        emulator.reset();
        JackTest::TearDown();
    }

    void StartEmulator(bool fast = true, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{QUELLIN_CLI_PATH, "emulate", "--api", "jack", "--port-name", kPortName,
                                      "--save", (dir / "saved.syx").string()};
        if (fast) args.push_back("--fast");
        args.insert(args.end(), more.begin(), more.end());
        emulator = std::make_unique<ChildProcess>(args, dir);
        ASSERT_TRUE(emulator->WaitForLine([](const std::string& l) { return Contains(l, "ready JACK"); }, kSeconds))
            << emulator->Out() << emulator->Err();
    }

    // The number of good messages the emulator took, once it has quit.
    int StopEmulator() {
        emulator->Write("quit\n");
        EXPECT_EQ(emulator->Wait(kSeconds), 0) << emulator->Err();
        std::smatch m;
        const std::string log = emulator->Out();
        if (!std::regex_search(log, m, std::regex("received (\\d+) good, (\\d+) bad messages"))) return -1;
        EXPECT_EQ(m[2], "0") << log;
        return std::stoi(m[1]);
    }

    std::unique_ptr<ChildProcess> Tool(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELLIN_CLI_PATH, "--out-name", kPortName, "--in-name", kPortName});
        return std::make_unique<ChildProcess>(args, dir);
    }

    std::unique_ptr<ChildProcess> emulator;
};

using JackTrouble = Trouble;

// The emulator ended once the bank is under way (its ports go with it): the tool fails and says
// how far the bank got.
TEST_F(JackTrouble, UnitGoneInTheMiddleOfABank) {
    StartEmulator();
    WriteBytes(dir / "bank.syx", MakeBankFile());
    auto send = Tool({"send-bank", "bank.syx"});
    for (const auto start = Clock::now(); !Contains(send->Err(), "20 / 202") && Since(start) < kSeconds;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    emulator->Signal(SIGTERM);
    emulator->Wait(kSeconds);
    EXPECT_EQ(send->Wait(kSeconds), 1) << send->Err();
    EXPECT_TRUE(std::regex_search(send->Err(), std::regex("went away or was disconnected\\) after \\d+ of 202 patches")))
        << send->Err();
    emulator.reset();
}

// The emulator killed outright in the middle of a bank, on a server that does not wait for late
// clients (JACK's default): its ports go once the server finds it dead, and the tool fails the
// same way. (A server that waits for every client stalls for its timeout on a dead one, and every
// client with it.)
class KilledUnit : public Trouble {
  protected:
    KilledUnit() : Trouble(256, false) {}
};

TEST_F(KilledUnit, UnitKilledInTheMiddleOfABank) {
    StartEmulator();
    WriteBytes(dir / "bank.syx", MakeBankFile());
    auto send = Tool({"send-bank", "bank.syx"});
    // Once the bank is under way: the first patches are out.
    for (const auto start = Clock::now(); !Contains(send->Err(), "20 / 202") && Since(start) < kSeconds;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    emulator->Signal(SIGKILL);
    emulator->Wait(kSeconds);
    EXPECT_EQ(send->Wait(kSeconds), 1) << send->Err();
    EXPECT_TRUE(std::regex_search(send->Err(), std::regex("went away or was disconnected\\) after \\d+ of 202 patches")))
        << send->Err();
    emulator.reset();
}

// The server stopped under the LFO, a bank send and a bank reception: each ends with 1 within a
// second of the server's end, saying that JACK went away.
TEST_F(JackTrouble, ServerGoneUnderATransferOrTheLfo) {
    const std::string unitOut = std::string(kPortName) + ":MIDI OUT";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The server stops once this says the transfer is under way.
        std::function<bool(const ChildProcess& tool, const JackGraph& graph)> underWay;
    };
    WriteBytes(dir / "bank.syx", MakeBankFile());
    const Case cases[] = {
        {"lfo", {"lfo", "--rate", "5", "--seconds", "60"},
         [this](const ChildProcess&, const JackGraph&) { return Contains(emulator->Out(), "CC "); }},
        {"send-bank", {"send-bank", "bank.syx"},
         [](const ChildProcess& tool, const JackGraph&) { return Contains(tool.Err(), "20 / 202"); }},
        {"receive-bank", {"receive-bank", "-o", "received.syx", "--timeout", "60"},
         [&](const ChildProcess&, const JackGraph& graph) { return graph.Connected(unitOut.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!server) server = std::make_unique<JackServer>(period, sync);
        ASSERT_TRUE(server->Running()) << server->Error();
        StartEmulator();
        auto tool = Tool(c.args);
        {
            JackGraph graph;
            for (const auto start = Clock::now(); !c.underWay(*tool, graph) && Since(start) < kSeconds;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(tool->Wait(0), ChildProcess::kStillRunning) << tool->Err();
        server.reset();
        const auto gone = Clock::now();
        EXPECT_EQ(tool->Wait(kSeconds), 1) << tool->Out() << tool->Err();
        EXPECT_LT(Since(gone), 1.0);
        EXPECT_TRUE(Contains(tool->Err(), "JACK server has gone away")) << tool->Err();
        emulator.reset();
    }
}

// The emulator stopped (SIGSTOP) under a transfer: the graph of a server that waits for every
// client stops cycling. Each command fails within two seconds of the stop, saying that the JACK
// server stopped running, and reports nothing as sent; the tool's own exit does not hang in JACK.
// One command per test: the tool lets go of its client without closing it (the stalled graph
// holds the close), and a server that waits for every client takes a while to be rid of it.
// A server that does not wait (JACK's default) goes on cycling the clients the unit's does not
// feed: the tool, listening to the unit as it sends, is one the unit's feeds, and fails the same.
class StalledGraph : public Trouble, public ::testing::WithParamInterface<const char*> {
  protected:
    void StopTheUnitUnderATransfer();
};

class StalledUnitOnAnAsynchronousServer : public StalledGraph {
  protected:
    StalledUnitOnAnAsynchronousServer() { sync = false; }
};

TEST_P(StalledGraph, FailsATransferWithinTwoSeconds) {
    StopTheUnitUnderATransfer();
}

TEST_P(StalledUnitOnAnAsynchronousServer, FailsATransferWithinTwoSeconds) {
    StopTheUnitUnderATransfer();
}

void StalledGraph::StopTheUnitUnderATransfer() {
    ASSERT_EQ(ChildProcess({QUELLIN_CLI_PATH, "new", "--algorithm", "4", "-o", (dir / "p.syx").string()}).Wait(kSeconds),
              0);
    WriteBytes(dir / "bank.syx", MakeBankFile());
    const std::string unitIn = std::string(kPortName) + ":MIDI IN", unitOut = std::string(kPortName) + ":MIDI OUT";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // When the emulator is stopped: once this says so.
        std::function<bool(const ChildProcess& tool, const JackGraph& graph)> ready;
        bool dumpFirst = false; // the emulator starts a dump once the tool listens
    };
    const auto toUnit = [&](const ChildProcess&, const JackGraph& graph) { return graph.Connected(unitIn.c_str()); };
    const auto fromUnit = [&](const ChildProcess&, const JackGraph& graph) {
        return graph.Connected(unitOut.c_str());
    };
    const Case cases[] = {
        {"send-bank", {"send-bank", "bank.syx"},
         [](const ChildProcess& tool, const JackGraph&) { return Contains(tool.Err(), "20 / 202"); }},
        {"receive-bank", {"receive-bank", "-o", "received.syx", "--timeout", "30"}, fromUnit, true},
        {"request-patch", {"request-patch", "--from", "A1", "-o", "got.syx", "--timeout", "30"}, fromUnit},
        {"get-global", {"get-global"}, fromUnit},
        {"send-patch", {"send-patch", "p.syx", "--to", "A1"}, toUnit},
    };
    const Case& c = *std::find_if(std::begin(cases), std::end(cases), [](const Case& k) { return k.name == GetParam(); });
    JackGraph graph; // a client of the test's own, looking at the graph
    ASSERT_TRUE(graph.Open());
    StartEmulator();
    auto tool = Tool(c.args);
    const auto started = Clock::now();
    while (!c.ready(*tool, graph) && tool->Wait(0) == ChildProcess::kStillRunning && Since(started) < kSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (c.dumpFirst) {
        emulator->Write("dump\n");
        // A moment into the dump.
        emulator->WaitForLine([](const std::string&) { return false; }, 0.1);
    }
    emulator->Signal(SIGSTOP);
    const auto stopped = Clock::now();
    const int status = tool->Wait(kSeconds);
    const double took = Since(stopped);
    std::printf("[          ] %s: ended %d, %.2f s after the stop\n", c.name.c_str(), status, took);
    emulator->Signal(SIGCONT);
    // A patch may be out before the stop comes: nothing to see then.
    if (status == 0 && c.name == "send-patch") GTEST_SKIP() << "the patch was out before the stop";
    EXPECT_EQ(status, 1) << tool->Err();
    EXPECT_LT(took, 2.0) << tool->Err();
    EXPECT_TRUE(Contains(tool->Err(), "the JACK server stopped running (")) << tool->Err();
    EXPECT_FALSE(Contains(tool->Err(), "202 / 202")) << tool->Err();
    emulator.reset();
    // The test's client goes after the server, whose graph may still hold a close.
    server.reset();
}

namespace {
std::string CommandName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Commands, StalledGraph,
                         ::testing::Values("send-bank", "receive-bank", "request-patch", "get-global", "send-patch"),
                         CommandName);
INSTANTIATE_TEST_SUITE_P(Commands, StalledUnitOnAnAsynchronousServer,
                         ::testing::Values("send-bank", "receive-bank", "request-patch", "get-global", "send-patch"),
                         CommandName);

// Ctrl+C under a transfer stops it: a bank after the chunk on the wire, naming how far it got; a
// reception at once, writing nothing. The tool ends with 1 within two seconds, not at its timeout.
TEST_F(JackTrouble, InterruptStopsATransfer) {
    WriteBytes(dir / "bank.syx", MakeBankFile());
    const std::string unitOut = std::string(kPortName) + ":MIDI OUT";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;
        const char* output; // a file the command must not have written
    };
    const Case cases[] = {
        {"send-bank", {"send-bank", "bank.syx"}, "Stopped after ", nullptr},
        {"receive-bank", {"receive-bank", "-o", "received.syx", "--timeout", "60"},
         "Stopped before the transfer ended.", "received.syx"},
        // The unit takes ten seconds to answer.
        {"request-patch", {"request-patch", "--from", "A1", "-o", "got.syx", "--timeout", "60"},
         "Stopped before the transfer ended.", "got.syx"},
    };
    StartEmulator(true, {"--reply-delay", "10000"});
    JackGraph graph;
    ASSERT_TRUE(graph.Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = Tool(c.args);
        const auto started = Clock::now();
        const auto underWay = [&] {
            return c.output ? graph.Connected(unitOut.c_str()) : Contains(tool->Err(), "20 / 202");
        };
        while (!underWay() && tool->Wait(0) == ChildProcess::kStillRunning && Since(started) < kSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(tool->Wait(0), ChildProcess::kStillRunning) << tool->Err();
        tool->Signal(SIGINT);
        const auto stopped = Clock::now();
        EXPECT_EQ(tool->Wait(kSeconds), 1) << tool->Err();
        EXPECT_LT(Since(stopped), 2.0) << tool->Err();
        EXPECT_TRUE(Contains(tool->Err(), c.said)) << tool->Err();
        EXPECT_FALSE(Contains(tool->Err(), "202 / 202")) << tool->Err();
        if (c.output) {
            EXPECT_FALSE(fs::exists(dir / c.output));
        }
    }
}

// A sending command ends only once its last byte has left our port: 200 patches sent by as many
// runs of the tool, each heard, the first of every ten right after the emulator started.
TEST_F(JackTrouble, EverySendHeardBeforeTheToolEnds) {
    ASSERT_EQ(ChildProcess({QUELLIN_CLI_PATH, "new", "--algorithm", "4", "-o", (dir / "p.syx").string()}).Wait(kSeconds),
              0);
    int sent = 0;
    for (int round = 0; round < 20; ++round) {
        StartEmulator();
        for (int i = 0; i < 10; ++i, ++sent) {
            auto send = Tool({"send-patch", "p.syx", "--to", "A1"});
            ASSERT_EQ(send->Wait(kSeconds), 0) << "run " << sent << ": " << send->Err();
        }
        EXPECT_EQ(StopEmulator(), 3 * 10) << "round " << round;
        emulator.reset();
    }
}

class SmallBuffer : public Trouble {
  protected:
    SmallBuffer() : Trouble(64) {}
};

// A whole bank in one message through a port that takes 512 bytes a period at most, at 64 frames
// a period: every message waits for a period with room, none is dropped.
TEST_F(SmallBuffer, BankThroughASmallPortBufferArrivesWhole) {
    StartEmulator();
    const Bytes& bank = MakeBankFile();
    {
        JackClient::Options options;
        options.burstBytes = 512;
        options.bytesPerSecond = 1024 * 1024;
        JackDriver jack(options);
        ASSERT_TRUE(jack.Available());
        const auto names = jack.OutDeviceNames();
        const unsigned index = DeviceIndex(names, std::string(kPortName) + ":MIDI IN");
        ASSERT_LT(index, names.size());
        ASSERT_EQ(jack.OpenOutput(index, [](int) {}), kMidiOk);
        MidiLongMessage message;
        message.data = bank.data();
        message.size = bank.size();
        ASSERT_EQ(jack.PrepareLong(message), kMidiOk);
        ASSERT_EQ(jack.SendLong(message), kMidiOk);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!message.done && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(message.done);
        EXPECT_EQ(message.failure, 0);
        EXPECT_EQ(jack.UnprepareLong(message), kMidiOk);
        EXPECT_EQ(jack.CloseOutput(), kMidiOk);
    }
    EXPECT_EQ(StopEmulator(), 3 * kPatchCount + 1);
    EXPECT_EQ(ReadBytes(dir / "saved.syx"), bank);
}

class Xruns : public Trouble {
  protected:
    Xruns() : Trouble(64, false) {}
};

// Busy loops on every core for the length of a bank send (its first pass, 0.7 s), on a server
// that does not wait for late clients: periods are dropped (the emulator's, which only the
// server's xrun notices tell of, and ours), the patches in them are sent again, the tool says how
// many, and the unit ends up with every patch.
TEST_F(Xruns, DroppedPatchesAreSentAgain) {
    StartEmulator();
    const Bytes& bank = MakeBankFile();
    WriteBytes(dir / "bank.syx", bank);
    std::atomic<bool> busy{true};
    std::vector<std::thread> loops;
    for (long i = 0; i < std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)) + 1; ++i)
        loops.emplace_back([&busy] {
            volatile uint64_t n = 0;
            while (busy.load(std::memory_order_relaxed)) n = n + 1;
        });
    auto send = Tool({"send-bank", "bank.syx"});
    const bool ended = send->Wait(0.7) != ChildProcess::kStillRunning;
    busy = false;
    for (auto& t : loops) t.join();
    EXPECT_FALSE(ended) << "the bank was sent before the load was off";
    const int status = send->Wait(kSeconds);
    EXPECT_EQ(status, 0) << send->Err();
    const std::string err = send->Err();
    std::smatch m;
    const bool resent = std::regex_search(err, m, std::regex("(\\d+) patches were sent again"));
    std::printf("[          ] %s\n", resent ? (m[1].str() + " patches sent again").c_str() : "no patch sent again");
    EXPECT_GE(StopEmulator(), 3 * kPatchCount + 1);
    const Bytes saved = ReadBytes(dir / "saved.syx");
    ASSERT_EQ(saved.size(), bank.size());
    std::string differ;
    for (int slot = 0; slot < kPatchCount; ++slot)
        if (!std::equal(bank.begin() + slot * kPatchImageSize, bank.begin() + (slot + 1) * kPatchImageSize,
                        saved.begin() + slot * kPatchImageSize))
            differ += " " + std::to_string(slot);
    EXPECT_TRUE(differ.empty()) << "slots that did not arrive:" << differ << "\n" << err;
}

} // namespace
