// The MIDI object on a recording driver: every message byte for byte, the receptions and their
// frames, the output devices and the waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "library/BankFile.h"
#include "midi/VF1MIDI.h"
#include "midi/drivers/VirtualUnit.h"
#include "model/RealTime.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/MidiFixture.h"

using namespace midi_test;

// Requests, global data, single parameters and the terminator, byte for byte; the device ID
// goes into byte 2 (its low byte only).
TEST_F(Midi, SmallMessagesByteExact) {
    driver.OnSend([this](const Bytes& m) {
        if (m.size() == 14 && m[8] == 0x1C) driver.Reply(GlobalReply(24));
    });
    const GlobalRecord globalSet{.outLevel = 0x32,
                                 .nsThreshold = 0x14,
                                 .reverbLevel = 0x32,
                                 .output = 0,
                                 .tempo = 0x78,
                                 .directMix = 0};
    struct Case {
        const char* name;
        int deviceId;
        std::function<bool()> send;
        const char* expected;
    };
    const Case cases[] = {
        {"global request", 0, [&] { return midi().GetGlobal().result == ReceiveResult::Received; },
         "F0 41 00 00 23 11 08 01 1C 00 00 18 43 F7"},
        {"edit buffer request", 0, [] { return midi().RequestPatch(PatchTarget::EditBuffer()); },
         "F0 41 00 00 23 11 10 00 00 00 03 1A 53 F7"},
        {"A2 request", 0, [] { return midi().RequestPatch(PatchTarget::Memory(1)); },
         "F0 41 00 00 23 11 00 04 00 00 03 1A 5F F7"},
        {"B101 request", 0, [] { return midi().RequestPatch(PatchTarget::Memory(201)); },
         "F0 41 00 00 23 11 07 10 00 00 03 1A 4C F7"},
        {"device 10H", 0x10, [] { return midi().RequestPatch(PatchTarget::EditBuffer()); },
         "F0 41 10 00 23 11 10 00 00 00 03 1A 53 F7"},
        {"device 110H keeps its low byte", 0x110,
         [] { return midi().RequestPatch(PatchTarget::EditBuffer()); },
         "F0 41 10 00 23 11 10 00 00 00 03 1A 53 F7"},
        {"global set", 0, [&] { return midi().SetGlobal(globalSet); },
         "F0 41 00 00 23 12 08 01 1C 00 00 03 02 00 00 01 04 00 00 03 02 00 00 00 00 00 00 07 08 00 00 00 00 "
         "3D F7"},
        {"8-bit parameter", 0, [] { return midi().SendParameter(0x0204, 0x19A, 2); },
         "F0 41 00 00 23 12 20 02 04 09 0A 47 F7"},
        {"16-bit parameter", 0x7F, [] { return midi().SendParameter(0x0030, 0x11234, 4); },
         "F0 41 7F 00 23 12 20 00 30 01 02 03 04 26 F7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        midi().SetDeviceID(c.deviceId);
        const size_t before = driver.Sent().size();
        EXPECT_TRUE(c.send());
        ASSERT_EQ(driver.Sent().size(), before + 1);
        EXPECT_EQ(driver.Sent().back(), Hex(c.expected));
    }
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(driver.Uses(Call::OpenOut), 1) << "the output stays open between sends";

    const ClosingMessageBytes terminator = EndOfBulkMessage(0x05);
    EXPECT_EQ(Bytes(terminator.begin(), terminator.end()), Hex("F0 41 05 00 23 12 70 00 00 00 00 10 F7"));
}

// A patch leaves as one long message of 423 bytes: the two halves of the patch data at the
// patch start and 164 further on, then the end message of the edit buffer or of memory.
TEST_F(Midi, SendPatchToEditBufferAndSlots) {
    struct Case {
        const char* name;
        PatchTarget target;
        const char* first;
        const char* second;
        const char* end;
    };
    const Case cases[] = {
        {"edit buffer", PatchTarget::EditBuffer(), "10 00 00", "10 01 24",
         "F0 41 05 00 23 12 60 00 00 00 00 20 F7"},
        {"A1", PatchTarget::Memory(0), "00 00 00", "00 01 24", "F0 41 05 00 23 12 70 00 00 00 00 10 F7"},
        {"A2", PatchTarget::Memory(1), "00 04 00", "00 05 24", "F0 41 05 00 23 12 70 00 00 00 00 10 F7"},
        {"A33", PatchTarget::Memory(32), "01 00 00", "01 01 24", "F0 41 05 00 23 12 70 00 00 00 00 10 F7"},
        {"B1", PatchTarget::Memory(101), "04 00 00", "04 01 24", "F0 41 05 00 23 12 70 00 00 00 00 10 F7"},
        {"B101", PatchTarget::Memory(201), "07 10 00", "07 11 24", "F0 41 05 00 23 12 70 00 00 00 00 10 F7"},
    };
    VF1Algorithm algorithm(AlgorithmAtRow(2));
    algorithm.SetName("Send me");
    midi().SetDeviceID(0x05);
    const PatchData patch = algorithm.GetPatchData();
    const Bytes data(patch.begin(), patch.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(midi().SendPatch(patch, c.target));
        const Bytes m = driver.Sent().back();
        ASSERT_EQ(m.size(), 423u);
        auto expectDT1 = [&](size_t at, const char* address, size_t from, size_t n) {
            EXPECT_EQ(Slice(m.data(), at, 9), Concat(Hex("F0 41 05 00 23 12"), Hex(address)));
            EXPECT_EQ(Slice(m.data(), at + 9, n), Slice(data.data(), from, n));
            const Bytes a = Hex(address);
            EXPECT_EQ(m[at + 9 + n], SysExChecksum(a[0] + a[1] + a[2], std::span(data.data() + from, n)));
            EXPECT_EQ(m[at + 10 + n], kSysExEnd);
        };
        expectDT1(0, c.first, 0, kHeaderHalfSize);
        expectDT1(175, c.second, kHeaderHalfSize, kStreamHalfSize);
        EXPECT_EQ(Slice(m.data(), 410, 13), Hex(c.end));
    }
    EXPECT_EQ(driver.Sent().size(), std::size(cases));
    EXPECT_TRUE(messages.Messages().empty());
}

// With real-time edits on, a parameter change goes out at 20 hi lo: the block's address plus the
// parameter's offset (180H..1FFH continuing at 200H), control assigns at their header offset + 36,
// and a module selector sends its whole block with the bytes it contributes to the patch data.
TEST_F(Midi, RealTimeEditsReachThePort) {
    VF1Algorithm algorithm(kDefaultAlgorithm); // Comp/Lim at 124H, ..., Delay at 16CH, Master
    RealTimeEditsOn on(algorithm);
    struct Case {
        const char* name;
        int block;
        const char* param;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"Comp/Lim Thrshld, offset 8", 0, "Thrshld", 0x2B, "F0 41 00 00 23 12 20 01 2C 02 0B 26 F7"},
        {"Delay Dly Time R, offset 20 from 16CH", 4, "Dly Time\nR", 0x35,
         "F0 41 00 00 23 12 20 02 00 03 05 56 F7"},
        {"Ctl 1 Src Type", 5, "Ctl 1 Src Type", 2, "F0 41 00 00 23 12 20 00 30 00 00 00 02 2E F7"},
        {"Ctl 3 On/Off at header offset 128", 5, "Ctl 3 On/Off", 1,
         "F0 41 00 00 23 12 20 01 00 00 00 00 01 5E F7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamNamed(algorithm, c.block, c.param).SetValue(c.value);
        ASSERT_FALSE(driver.Sent().empty());
        EXPECT_EQ(driver.Sent().back(), Hex(c.expected));
    }
    const size_t sentBefore = driver.Sent().size();

    VF1Param& selector = ParamNamed(algorithm, 0, "FX Sel");
    ASSERT_TRUE(selector.IsSetSelector());
    selector.SetValue(selector.GetValue() == selector.GetMax() ? selector.GetMin() : selector.GetMax());
    ASSERT_EQ(driver.Sent().size(), sentBefore + 1);
    const Bytes block = driver.Sent().back();
    const PatchData data = algorithm.GetPatchData();
    const int n = static_cast<int>(block.size()) - 11;
    ASSERT_GT(n, 0);
    EXPECT_EQ(Slice(block.data(), 0, 9), Hex("F0 41 00 00 23 12 20 01 24"));
    EXPECT_EQ(Slice(block.data(), 9, static_cast<size_t>(n)), Slice(data.data(), kHeaderHalfSize, n));
    EXPECT_EQ(block[block.size() - 2],
              SysExChecksum(0x45, std::span(block.data() + 9, static_cast<size_t>(n))));
    EXPECT_TRUE(messages.Messages().empty());
}

// A bank leaves in 11 long messages of 20 patches (the last one 2 patches and the end message),
// each chunk reported to the progress dialog; a cancel stops after the chunk in progress and is
// no failure.
TEST_F(Midi, SendBankInChunksWithProgress) {
    const Bytes& bank = MakeBankFile();
    EXPECT_TRUE(midi().SendBank(bank));
    const auto sent = driver.Sent();
    ASSERT_EQ(sent.size(), 11u);
    size_t at = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].size(), i < 10 ? 11700u : 1183u) << "chunk " << i;
        EXPECT_EQ(sent[i], Slice(bank.data(), at, sent[i].size())) << "chunk " << i;
        at += sent[i].size();
    }
    EXPECT_EQ(dialogs.progress, (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 202}));
    EXPECT_FALSE(dialogs.sendBankOpen);
    EXPECT_EQ(driver.Uses(Call::Unprepare), 11);
    EXPECT_TRUE(messages.Messages().empty());

    RecordingDriver second;
    midi().SetDriver(&second);
    dialogs.progress.clear();
    dialogs.cancelAfterChunks = 1;
    EXPECT_TRUE(midi().SendBank(bank));
    EXPECT_EQ(second.Sent().size(), 1u);
    EXPECT_EQ(dialogs.progress, std::vector<int>{20});
    EXPECT_FALSE(dialogs.sendBankOpen);
    EXPECT_TRUE(messages.Messages().empty());
    midi().SetDriver(&driver);
}

