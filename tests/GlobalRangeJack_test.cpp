// get-global and set-global over a JACK server of the tests' own, against a client that answers
// every global request with a record of the test's choosing under a right checksum, and keeps what
// it is sent: settings out of their ranges are named, shown as none and never sent back.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "midi/SysExMessages.h"
#include "model/GlobalRecord.h"
#include "model/SysEx.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackTest.h"

namespace {

constexpr const char* kClient = "odd unit";
constexpr double kCommandSeconds = 60;

using Values = std::array<int, kGlobalValueCount>; // in the unit's order

GlobalBytes RecordOf(const Values& values) {
    GlobalBytes bytes{};
    for (size_t i = 0; i < values.size(); ++i) {
        const auto nibbles = NibbleEncode16(values[i]);
        std::copy(nibbles.begin(), nibbles.end(), bytes.begin() + 4 * static_cast<long>(i));
    }
    return bytes;
}

// Answers each global request with its record, checksum right, and keeps every record it is sent.
class OddUnit {
  public:
    explicit OddUnit(const Values& values) : answer(GlobalMessage(RecordOf(values), 0)) {
        jack_status_t status{};
        client = jack_client_open(kClient, JackNoStartServer, &status);
        if (!client) return;
        in = jack_port_register(client, "MIDI IN", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "MIDI OUT", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &OddUnit::Process, this);
        jack_activate(client);
    }
    ~OddUnit() {
        if (client) jack_client_close(client);
    }
    OddUnit(const OddUnit&) = delete;
    OddUnit& operator=(const OddUnit&) = delete;

    bool Open() const { return client && in && out; }
    // The records sent to the unit, as Values.
    std::vector<Values> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }

  private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& u = *static_cast<OddUnit*>(self);
        void* input = jack_port_get_buffer(u.in, frames);
        void* output = jack_port_get_buffer(u.out, frames);
        jack_midi_clear_buffer(output);
        for (uint32_t i = 0; i < jack_midi_get_event_count(input); ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, input, i) != 0) continue;
            // The sender's messages come whole, one an event.
            if (e.size == 14 && e.buffer[0] == 0xF0 && e.buffer[5] == 0x11)
                jack_midi_event_write(output, e.time, u.answer.data(), u.answer.size());
            if (e.size == 35 && e.buffer[0] == 0xF0 && e.buffer[5] == 0x12) {
                Values values{};
                for (size_t v = 0; v < values.size(); ++v) values[v] = NibbleDecode16(e.buffer + 9 + 4 * v);
                std::lock_guard lock(u.mutex);
                u.sent.push_back(values);
            }
        }
        return 0;
    }

    std::vector<uint8_t> answer;
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    std::mutex mutex;
    std::vector<Values> sent;
};

struct ToolRun {
    int status = -1;
    std::string out, err;
};

class GlobalRange : public JackTest {
  protected:
    ToolRun Tool(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELLIN_CLI_PATH, "--settings", (dir / "settings.cfg").string(), "--out-name",
                                   kClient, "--in-name", kClient});
        ChildProcess tool(args, dir);
        ToolRun run;
        run.status = tool.Wait(kCommandSeconds);
        if (run.status == ChildProcess::kStillRunning) tool.Stop();
        run.out = tool.Out();
        run.err = tool.Err();
        return run;
    }
};

constexpr int kFFFF = 0xFFFF;
const Values kAllFFFF = {kFFFF, kFFFF, kFFFF, kFFFF, kFFFF, kFFFF};

} // namespace

