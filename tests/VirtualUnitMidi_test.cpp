// The input half of the drivers on its own, and the MIDI object on the built-in virtual unit:
// what goes in comes back.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "midi/VF1MIDI.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnit.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/RealTime.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/MidiFixture.h"

using namespace midi_test;
#include "midi/drivers/MidiInputQueue.h"

// The input's gathering on its own: however the bytes arrive, each buffer comes back at the end
// of a message or when full, holding what it would hold had the bytes come one at a time.
// Bytes outside a message and real-time bytes inside one are dropped.
TEST(MidiInputQueue, GathersTheSameBuffersFromAnyPieces) {
    auto message = [](size_t size, uint8_t fill) {
        Bytes m(size, fill);
        m.front() = kSysExStart;
        m.back() = kSysExEnd;
        return m;
    };
    const Bytes m175 = message(175, 0x11), m255 = message(255, 0x22), m300 = message(300, 0x33),
                m13 = message(13, 0x44);
    Bytes stream = Hex("90 40 7F FE");
    for (const Bytes* m : {&m175, &m255, &m300, &m13}) stream.insert(stream.end(), m->begin(), m->end());
    stream.insert(stream.begin() + 4 + 175 + 100, 0xF8); // a clock tick inside the second message
    const std::vector<Bytes> expected = {m175, m255, Slice(m300.data(), 0, 255), Slice(m300.data(), 255, 45),
                                         m13};

    const std::vector<std::vector<size_t>> cuts = {{}, {1}, {2}, {7, 13, 300}, {255}, {256}, {1000}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(testing::PrintToString(cut));
        std::vector<Bytes> handedBack;
        MidiInputQueue queue;
        queue.Open([&](int notice, MidiInBuffer* b) {
            if (notice == kMidiInLongData)
                handedBack.push_back(Slice(b->data.data(), 0, static_cast<size_t>(b->bytesRecorded.load())));
        });
        std::array<MidiInBuffer, 6> buffers;
        for (auto& b : buffers) {
            ASSERT_EQ(queue.Prepare(b), kMidiOk);
            ASSERT_EQ(queue.Add(b), kMidiOk);
        }
        ASSERT_EQ(queue.Start(), kMidiOk);
        size_t at = 0;
        for (size_t k = 0; at < stream.size(); ++k) {
            const size_t n = cut.empty() ? stream.size() : std::min(cut[k % cut.size()], stream.size() - at);
            queue.Deliver(stream.data() + at, n);
            at += n;
        }
        EXPECT_EQ(handedBack, expected);
        EXPECT_EQ(queue.QueuedCount(), 1u);
        queue.Close();
    }
}

// Bytes that find no queued buffer are lost; a reset hands back every queued buffer, also one
// half filled, with 0 bytes.
TEST(MidiInputQueue, LosesBytesWithoutBufferAndResetHandsBackAll) {
    std::vector<int> counts;
    MidiInputQueue queue;
    queue.Open([&](int notice, MidiInBuffer* b) {
        if (notice == kMidiInLongData) counts.push_back(b->bytesRecorded.load());
    });
    std::array<MidiInBuffer, 3> buffers;
    for (auto& b : buffers) queue.Prepare(b);
    queue.Add(buffers[0]);
    queue.Start();
    const Bytes two = Hex("F0 01 02 F7 F0 03 04 05 F7");
    queue.Deliver(two.data(), two.size());
    EXPECT_EQ(counts, std::vector<int>{4});
    EXPECT_EQ(queue.Add(buffers[0]), kMidiOk);
    EXPECT_EQ(queue.Add(buffers[0]), kMidiErrStillPlaying);
    queue.Add(buffers[1]);
    queue.Add(buffers[2]);
    const Bytes half = Hex("F0 01 02 03");
    queue.Deliver(half.data(), half.size());
    EXPECT_EQ(queue.Unprepare(buffers[0]), kMidiErrStillPlaying);
    counts.clear();
    EXPECT_EQ(queue.Reset(), kMidiOk);
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(queue.QueuedCount(), 0u);
    for (auto& b : buffers) EXPECT_EQ(queue.Unprepare(b), kMidiOk);
    EXPECT_EQ(queue.Close(), kMidiOk);
}