// What arrives while a patch is awaited: only the unit's answer counts, messages 2 and 3 of the
// patch asked for (410 bytes), or the single-patch file's four messages (598 bytes), from the
// unit (41, 00 23) with the configured device ID, as DT1, at the patch's addresses, once. Anything
// else is passed over and the wait goes on; the answer with a wrong checksum fails the reception.
TEST_F(Midi, ReceivePatchTakesOnlyTheAnswer) {
    const PatchData unit = FreshPatchData(AlgorithmAtRow(5), "From unit");
    const PatchData other = FreshPatchData(AlgorithmAtRow(8), "Another");
    // The answer with one header byte of its message 2 changed, its checksum kept right.
    auto changed = [&](int offset, uint8_t value) {
        Bytes reply = Reply410(unit);
        reply[static_cast<size_t>(offset)] = value;
        return reply;
    };
    Bytes longer = Reply410(unit); // message 3 one data byte long
    longer.insert(longer.end() - 2, 0x00);
    Bytes shorter = Reply598(unit); // the closing message one data byte short
    shorter.erase(shorter.end() - 3);
    Bytes damaged = Reply410(unit);
    damaged[100] ^= 0x01;
    Bytes tooLong = Hex("F0 41 00 00 23 12 10 00 00");
    tooLong.resize(20000, 0x01);
    tooLong.push_back(kSysExEnd);
    const Bytes answer = Reply410(unit);
    const Bytes fromSlot = PatchReplyMessages(other, PatchAddress(0), 0);
    const Bytes secondAlone(answer.begin(), answer.begin() + 255);
    struct Case {
        const char* name;
        Bytes reply;
        bool load;
        ReceiveResult result;
        int count;
        std::vector<std::string> messages;
    };
    using enum ReceiveResult;
    const std::string damagedText =
        "The patch arrived damaged: the checksum of message 2 is wrong.  Cancelling reception.";
    const Case cases[] = {
        {"410", answer, true, Received, 410, {}},
        {"598", Reply598(unit), true, Received, 598, {}},
        {"another manufacturer, then the answer", Concat(changed(1, 0x42), answer), true, Received, 410, {}},
        {"another model, then the answer", Concat(changed(4, 0x24), answer), true, Received, 410, {}},
        {"another device ID, then the answer", Concat(changed(2, 0x10), answer), true, Received, 410, {}},
        {"another command, then the answer",
         Concat(changed(5, kCommandRQ1), answer),
         true,
         Received,
         410,
         {}},
        {"another slot's patch, then the answer", Concat(fromSlot, answer), true, Received, 410, {}},
        {"a message too long for the unit, then the answer",
         Concat(tooLong, answer),
         true,
         Received,
         410,
         {}},
        {"answered twice: the first answer", Concat(answer, Reply410(other)), true, Received, 410, {}},
        {"only another device's answer", changed(2, 0x10), true, Failed, 0, {kWrongPatchSize}},
        {"message 3 missing", secondAlone, true, Failed, 255, {kWrongPatchSize}},
        {"message 3 a byte long", longer, true, Failed, 255, {kWrongPatchSize}},
        {"closing message a byte short", shorter, true, Failed, 585, {kWrongPatchSize}},
        {"a data byte changed", damaged, true, Failed, 410, {damagedText}},
        {"cancelled", answer, false, Cancelled, 410, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        AnswerPatchRequests(c.reply);
        dialogs.load = c.load;
        const PatchReception reception = midi().ReceivePatch(PatchTarget::EditBuffer());
        EXPECT_EQ(reception.result, c.result);
        EXPECT_EQ(dialogs.countAtEnd, c.count);
        EXPECT_EQ(messages.Messages(), c.messages);
        if (c.result == Received) {
            EXPECT_EQ(reception.data, unit);
            EXPECT_EQ(reception.bytes, c.count);
        } else {
            EXPECT_EQ(reception.data, PatchData{});
        }
        EXPECT_EQ(driver.Calls().back(), Call::CloseIn);
    }
    EXPECT_EQ(dialogs.opened, static_cast<int>(std::size(cases)));
}

// However the driver cuts the reply into pieces, the same bytes reach the patch data.
TEST_F(Midi, ReceivePatchInAnyPieces) {
    const PatchData unit = FreshPatchData(AlgorithmAtRow(9), "Pieces");
    const std::vector<std::vector<size_t>> cuts = {{}, {1}, {2}, {7, 13, 300}, {255}, {254, 3}, {597}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(testing::PrintToString(cut));
        AnswerPatchRequests(Reply598(unit, PatchAddress(4)), cut);
        const PatchReception reception = midi().ReceivePatch(PatchTarget::Memory(4));
        ASSERT_EQ(reception.result, ReceiveResult::Received);
        EXPECT_EQ(reception.bytes, 598);
        EXPECT_EQ(reception.data, unit);
    }
    EXPECT_TRUE(messages.Messages().empty());
}

// GetGlobal takes the unit's one record: a message of another length, device or address is passed
// over and the wait goes on until its limit (no record, without a word); the record with a wrong
// checksum is refused with a message, and one that comes after the wait is not taken.
TEST_F(Midi, GetGlobalTakesOnlyTheRecord) {
    Bytes damaged = GlobalReply(24);
    damaged[12] ^= 0x01;
    Bytes foreign = GlobalReply(24);
    foreign[2] = 0x10;
    struct Case {
        const char* name;
        Bytes reply;
        int delayMs;
        ReceiveResult result;
        std::vector<std::string> messages;
    };
    using enum ReceiveResult;
    const Case cases[] = {
        {"the record", GlobalReply(24), 0, Received, {}},
        {"34 bytes", GlobalReply(23), 0, Cancelled, {}},
        {"36 bytes", GlobalReply(25), 0, Cancelled, {}},
        {"another device's, then the record", Concat(foreign, GlobalReply(24)), 0, Received, {}},
        {"another device's alone", foreign, 0, Cancelled, {}},
        {"a data byte changed",
         damaged,
         0,
         Failed,
         {"The global settings arrived damaged: their checksum is wrong."}},
        {"after the wait", GlobalReply(24), 400, Cancelled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        const Bytes reply = c.reply;
        const int delay = c.delayMs;
        driver.OnSend([this, reply, delay](const Bytes&) { driver.Reply(reply, {1}, delay); });
        const GlobalReception global = midi().GetGlobal();
        EXPECT_EQ(global.result, c.result);
        if (global.result == Received) {
            const GlobalBytes bytes = global.record.Bytes();
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Slice(GlobalReply(24).data(), 9, 24));
        }
        EXPECT_EQ(messages.Messages(), c.messages);
        driver.WaitForReplies();
    }
}

// A bank dump is accepted with or without its end message and refused when short or cancelled.
// A capacity smaller than the dump keeps exactly that much; buffers arriving once it is full are
// neither stored, counted nor requeued.
TEST_F(Midi, ReceiveBank) {
    const Bytes& bank = MakeBankFile();
    struct Case {
        const char* name;
        size_t length;
        bool load;
        int capacity;
        ReceiveResult result;
    };
    using enum ReceiveResult;
    const Case cases[] = {
        {"with end message", kBankFileSize, true, kBankReceiveCapacity, Received},
        {"images only", kBankImagesSize, true, kBankReceiveCapacity, Received},
        {"201 images and no end", kBankImagesSize - kPatchImageSize, true, kBankReceiveCapacity, Failed},
        {"cancelled", kBankFileSize, false, kBankReceiveCapacity, Cancelled},
        {"small capacity", kBankFileSize, true, 1000, Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dump(bank.begin(), bank.begin() + static_cast<long>(c.length));
        dialogs.load = c.load;
        dialogs.waitForBytes = static_cast<int>(std::min<size_t>(c.length, static_cast<size_t>(c.capacity)));
        dialogs.onOpen = [&] { driver.Reply(dump, {4096}); };
        dialogs.whileOpen = [&] { driver.WaitForReplies(); };
        const int addBefore = driver.Uses(Call::AddBuffer);
        const BankReception reception = midi().ReceiveBank(c.capacity);
        EXPECT_EQ(reception.result, c.result);
        EXPECT_EQ(dialogs.expectedBytes, kBankImagesSize);
        if (c.result == Received) {
            EXPECT_EQ(reception.bytes, dump);
            EXPECT_EQ(reception.arrived, static_cast<int>(c.length));
        } else {
            EXPECT_TRUE(reception.bytes.empty());
        }
        if (c.capacity == 1000) {
            // Messages of 175, 255, 155, 175, 255 bytes: the fifth buffer crosses 1000 and is the
            // last one counted and requeued.
            EXPECT_EQ(midi().ReceivedCount(), 1015);
            EXPECT_EQ(driver.Uses(Call::AddBuffer) - addBefore, 16 + 5);
        }
    }
    EXPECT_TRUE(messages.Messages().empty());
}

// A dump that loses a message on the way (a status byte in slot A57 ends its message 2 early, as
// it does on the wire) is shorter than a bank, but over once its end message has come: it is taken
// apart slot by slot, A57 is named, and the 201 other patches are kept.
TEST_F(Midi, AReceivedBankLosesOnlyTheSlotsThatArriveDamaged) {
    Bytes dump = MakeBankFile();
    dump[static_cast<size_t>(kPatchImageSize * 56 + 300)] = 0x90;
    dump[static_cast<size_t>(kPatchImageSize * 150 + 500)] ^= 0x01; // B50's message 3 changed
    dialogs.onOpen = [&] { driver.Reply(dump, {4096}); };
    dialogs.whileOpen = [&] { driver.WaitForReplies(); };
    const BankReception reception = midi().ReceiveBank();
    ASSERT_EQ(reception.result, ReceiveResult::Received);
    // Message 2 of A57 up to the status byte, and the status byte, went by unkept.
    EXPECT_EQ(reception.bytes.size(), static_cast<size_t>(kBankFileSize - kImageMessage2.Size()));
    EXPECT_TRUE(messages.Messages().empty());

    const std::unique_ptr<VF1Bank> bank =
        TakeBank(reception.bytes.data(), reception.bytes.size(), {BankReading::Source::Dump});
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(messages.Messages(),
              std::vector<std::string>{"Some patches of the bank arrived damaged, and their "
                                       "slots had to be left empty: A57, B50.  Every "
                                       "other patch arrived whole."});
    for (int slot = 0; slot < kPatchCount; ++slot)
        EXPECT_EQ(bank->GetAt(slot)->IsValid(), slot != 56 && slot != 150) << SlotName(slot);
}

// Each reception sets up its buffers and tears down in its own order.
TEST_F(Midi, ReceptionFrames) {
    auto repeat = [](int n, Call call) { return std::vector<Call>(static_cast<size_t>(n), call); };
    auto frame = [&](int buffers, std::vector<Call> teardown) {
        std::vector<Call> calls{Call::OpenIn};
        for (int i = 0; i < buffers; ++i) calls.insert(calls.end(), {Call::PrepareIn, Call::AddBuffer});
        calls.push_back(Call::StartIn);
        calls.insert(calls.end(), teardown.begin(), teardown.end());
        calls.push_back(Call::CloseIn);
        return calls;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"GetGlobal", [&] { midi().GetGlobal(); },
         frame(1, {Call::ResetIn, Call::UnprepareIn, Call::StopIn})},
        {"ReceivePatch", [&] { midi().ReceivePatch(PatchTarget::EditBuffer()); },
         frame(4, Concat(std::vector<Call>{Call::ResetIn, Call::StopIn}, repeat(4, Call::UnprepareIn)))},
        {"ReceiveBank", [&] { midi().ReceiveBank(); },
         frame(16, Concat(std::vector<Call>{Call::ResetIn, Call::StopIn}, repeat(16, Call::UnprepareIn)))},
    };
    dialogs.load = false;
    dialogs.timeoutMs = 0;
    // Only the input calls: GetGlobal and ReceivePatch also send their request.
    auto inputCalls = [this] {
        std::vector<Call> calls;
        for (Call c : driver.Calls())
            if (c >= Call::OpenIn) calls.push_back(c);
        return calls;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = inputCalls().size();
        c.run();
        const auto calls = inputCalls();
        EXPECT_EQ(std::vector<Call>(calls.begin() + static_cast<long>(before), calls.end()), c.calls);
    }
}

// Selecting the same output keeps it open; another one closes it first. Devices that can't be
// opened are reported with the open call's result code and nothing is sent.
TEST_F(Midi, OutputDevices) {
    EXPECT_EQ(midi().GetNumOutDevs(), 2);
    EXPECT_EQ(midi().GetOutDevNames(), (std::vector<std::string>{"Test Out", "Invalid Device"}));
    EXPECT_EQ(midi().GetInDevNames(), (std::vector<std::string>{"Test In", "Invalid Device"}));

    EXPECT_TRUE(midi().SendParameter(0x124, 1, 2));
    midi().SetOutDevice(0);
    EXPECT_TRUE(midi().IsOutputOpen());
    EXPECT_EQ(driver.Uses(Call::CloseOut), 0);
    midi().SetOutDevice(1);
    EXPECT_FALSE(midi().IsOutputOpen());
    EXPECT_EQ(driver.Uses(Call::CloseOut), 1);

    for (const unsigned device : {1u, 9u}) {
        SCOPED_TRACE(device);
        messages.Clear();
        midi().SetOutDevice(device);
        EXPECT_FALSE(midi().SendParameter(0x124, 1, 2));
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{OpenFailed(kMidiErrBadDevice)});
    }
    messages.Clear();
    midi().SetDriver(nullptr);
    EXPECT_FALSE(midi().SendParameter(0x124, 1, 2));
    EXPECT_EQ(messages.Messages(), std::vector<std::string>{OpenFailed(kMidiErrBadDevice)});
    EXPECT_EQ(driver.Sent().size(), 1u);
}

