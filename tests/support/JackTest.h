#pragma once
// The base of the tests that run over a JACK server of their own: the server, started before each
// test (which is skipped where jackd is not installed), and a fresh folder named for the test,
// removed after it. A test that adds to SetUp calls this one first and returns if it skipped or
// failed; one that adds to TearDown ends what it started (the emulators) before calling this one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/JackServer.h"

// The index of the first device whose name holds part ("VF1 under test:MIDI IN"), or names.size().
inline unsigned DeviceIndex(const std::vector<std::string>& names, const std::string& part) {
    unsigned index = 0;
    while (index < names.size() && names[index].find(part) == std::string::npos) ++index;
    return index;
}

class JackTest : public ::testing::Test {
  protected:
    // A test that needs another period or an asynchronous server says so in its fixture.
    explicit JackTest(int periodFrames = 256, bool synchronous = true)
        : period(periodFrames), sync(synchronous) {}

    void SetUp() override {
        if (JackServer::FindJackd().empty())
            GTEST_SKIP() << "jackd is not installed, so there is no MIDI server to test over "
                            "(scripts/test installs the jackd2 package)";
        server = std::make_unique<JackServer>(period, sync);
        ASSERT_TRUE(server->Running()) << server->Error();
        const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("quellin-" + std::string(test.test_suite_name()) +
                                                        "-" + std::to_string(getpid()) + "-" + test.name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        server.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Whether SetUp got as far as a running server and a folder.
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    int period;
    bool sync;
    std::unique_ptr<JackServer> server;
    std::filesystem::path dir;
};