namespace {

// VF1MIDI on the built-in virtual unit, answering as fast as it can.
class VirtualUnitMidi : public ::testing::Test {
  protected:
    void SetUp() override {
        VF1MIDI::Release();
        system.Virtual().SetPacing(0);
        midi().SetDriver(&system);
        midi().SetDialogs(&dialogs);
        midi().SetTimings(QuickTimings());
        dialogs.timeoutMs = 10000;
    }
    void TearDown() override {
        midi().SetDriver(nullptr);
        VF1MIDI::Release();
    }
    static VF1MIDI& midi() { return VF1MIDI::Instance(); }
    VirtualUnit& unit() { return system.Virtual().Unit(); }

    MessageRecorder messages;
    MidiSystem system{false};
    ScriptedTransfers dialogs;
};

} // namespace

TEST_F(VirtualUnitMidi, PatchesGoInAndComeBack) {
    EXPECT_EQ(midi().GetOutDevNames(), std::vector<std::string>{"Quellin virtual VF-1"});
    EXPECT_EQ(midi().GetInDevNames(), std::vector<std::string>{"Quellin virtual VF-1"});
    struct Case {
        const char* name;
        int slot;
    };
    const Case cases[] = {{"edit buffer", -1}, {"A1", 0}, {"A57", 56}, {"B101", 201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PatchTarget target = c.slot < 0 ? PatchTarget::EditBuffer() : PatchTarget::Memory(c.slot);
        VF1Algorithm algorithm(AlgorithmAtRow((c.slot + 38) % kAlgorithmCount));
        algorithm.SetName(c.name);
        const PatchData sent = algorithm.GetPatchData();
        ASSERT_TRUE(midi().SendPatch(sent, target));
        EXPECT_EQ(unit().Patch(c.slot), sent);

        // What the unit holds comes back through a request.
        const PatchData other = FreshPatchData(AlgorithmAtRow((c.slot + 50) % kAlgorithmCount), "Other");
        unit().SetPatch(c.slot, other);
        dialogs.waitForBytes = 410;
        const PatchReception reception = midi().ReceivePatch(target);
        ASSERT_EQ(reception.result, ReceiveResult::Received);
        EXPECT_EQ(reception.bytes, 410);
        EXPECT_EQ(reception.data, other);
    }
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(unit().BadMessages(), 0);
}

TEST_F(VirtualUnitMidi, GlobalRoundTrip) {
    const GlobalReception global = midi().GetGlobal();
    ASSERT_EQ(global.result, ReceiveResult::Received);
    EXPECT_EQ(global.record.Bytes(), unit().Global());
    GlobalBytes changed{};
    for (int i = 0; i < 24; ++i) changed[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 5) & 0x0F);
    ASSERT_TRUE(midi().SetGlobal(GlobalRecord::FromBytes(changed)));
    EXPECT_EQ(unit().Global(), changed);
    const GlobalReception back = midi().GetGlobal();
    ASSERT_EQ(back.result, ReceiveResult::Received);
    EXPECT_EQ(back.record.Bytes(), changed);
    EXPECT_TRUE(messages.Messages().empty());
}

// A bank sent to the unit comes back byte for byte when the unit dumps it.
TEST_F(VirtualUnitMidi, BankRoundTrip) {
    const Bytes& bank = MakeBankFile();
    ASSERT_TRUE(midi().SendBank(bank));
    EXPECT_EQ(unit().GoodMessages(), 202 * 3 + 1);
    system.Virtual().SetDumpDelayMs(50);
    dialogs.waitForBytes = kBankFileSize;
    const BankReception dump = midi().ReceiveBank();
    ASSERT_EQ(dump.result, ReceiveResult::Received);
    EXPECT_EQ(dump.bytes, bank);
    EXPECT_TRUE(messages.Messages().empty());
}

