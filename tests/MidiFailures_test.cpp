// The MIDI object when the driver fails: one message for a failed call, a buffer that does not
// come back, a device that goes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "midi/VF1MIDI.h"
#include "midi/drivers/VirtualUnit.h"
#include "model/RealTime.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/MidiFixture.h"

using namespace midi_test;

// A driver call that fails ends the transaction with one message naming the call and its result
// code; a reception that fails gives nothing and still closes its input.
TEST_F(Midi, FailedCallsAreReportedOnce) {
    enum class Op { Parameter, Global, Patch, BankIn, BankOut };
    struct Case {
        const char* name;
        Call call;
        int rc;
        int fromUse;
        Op transaction;
        std::string message;
    };
    const Case cases[] = {
        {"output can't open", Call::OpenOut, 4, 1, Op::Parameter, OpenFailed(4)},
        {"prepare", Call::Prepare, 7, 1, Op::Parameter,
         CallFailed("midiOutPrepareHeader(), rc = 7", "send MIDI patch/parameter", "Out")},
        {"long message", Call::Send, 11, 1, Op::Parameter,
         CallFailed("midiOutLongMsg(), rc = 11", "send MIDI patch/parameter", "Out")},
        {"unprepare", Call::Unprepare, 5, 1, Op::Parameter,
         "Error finishing MIDI send, in call midiOutUnprepareHeader().  You may be unable to perform any "
         "more MIDI transfers until you restart the program or your MIDI device."},
        {"bank prepare", Call::Prepare, 7, 3, Op::BankOut,
         CallFailed("midiOutPrepareHeader(), rc = 7", "send bank", "Out")},
        {"bank long message", Call::Send, 6, 2, Op::BankOut,
         CallFailed("midiOutLongMsg(), rc = 6", "send bank", "Out")},
        {"global, input can't open", Call::OpenIn, 2, 1, Op::Global,
         CallFailed("midiInOpen(), rc = 2", "receive Global info", "In")},
        {"global, output can't open", Call::OpenOut, 2, 1, Op::Global, OpenFailed(2)},
        {"patch, input can't open", Call::OpenIn, 2, 1, Op::Patch,
         CallFailed("midiInOpen(), rc = 2", "receive patch", "In")},
        {"patch, prepare", Call::PrepareIn, 7, 2, Op::Patch,
         CallFailed("midiInPrepareHeader(), rc = 7", "receive patch", "In")},
        {"patch, add buffer", Call::AddBuffer, 7, 1, Op::Patch,
         CallFailed("midiInAddBuffer(), rc = 7", "receive patch", "In")},
        {"bank, start", Call::StartIn, 1, 1, Op::BankIn,
         CallFailed("midiInStart(), rc = 1", "receive bank", "In")},
        {"patch, reset", Call::ResetIn, 5, 1, Op::Patch, ReceptionFinishFailed("midiInReset()")},
        {"patch, stop", Call::StopIn, 5, 1, Op::Patch, ReceptionFinishFailed("midiInStop()")},
        {"patch, unprepare", Call::UnprepareIn, 5, 1, Op::Patch,
         ReceptionFinishFailed("midiInUnPrepareHeader()")},
        {"bank, unprepare", Call::UnprepareIn, 5, 1, Op::BankIn,
         ReceptionFinishFailed("midiInUnprepareHeader()")},
        {"global, unprepare", Call::UnprepareIn, 5, 1, Op::Global,
         ReceptionFinishFailed("midiInUnprepareHeader()")},
        {"global, close", Call::CloseIn, 5, 1, Op::Global, ReceptionFinishFailed("midiInClose()")},
    };
    const PatchData unit = FreshPatchData(AlgorithmAtRow(7), "Unit");
    const Bytes& bank = MakeBankFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver failing;
        midi().SetDriver(&failing);
        messages.Clear();
        failing.Fail(c.call, c.rc, c.fromUse);
        // The unit answers everything in full, so that only the failing call can spoil the transfer.
        failing.OnSend([&](const Bytes& m) {
            if (m.size() == 14) failing.Reply(m[8] == 0x1C ? GlobalReply(24) : Reply410(unit));
        });
        dialogs.whileOpen = [&] { failing.WaitForReplies(); };
        bool ok = true;
        switch (c.transaction) {
        case Op::Parameter:
            ok = midi().SendParameter(0x124, 1, 2);
            break;
        case Op::Global:
            ok = midi().GetGlobal().result == ReceiveResult::Received;
            break;
        case Op::Patch: {
            const PatchReception reception = midi().ReceivePatch(PatchTarget::EditBuffer());
            EXPECT_EQ(reception.data, PatchData{});
            ok = reception.result != ReceiveResult::Failed;
            break;
        }
        case Op::BankIn: {
            dialogs.onOpen = [&] { failing.Reply(bank); };
            const BankReception reception = midi().ReceiveBank();
            EXPECT_TRUE(reception.bytes.empty());
            ok = reception.result != ReceiveResult::Failed;
            dialogs.onOpen = nullptr;
            break;
        }
        case Op::BankOut:
            ok = midi().SendBank(bank);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{c.message});
        if (c.call > Call::OpenIn) {
            EXPECT_EQ(failing.Calls().back(), Call::CloseIn);
        }
        failing.WaitForReplies();
        midi().SetDriver(&driver);
    }
}

