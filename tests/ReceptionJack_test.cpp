// What the tool takes in from a unit whose bytes the test shapes, over a JACK server of the test's
// own: a bank dump that loses a message to a stray status byte, and one that comes slowly.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "model/PatchLayout.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackPorts.h"
#include "tests/support/JackTest.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kUnit = "shaped unit";
constexpr double kSeconds = 60;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Reception : public JackTest {
  protected:
    // receive-bank from the shaped unit: the dump goes out once the tool's input listens to it.
    ChildProcess::Clock::duration ReceiveBank(JackSender& unit, const Bytes& dump, double timeout,
                                              ChildProcess& tool) {
        for (int i = 0; i < 3000 && !unit.Connected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(unit.Connected()) << tool.Err();
        // What arrives once the tool's input is connected is kept, also before its buffers are
        // queued and the input started.
        const auto start = ChildProcess::Clock::now();
        unit.Send(dump);
        EXPECT_NE(tool.Wait(kSeconds + timeout), ChildProcess::kStillRunning);
        return ChildProcess::Clock::now() - start;
    }
    std::vector<std::string> Command(double timeout) const {
        return {QUELLIN_CLI_PATH,
                "--in-name",
                kUnit,
                "receive-bank",
                "-o",
                (dir / "out.syx").string(),
                "--timeout",
                std::to_string(timeout)};
    }
};

} // namespace

// A status byte inside A57's message 2 ends that message on the wire: A57 is lost, named on
// stderr, and the other 201 patches are kept; the file holds the dump as it arrived (exit 1), so
// that A57 reads as empty there.
TEST_F(Reception, AStatusByteCostsOneSlotOfAReceivedBank) {
    if (!Ready()) return;
    Bytes dump = MakeBankFile();
    dump[static_cast<size_t>(kPatchImageSize * 56 + 300)] = 0x90;
    JackSender unit(kUnit, 1024);
    ASSERT_TRUE(unit.Open());
    ChildProcess tool(Command(20), dir);
    ReceiveBank(unit, dump, 20, tool);
    EXPECT_EQ(tool.Wait(1), 1) << tool.Err();
    EXPECT_NE(
        tool.Err().find("Some patches of the bank arrived damaged, and their slots had to be left empty: "
                        "A57.  Every other patch arrived whole.\n"),
        std::string::npos)
        << tool.Err();
    ASSERT_TRUE(fs::exists(dir / "out.syx"));
    EXPECT_EQ(ReadBytes(dir / "out.syx").size(), static_cast<size_t>(kBankFileSize - kImageMessage2.Size()));

    ChildProcess list({QUELLIN_CLI_PATH, "bank", "list", (dir / "out.syx").string(), "--json"}, dir);
    ASSERT_EQ(list.Wait(kSeconds), 0) << list.Err();
    size_t valid = 0;
    for (size_t at = 0; (at = list.Out().find("\"valid\": true", at)) != std::string::npos; ++at) ++valid;
    EXPECT_EQ(valid, 201u);
    EXPECT_NE(list.Out().find("{\"slot\": \"A57\", \"valid\": false"), std::string::npos) << list.Out();
}

// The time limit counts from the last byte that came: a dump that takes several times the limit
// to arrive, but never stops for as long, completes.
TEST_F(Reception, ASlowDumpStillArrivingCompletes) {
    if (!Ready()) return;
    const Bytes& dump = MakeBankFile();
    // 128 bytes a period of 256 frames at 48 kHz: about five seconds for the bank.
    JackSender unit(kUnit, 128);
    ASSERT_TRUE(unit.Open());
    ChildProcess tool(Command(1.5), dir);
    const auto took = ReceiveBank(unit, dump, 1.5, tool);
    EXPECT_EQ(tool.Wait(1), 0) << tool.Err();
    EXPECT_GT(took, std::chrono::seconds(3)) << "the dump came faster than the test means";
    EXPECT_EQ(ReadBytes(dir / "out.syx"), dump);
}
