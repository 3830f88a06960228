// Finding the unit: which answers count (the global record from the unit, whole and with its
// checksum), and a search over the built-in unit placed at a device ID, which hears nothing but
// global requests and is found once, at its ID.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "midi/SysExMessages.h"
#include "midi/UnitFinder.h"
#include "midi/drivers/VirtualUnitDriver.h"

namespace {

std::vector<uint8_t> Record(int deviceId) {
    std::array<uint8_t, kGlobalSize> body{};
    body[3] = 0x02;
    return GlobalMessage(body, deviceId);
}

} // namespace

TEST(UnitFinder, WhichAnswersCount) {
    const struct {
        const char* name;
        std::vector<uint8_t> message;
        std::optional<int> id;
    } cases[] = {
        {"the record at ID 17", Record(17), 17},
        {"the record at ID 0", Record(0), 0},
        {"a checksum one off", [] { auto m = Record(3); m[33] ^= 1; return m; }(), std::nullopt},
        {"another maker", [] { auto m = Record(3); m[1] = 0x43; return m; }(), std::nullopt},
        {"another model", [] { auto m = Record(3); m[4] = 0x24; return m; }(), std::nullopt},
        {"a request, not a record", GlobalRequestMessage(3), std::nullopt},
        {"another address", SysExMessage(3, kCommandDT1, {0x08, 0x01, 0x1D}, std::vector<uint8_t>(24, 0)), std::nullopt},
        {"a byte short", [] { auto m = Record(3); m.erase(m.begin() + 20); return m; }(), std::nullopt},
        {"a status byte inside", [] { auto m = Record(3); m[12] = 0x90; return m; }(), std::nullopt},
        {"no end byte", [] { auto m = Record(3); m.back() = 0x00; return m; }(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlobalReplyDeviceId(c.message), c.id);
    }
}

// The unit at ID 17 answers once, on its own ID; all it ever hears is the global request.
TEST(UnitFinder, FindsTheUnitAtItsIdWithReadsAlone) {
    VirtualUnitDriver driver;
    driver.SetDeviceId(17); // before the unit's first use
    driver.SetPacing(0);
    std::mutex mutex;
    std::vector<VirtualUnit::Received> heard;
    driver.Unit().SetListener([&](const VirtualUnit::Received& r) {
        std::lock_guard lock(mutex);
        heard.push_back(r);
    });
    FindTimings quick;
    quick.answers = 200;
    const std::vector<FoundUnit> found = FindUnits(driver, 4, quick);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (FoundUnit{0, 0, 17}));
    std::lock_guard lock(mutex);
    // Each of the 32 IDs once in the first round, then ID 17 to learn the Out device: but one
    // Out device, so no second round.
    EXPECT_EQ(heard.size(), 32u);
    for (const auto& r : heard) {
        EXPECT_EQ(r.command, kCommandRQ1);
        EXPECT_EQ(r.address, kGlobalAddress);
    }
}
