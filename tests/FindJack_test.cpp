// Finding the unit over a JACK server of the tests' own: emulated units at device IDs 0, 17 and 31
// among other programs' ports, none at all, and a client that answers every request with a
// damaged record; "quellin-cli find" names each unit's Out and In devices and its ID within two
// seconds, and --save keeps the first in the MIDI settings; a unit that answers late, as a busy
// one does, is found too.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi/SysExMessages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackPorts.h"
#include "tests/support/JackTest.h"

namespace {

constexpr double kStartSeconds = 30;

std::string Format2(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%.2d", n);
    return text;
}

// A program that answers every global request it hears with the record at the request's ID, its
// checksum one off: the search must pass over it.
class DamagedAnswers {
  public:
    DamagedAnswers() {
        jack_status_t status{};
        client = jack_client_open("damaged-answers", JackNoStartServer, &status);
        if (!client) return;
        in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &DamagedAnswers::Process, this);
        jack_activate(client);
    }
    ~DamagedAnswers() {
        if (client) jack_client_close(client);
    }

  private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& d = *static_cast<DamagedAnswers*>(self);
        void* input = jack_port_get_buffer(d.in, frames);
        void* output = jack_port_get_buffer(d.out, frames);
        jack_midi_clear_buffer(output);
        for (uint32_t i = 0; i < jack_midi_get_event_count(input); ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, input, i) != 0) continue;
            // Each request of the event (several may come as one), answered damaged.
            for (size_t at = 0; at + 14 <= e.size; at += 14) {
                if (e.buffer[at] != 0xF0 || e.buffer[at + 5] != 0x11) continue;
                uint8_t reply[35] = {0xF0, 0x41, e.buffer[at + 2], 0x00, 0x23, 0x12, 0x08, 0x01, 0x1C};
                reply[33] = 0x55; // not the checksum of 08 01 1C and 24 zeros (43)
                reply[34] = 0xF7;
                jack_midi_event_write(output, e.time, reply, sizeof reply);
            }
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
};

class FindOverJack : public JackTest {
  protected:
    void TearDown() override {
        for (auto& [name, unit] : units) {
            unit->Write("quit\n");
            unit->Wait(kStartSeconds);
        }
        units.clear();
        JackTest::TearDown();
    }

    void StartUnit(const std::string& name, int deviceId, int replyDelayMs = 0) {
        auto unit = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUELLIN_CLI_PATH, "emulate", "--api", "jack", "--fast", "--port-name", name,
                                     "--device-id", std::to_string(deviceId), "--reply-delay",
                                     std::to_string(replyDelayMs)},
            dir);
        ASSERT_TRUE(unit->WaitForLine([](const std::string& l) { return l.rfind("ready JACK", 0) == 0; },
                                      kStartSeconds))
            << name << unit->Err();
        units[name] = std::move(unit);
    }

    struct Found {
        int status = -1;
        double seconds = 0;
        std::string out, err;
    };
    Found Find(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELLIN_CLI_PATH, "--settings", (dir / "settings.cfg").string()});
        ChildProcess find(args, dir);
        const auto start = std::chrono::steady_clock::now();
        Found f;
        f.status = find.Wait(30);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.out = find.Out();
        f.err = find.Err();
        return f;
    }

    std::map<std::string, std::unique_ptr<ChildProcess>> units;
};

} // namespace

// Units at 0, 17 and 31 beside another program's ports: four Out and four In devices. Each unit
// is named with its own two ports, the configured ID's (17) first, in under two seconds; --save
// keeps that one in the settings.
TEST_F(FindOverJack, ThreeUnitsAmongOtherPorts) {
    if (!Ready()) return;
    JackPorts other("another program");
    ASSERT_TRUE(other.Open());
    StartUnit("unit zero", 0);
    StartUnit("unit seventeen", 17);
    StartUnit("unit thirty-one", 31);
    const Found f = Find({"--device-id", "17", "find", "--json", "--save"});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_LT(f.seconds, 2.0);
    const nlohmann::json units = nlohmann::json::parse(f.out);
    ASSERT_EQ(units.size(), 3u) << f.out;
    const std::map<int, std::string> expected = {{0, "unit zero"}, {17, "unit seventeen"}, {31, "unit thirty-one"}};
    EXPECT_EQ(units[0]["deviceId"], 17);
    for (const auto& u : units) {
        const std::string client = expected.at(u["deviceId"].get<int>());
        EXPECT_EQ(u["outName"], "JACK: " + client + ":MIDI IN") << u;
        EXPECT_EQ(u["inName"], "JACK: " + client + ":MIDI OUT") << u;
    }
    // The settings hold the first: device ID 17 and its ports, by index and by name.
    std::ifstream file(dir / "settings.cfg");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "DevID=17;InIdx=" + Format2(units[0]["in"].get<int>()) +
                              ";OutIdx=" + Format2(units[0]["out"].get<int>()));
    std::printf("[ find     ] three units among four Out and four In devices: %.2f s\n", f.seconds);
}

// No unit: the answer, and in under three seconds; a damaged answer is no unit.
TEST_F(FindOverJack, NoUnitAndDamagedAnswers) {
    if (!Ready()) return;
    JackPorts other("another program");
    DamagedAnswers damaged;
    const Found none = Find({"find"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "No unit answered.\n");
    EXPECT_LT(none.seconds, 3.0);
    std::printf("[ find     ] no unit: %.2f s\n", none.seconds);

    StartUnit("the unit", 5);
    const Found one = Find({"find", "--json"});
    ASSERT_EQ(one.status, 0) << one.err;
    const nlohmann::json units = nlohmann::json::parse(one.out);
    ASSERT_EQ(units.size(), 1u) << one.out;
    EXPECT_EQ(units[0]["deviceId"], 5);
    EXPECT_EQ(units[0]["inName"], "JACK: the unit:MIDI OUT");
}

// A unit busy with something else answers late: as late as a read of the globals waits for, and
// later, it is still found, the configured ID's and another's alike.
TEST_F(FindOverJack, ALateUnitIsFound) {
    if (!Ready()) return;
    struct Case {
        int delayMs;
        int deviceId;
        int configured;
    };
    for (const Case c : {Case{800, 0, 0}, Case{1500, 0, 0}, Case{1500, 9, 0}}) {
        SCOPED_TRACE(std::to_string(c.delayMs) + " ms, ID " + std::to_string(c.deviceId));
        const std::string name = "slow unit " + std::to_string(c.delayMs) + " " + std::to_string(c.deviceId);
        StartUnit(name, c.deviceId, c.delayMs);
        const Found f = Find({"--device-id", std::to_string(c.configured), "find", "--json"});
        ASSERT_EQ(f.status, 0) << f.out << f.err;
        const nlohmann::json found = nlohmann::json::parse(f.out);
        ASSERT_EQ(found.size(), 1u) << f.out;
        EXPECT_EQ(found[0]["deviceId"], c.deviceId);
        EXPECT_EQ(found[0]["inName"], "JACK: " + name + ":MIDI OUT");
        std::printf("[ find     ] a unit answering %d ms late: %.2f s\n", c.delayMs, f.seconds);
        units[name]->Write("quit\n");
        units[name]->Wait(kStartSeconds);
        units.erase(name);
    }
}