// The LFO shares the output: a running one is stopped, and the output opens only once its
// stream has let go.
TEST_F(Midi, OpenOutputStopsTheLfoFirst) {
    struct Lfo : LfoControl {
        explicit Lfo(RecordingDriver& d) : driver(d) {}
        bool IsRunning() override { return running; }
        void Stop() override { running = false; }
        bool StreamBusy() override {
            openedTooEarly = openedTooEarly || driver.Uses(Call::OpenOut) > 0;
            return --busyPolls > 0;
        }
        RecordingDriver& driver;
        bool running = true;
        int busyPolls = 3;
        bool openedTooEarly = false;
    } lfo(driver);
    midi().SetLFODialog(&lfo);
    EXPECT_TRUE(midi().SendParameter(0x124, 1, 2));
    EXPECT_FALSE(lfo.running);
    EXPECT_EQ(lfo.busyPolls, 0);
    EXPECT_FALSE(lfo.openedTooEarly);
    EXPECT_EQ(driver.Uses(Call::OpenOut), 1);
    midi().SetLFODialog(nullptr);
}

// The wait for the done notice, with the program's timings: a patch waits at least the settle time
// after a prompt notice, a short message leaves its pause to the next send; the limit when none
// comes (then the warning, and the message is still taken back).
TEST_F(Midi, DoneNoticeWaits) {
    midi().SetTimings(MidiTimings{});
    using Done = RecordingDriver::Done;
    struct Case {
        const char* name;
        Done done;
        int delayMs;
        bool longWait;
        int atLeastMs;
        int belowMs;
        bool warned;
    };
    const Case cases[] = {
        {"prompt, short", Done::Immediate, 0, false, 0, 1000, false},
        {"prompt, long", Done::Immediate, 0, true, 50, 1500, false},
        {"late, short", Done::Delayed, 40, false, 40, 1000, false},
        {"never, short", Done::Never, 0, false, 100, 1000, true},
        {"never, long", Done::Never, 0, true, 500, 2500, true},
        {"notice without done bit", Done::NoticeOnly, 0, false, 0, 1000, true},
    };
    EXPECT_TRUE(midi().OpenOutput());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        driver.SetDone(c.done, c.delayMs);
        const int unprepared = driver.Uses(Call::Unprepare);
        bool ok = false;
        const int ms = ElapsedMs([&] {
            ok = c.longWait ? midi().SendPatch({}, PatchTarget::EditBuffer())
                            : midi().SendParameter(0x124, 1, 2);
        });
        EXPECT_TRUE(ok);
        EXPECT_GE(ms, c.atLeastMs);
        EXPECT_LT(ms, c.belowMs);
        EXPECT_EQ(messages.Messages(),
                  c.warned ? std::vector<std::string>{kIncomprehensible} : std::vector<std::string>{});
        EXPECT_EQ(driver.Uses(Call::Unprepare), unprepared + 1);
    }
    // Short messages back to back: each but the first waits out the pause behind the one before.
    driver.SetDone(Done::Immediate, 0);
    const int ms = ElapsedMs([&] {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(midi().SendParameter(0x124, i, 2));
    });
    EXPECT_GE(ms, 40);
}

// The settle time runs from the moment the awaited thing is seen, however long it took to come;
// without it, the wait ends at its limit on the steady clock.
TEST(MidiWaits, SettleRunsAfterTheEvent) {
    using Clock = std::chrono::steady_clock;
    const MidiWait wait{10, 20, 1000};
    for (const int at : {0, 45, 120, 300}) {
        SCOPED_TRACE(at);
        const auto start = Clock::now();
        const auto event = start + std::chrono::milliseconds(at);
        Clock::time_point seen{};
        EXPECT_TRUE(WaitFor(wait, [&] {
            const bool happened = Clock::now() >= event;
            if (happened && seen == Clock::time_point{}) seen = Clock::now();
            return happened;
        }));
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - seen).count();
        EXPECT_GE(after, wait.settleMs);
        EXPECT_LT(after, wait.settleMs + 200);
    }
    const auto start = Clock::now();
    EXPECT_FALSE(WaitFor(MidiWait{10, 20, 150}, [] { return false; }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 1000);
}