// Real-time edits land in the unit's edit buffer where the patch data holds them.
TEST_F(VirtualUnitMidi, RealTimeEditsUpdateTheEditBuffer) {
    VF1Algorithm algorithm(kDefaultAlgorithm);
    ASSERT_TRUE(midi().SendPatch(algorithm.GetPatchData(), PatchTarget::EditBuffer()));
    {
        RealTimeEditsOn on(algorithm);
        ParamNamed(algorithm, 0, "Thrshld").SetValue(0x2B);
        ParamNamed(algorithm, 4, "Dly Time\nR").SetValue(0x35);
        ParamNamed(algorithm, 5, "Master Lvl").SetValue(0x40);
        ParamNamed(algorithm, 5, "Ctl 1 Src Type").SetValue(2);
        ParamNamed(algorithm, 5, "Ctl 3 On/Off").SetValue(1);
        VF1Param& selector = ParamNamed(algorithm, 0, "FX Sel");
        selector.SetValue(selector.GetValue() == selector.GetMax() ? selector.GetMin() : selector.GetMax());
    }
    EXPECT_EQ(unit().Patch(-1), algorithm.GetPatchData());
    EXPECT_EQ(unit().BadMessages(), 0);
    EXPECT_TRUE(messages.Messages().empty());
}

// The unit counts what it received: a wrong checksum or another device ID is a bad message.
TEST_F(VirtualUnitMidi, UnitCountsGoodAndBadMessages) {
    ASSERT_TRUE(midi().SendParameter(0x124, 1, 2));
    EXPECT_EQ(unit().GoodMessages(), 1);
    EXPECT_EQ(unit().BadMessages(), 0);
    const PatchData before = unit().Patch(-1);

    const Bytes wrongChecksum = Hex("F0 41 00 00 23 12 20 01 24 00 05 00 F7");
    unit().Receive(wrongChecksum.data(), wrongChecksum.size());
    midi().SetDeviceID(0x11);
    ASSERT_TRUE(midi().SendParameter(0x124, 5, 2));
    EXPECT_EQ(unit().GoodMessages(), 1);
    EXPECT_EQ(unit().BadMessages(), 2);
    EXPECT_EQ(unit().Patch(-1), before) << "bad messages change nothing";
}

// A message longer than any the unit takes is held no further than the longest one: twenty
// megabytes go by in pieces without the unit keeping them, and count as one bad message.
TEST_F(VirtualUnitMidi, AnEndlessMessageCostsTheUnitNothing) {
    std::vector<VirtualUnit::Received> log;
    unit().SetListener([&](const VirtualUnit::Received& r) { log.push_back(r); });
    const PatchData before = unit().Patch(-1);
    const Bytes start = Hex("F0 41 00 00 23 12 10 00 00");
    const Bytes piece(64 * 1024, 0x01);
    constexpr size_t kPieces = 320; // 20 MB
    // Heap and mapped blocks alike: a large vector lives in a mapping of its own.
    auto held = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t heldBefore = held();
    unit().Receive(start.data(), start.size());
    for (size_t i = 0; i < kPieces; ++i) unit().Receive(piece.data(), piece.size());
    EXPECT_LT(held(), heldBefore + 64 * 1024) << "bytes held for the message";
    const uint8_t end = kSysExEnd;
    unit().Receive(&end, 1);

    EXPECT_EQ(unit().BadMessages(), 1);
    EXPECT_EQ(unit().GoodMessages(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].tooLong);
    EXPECT_EQ(log[0].length, start.size() + kPieces * piece.size() + 1);
    EXPECT_EQ(unit().Patch(-1), before);
    // The next message is the unit's again.
    ASSERT_TRUE(midi().SendParameter(0x124, 1, 2));
    EXPECT_EQ(unit().GoodMessages(), 1);
}