// A unit that reports 0xFFFF for every setting: get-global shows none of them, names each, and
// fails; set-global sends nothing unless every setting is given.
TEST_F(GlobalRange, EveryValueFFFF) {
    if (!Ready()) return;
    OddUnit unit(kAllFFFF);
    ASSERT_TRUE(unit.Open());

    const ToolRun text = Tool({"get-global"});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(text.out, "Out Level   (out of range)\n"
                        "NS Thresh   (out of range)\n"
                        "Rev Lvl     (out of range)\n"
                        "Output      (out of range)\n"
                        "BPM         (out of range)\n"
                        "Direct Mix  (out of range)\n");
    EXPECT_EQ(text.err, "Out Level: the unit reported 65535, out of range (0 to 100).\n"
                        "NS Thresh: the unit reported 65535, out of range (0 to 40).\n"
                        "Rev Lvl: the unit reported 65535, out of range (0 to 100).\n"
                        "Output: the unit reported 65535, out of range (0 to 4).\n"
                        "BPM: the unit reported 65535, out of range (40 to 250, or 251 for MIDI).\n"
                        "Direct Mix: the unit reported 65535, out of range (0 to 1).\n");
    const ToolRun json = Tool({"get-global", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, R"({"outLevel": null, "nsThreshold": null, "reverbLevel": null, "output": null, )"
                        R"("tempo": null, "directMix": null})"
                        "\n");

    const ToolRun one = Tool({"set-global", "--out-level", "50"});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("Nothing was sent: give --ns-threshold, --reverb-level, --output, --tempo, "
                           "--direct-mix to set what the unit reported out of range."),
              std::string::npos)
        << one.err;
    EXPECT_EQ(one.err.find("Out Level:"), std::string::npos) << one.err;
    EXPECT_TRUE(unit.Sent().empty());

    const ToolRun all = Tool({"set-global", "--out-level", "50", "--ns-threshold", "3", "--reverb-level", "7",
                          "--output", "4", "--tempo", "midi", "--direct-mix", "1"});
    EXPECT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(unit.Sent().size(), 1u);
    EXPECT_EQ(unit.Sent()[0], (Values{50, 3, 7, 4, GlobalRecord::kTempoFollowsMidi, 1}));
}

// One setting just out of its range among sound ones: only it is named and must be given; the
// others go back as the unit reported them.
TEST_F(GlobalRange, OneValueJustOutside) {
    if (!Ready()) return;
    struct Case {
        Values unit;
        const char* named;
        std::vector<std::string> give;
        Values sent;
    };
    const Case cases[] = {
        {{101, 3, 7, 4, 120, 1}, "Out Level: the unit reported 101", {"--out-level", "9"}, {9, 3, 7, 4, 120, 1}},
        {{50, 41, 7, 4, 120, 1}, "NS Thresh: the unit reported 41", {"--ns-threshold", "0"}, {50, 0, 7, 4, 120, 1}},
        {{50, 3, 7, 5, 120, 1}, "Output: the unit reported 5", {"--output", "2"}, {50, 3, 7, 2, 120, 1}},
        {{50, 3, 7, 4, 39, 1}, "BPM: the unit reported 39", {"--tempo", "40"}, {50, 3, 7, 4, 40, 1}},
        {{50, 3, 7, 4, 252, 1}, "BPM: the unit reported 252", {"--tempo", "250"}, {50, 3, 7, 4, 250, 1}},
        {{50, 3, 7, 4, 120, 2}, "Direct Mix: the unit reported 2", {"--direct-mix", "0"}, {50, 3, 7, 4, 120, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        OddUnit unit(c.unit);
        ASSERT_TRUE(unit.Open());
        const ToolRun get = Tool({"get-global"});
        EXPECT_EQ(get.status, 1);
        EXPECT_EQ(get.err.find(c.named), 0u) << get.err;
        EXPECT_EQ(std::count(get.out.begin(), get.out.end(), '('), 1) << get.out;
        // Another setting named does not stand for the one out of range.
        const ToolRun other = Tool({"set-global", c.give[0] == "--tempo" ? "--output" : "--tempo",
                                c.give[0] == "--tempo" ? "1" : "100"});
        EXPECT_EQ(other.status, 1);
        EXPECT_TRUE(unit.Sent().empty());
        std::vector<std::string> args = {"set-global"};
        args.insert(args.end(), c.give.begin(), c.give.end());
        const ToolRun set = Tool(args);
        EXPECT_EQ(set.status, 0) << set.err;
        ASSERT_EQ(unit.Sent().size(), 1u);
        EXPECT_EQ(unit.Sent()[0], c.sent);
    }
}