// A buffer the driver won't take back is reported once the reception has ended; the reception
// goes on with the buffers it still has.
TEST_F(Midi, RequeueFailureIsReportedAtTheEnd) {
    const PatchData unit = FreshPatchData(AlgorithmAtRow(11), "Requeue");
    driver.Fail(Call::AddBuffer, 7, 5);
    AnswerPatchRequests(Reply410(unit));
    const PatchReception reception = midi().ReceivePatch(PatchTarget::EditBuffer());
    EXPECT_EQ(reception.result, ReceiveResult::Received);
    EXPECT_EQ(reception.data, unit);
    EXPECT_EQ(
        messages.Messages(),
        std::vector<std::string>{
            "Error while reallocating MIDI input buffer to the pool.  midiInAddBuffer() rc = 7.  The MIDI "
            "receive operation may fail.You may be unable to perform any more MIDI transfers until you "
            "restart the program or your MIDI device."});
}

// A device that goes away ends a bank send at the next chunk and a reception at its teardown,
// within the transactions' own limits, with one message and nothing received.
TEST_F(Midi, DeviceGoesAway) {
    const Bytes& bank = MakeBankFile();
    {
        RecordingDriver leaving;
        midi().SetDriver(&leaving);
        int chunks = 0;
        leaving.OnSend([&](const Bytes&) {
            if (++chunks == 3) leaving.Unplug();
        });
        bool ok = true;
        const int ms = ElapsedMs([&] { ok = midi().SendBank(bank); });
        EXPECT_FALSE(ok);
        EXPECT_LT(ms, 3000);
        EXPECT_EQ(dialogs.progress, (std::vector<int>{20, 40, 60}));
        EXPECT_FALSE(dialogs.sendBankOpen);
        EXPECT_EQ(messages.Messages(),
                  std::vector<std::string>{CallFailed("midiOutPrepareHeader(), rc = 6", "send bank", "Out")});
        midi().SetDriver(&driver);
    }

    struct Case {
        const char* name;
        bool bank;
        bool load;
    };
    const Case cases[] = {
        {"patch, Load", false, true}, {"patch, Cancel", false, false}, {"bank, Load", true, true}};
    const PatchData unit = FreshPatchData(AlgorithmAtRow(13), "Gone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver leaving;
        midi().SetDriver(&leaving);
        messages.Clear();
        // Part of the answer arrives, then the cable is pulled.
        const Bytes part = c.bank ? Slice(bank.data(), 0, 5850) : Slice(Reply410(unit).data(), 0, 255);
        if (c.bank) dialogs.onOpen = [&] { leaving.Reply(part, {1000}); };
        else leaving.OnSend([&](const Bytes&) { leaving.Reply(part, {100}); });
        dialogs.waitForBytes = static_cast<int>(part.size());
        // The cable is pulled once the part has arrived whole, its last buffer queued again.
        dialogs.whileOpen = [&] {
            leaving.WaitForReplies();
            leaving.Unplug();
        };
        dialogs.load = c.load;
        ReceiveResult result = ReceiveResult::Received;
        const int ms = ElapsedMs([&] {
            result =
                c.bank ? midi().ReceiveBank().result : midi().ReceivePatch(PatchTarget::EditBuffer()).result;
        });
        EXPECT_EQ(result, ReceiveResult::Failed);
        EXPECT_LT(ms, 3000);
        EXPECT_EQ(dialogs.countAtEnd, static_cast<int>(part.size()));
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{ReceptionFinishFailed("midiInReset()")});
        leaving.WaitForReplies();
        dialogs.onOpen = nullptr;
        midi().SetDriver(&driver);
    }
}

// A port that goes away under a send (JACK's partner or server, an ALSA destination), a write the
// system refuses, and periods an xrun may have dropped: the send fails with the driver's reason,
// naming how far a bank got; a bank sends the patches of dropped periods again, and a single patch,
// a parameter or a block goes once more whole, all saying so on stderr only; one dropped twice
// fails, as it may be incomplete.
TEST_F(Midi, PortTroubleUnderASend) {
    const Bytes& bank = MakeBankFile();
    const PatchData patch = FreshPatchData(AlgorithmAtRow(3), "Trouble");
    const std::string gone = "the JACK port \"unit:MIDI IN\" went away or was disconnected";
    const std::string refused = "the ALSA sequencer refused a write";
    const std::string incomplete = "A period of the MIDI transport was dropped while the %s went out (an xrun of "
                                   "the JACK server): the transfer may be incomplete.  Send it again.";
    enum What { Patch, Parameter, Block, Bank };
    struct Case {
        const char* name;
        std::function<void()> script;
        What what;
        bool ok;
        std::vector<std::string> messages;
        int sends; // long messages handed to the driver
    };
    const Case cases[] = {
        {"patch, port gone", [&] { driver.PortGoneAt(1, kMidiErrNoDevice, gone); }, Patch, false,
         {CallFailed("midiOutLongMsg(), rc = 68 (" + gone + ")", "send MIDI patch/parameter", "Out")}, 1},
        {"patch, write refused", [&] { driver.PortGoneAt(1, kMidiErrError, refused); }, Patch, false,
         {CallFailed("midiOutLongMsg(), rc = 1 (" + refused + ")", "send MIDI patch/parameter", "Out")}, 1},
        {"patch, a period dropped", [&] { driver.LoseAt(1, 175, 300); }, Patch, true, {}, 2},
        {"patch, a period dropped twice",
         [&] {
             driver.LoseAt(1, 175, 300);
             driver.LoseAt(2, 0, 10);
         },
         Patch, false, {Format(incomplete.c_str(), "patch")}, 2},
        {"parameter, a period dropped", [&] { driver.LoseAt(1, 0, 14); }, Parameter, true, {}, 2},
        {"parameter, a period dropped twice",
         [&] {
             driver.LoseAt(1, 0, 14);
             driver.LoseAt(2, 0, 14);
         },
         Parameter, false, {Format(incomplete.c_str(), "parameter")}, 2},
        {"block, a period dropped", [&] { driver.LoseAt(1, 5, 9); }, Block, true, {}, 2},
        {"bank, port gone under the fourth chunk", [&] { driver.PortGoneAt(4, kMidiErrNoDevice, gone); }, Bank, false,
         {CallFailed("midiOutLongMsg(), rc = 68 (" + gone + ") after 60 of 202 patches", "send bank", "Out")}, 4},
        {"bank, server gone", [&] { driver.PortGoneAt(2, kMidiErrNoDriver, "the JACK server has gone away"); }, Bank,
         false,
         {CallFailed("midiOutLongMsg(), rc = 6 (the JACK server has gone away) after 20 of 202 patches", "send bank",
                     "Out")},
         2},
        // Bytes 600..1799 of the second chunk: patches 21 to 23 (A22..A24), sent again with the end.
        {"bank, a period dropped", [&] { driver.LoseAt(2, 600, 1800); }, Bank, true, {}, 12},
        // The end of the bulk alone.
        {"bank, its end dropped", [&] { driver.LoseAt(11, 1183 - 13, 1183); }, Bank, true, {}, 12},
        // Two periods apart in the second chunk: patches 21 and 30 (A22, A31) alone go again.
        {"bank, two periods dropped",
         [&] {
             driver.LoseAt(2, 600, 700);
             driver.LoseAt(2, 10 * kPatchImageSize + 10, 10 * kPatchImageSize + 20);
         },
         Bank, true, {}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        const size_t before = driver.Sent().size();
        c.script();
        const bool ok = c.what == Bank        ? midi().SendBank(bank)
                        : c.what == Parameter ? midi().SendParameter(0x0123, 45, 2)
                        : c.what == Block     ? midi().SendBlockStream(0x0140, Bytes(12, 0x05))
                                              : midi().SendPatch(patch, PatchTarget::EditBuffer());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(messages.Messages(), c.messages);
        const auto sent = driver.Sent();
        EXPECT_EQ(sent.size() - before, static_cast<size_t>(c.sends));
        if (c.ok && c.what != Bank && c.sends == 2) {
            EXPECT_EQ(sent.back(), sent[sent.size() - 2]);
        }
        if (c.ok && c.what == Bank) {
            // What went again: the dropped patches' images as they stand in the bank, and the end.
            const std::string name = c.name;
            Bytes again;
            if (name == "bank, a period dropped") again = Slice(bank.data(), 21 * kPatchImageSize, 3 * kPatchImageSize);
            for (int p : {21, 30})
                if (name == "bank, two periods dropped") {
                    const Bytes image = Slice(bank.data(), p * kPatchImageSize, kPatchImageSize);
                    again.insert(again.end(), image.begin(), image.end());
                }
            const Bytes end = Slice(bank.data(), kBankImagesSize, kBankFileSize - kBankImagesSize);
            again.insert(again.end(), end.begin(), end.end());
            EXPECT_EQ(sent.back(), again);
        }
        midi().CloseOutput();
        driver.PortGoneAt(1 << 20, 0, "");
    }
}

// A bank whose chunks are handed over but never go out (a server held up by a unit killed
// outright): the send fails, naming how far it got, instead of ending as if the unit had it.
TEST_F(Midi, BankThatNeverLeavesFails) {
    MidiTimings timings = QuickTimings();
    timings.bankChunk = {1, 0, 5};
    timings.bankChunkOut = {1, 0, 20};
    midi().SetTimings(timings);
    driver.SetDone(RecordingDriver::Done::Never, 0);
    EXPECT_FALSE(midi().SendBank(MakeBankFile()));
    EXPECT_EQ(messages.Messages(),
              std::vector<std::string>{CallFailed("midiOutLongMsg(), rc = 65 after 0 of 202 patches", "send bank", "Out")});
}
