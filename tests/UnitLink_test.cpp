// The link to the unit: transactions run one at a time on its worker, in order; a newer value of a
// parameter replaces a queued one but never passes a patch; outcomes and progress come back as
// values, and nothing of what a transaction says reaches the message function of the caller.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "midi/RealTimeLink.h"
#include "midi/UnitLink.h"
#include "tests/MidiFixture.h"

namespace midi_test {
namespace {

using namespace std::chrono_literals;

class Link : public Midi {
  protected:
    void SetUp() override {
        Midi::SetUp();
        link = std::make_unique<UnitLink>(midi());
    }
    void TearDown() override {
        link.reset();
        Midi::TearDown();
    }
    // The value byte(s) of a parameter message, as the unit reads them.
    static int ParameterValue(const Bytes& m) {
        return m.size() == 13 ? m[9] * 16 + m[10] : m[9] * 4096 + m[10] * 256 + m[11] * 16 + m[12];
    }
    static int ParameterAddress(const Bytes& m) { return m[7] * 256 + m[8]; }

    std::unique_ptr<UnitLink> link;
};

// With the wire busy (each send's done notice 40 ms late), values queue up: a later value of the
// same parameter takes the place of the queued one, other parameters keep their order, and a
// value edited after a patch stays behind the patch.
TEST_F(Link, CoalescesValuesWithoutPassingAPatch) {
    driver.SetDone(RecordingDriver::Done::Delayed, 40);
    const PatchData patch = GeneratedPatchData(7);
    struct Step {
        bool patch;
        int address, value;
    };
    const std::vector<Step> steps = {
        {false, 0x0100, 1}, // on the wire at once
        {false, 0x0100, 2}, {false, 0x0100, 3}, {false, 0x0102, 9}, {false, 0x0100, 4}, // -> a=4, b=9
        {true, 0, 0},                                                                    // the patch
        {false, 0x0100, 5}, {false, 0x0100, 6},                                         // -> a=6
    };
    std::vector<std::shared_ptr<LinkTicket>> tickets;
    for (const Step& s : steps) {
        tickets.push_back(s.patch ? link->Submit(SendPatchTo{patch, PatchTarget::EditBuffer()})
                                  : link->Submit(SendParameterValue{s.address, s.value, 2}));
        if (tickets.size() == 1) {
            // The first is on the wire before the rest come.
            while (driver.Sent().empty()) std::this_thread::sleep_for(1ms);
        }
    }
    for (auto& t : tickets) EXPECT_EQ(t->Wait().result, LinkResult::Done);

    const auto sent = driver.Sent();
    ASSERT_EQ(sent.size(), 5u);
    const std::vector<std::pair<int, int>> values = {{0x0100, 1}, {0x0100, 4}, {0x0102, 9}};
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ParameterAddress(sent[i]), values[i].first) << "send " << i;
        EXPECT_EQ(ParameterValue(sent[i]), values[i].second) << "send " << i;
    }
    EXPECT_EQ(sent[3], PatchSendMessages(patch, PatchTarget::EditBuffer(), 0));
    EXPECT_EQ(ParameterValue(sent[4]), 6);
    // The replaced values share the ticket of the value that replaced them.
    EXPECT_EQ(tickets[1], tickets[2]);
    EXPECT_EQ(tickets[1], tickets[4]);
    EXPECT_EQ(tickets[6], tickets[7]);
    EXPECT_TRUE(messages.Messages().empty());
}

// A caller hands in an edit and goes on: the send's wait is the worker's, not the caller's.
TEST_F(Link, SubmitDoesNotWaitForTheWire) {
    driver.SetDone(RecordingDriver::Done::Delayed, 60);
    std::vector<std::shared_ptr<LinkTicket>> tickets;
    const int ms = ElapsedMs([&] {
        for (int v = 0; v < 50; ++v) tickets.push_back(link->Submit(SendParameterValue{0x0100 + 2 * (v % 5), v, 2}));
    });
    EXPECT_LT(ms, 20);
    EXPECT_TRUE(link->WaitIdle(std::chrono::steady_clock::now() + 5s));
    // The first may have gone out at once; the rest came while the wire was busy, one send per
    // parameter, each with its last value.
    const auto sent = driver.Sent();
    EXPECT_GE(sent.size(), 5u);
    EXPECT_LE(sent.size(), 6u);
    for (size_t i = sent.size() - 5; i < sent.size(); ++i) {
        const int v = ParameterValue(sent[i]);
        EXPECT_EQ(ParameterAddress(sent[i]), 0x0100 + 2 * (v % 5));
        EXPECT_GE(v, 45) << "send " << i;
    }
}

// A failure comes back as the outcome, in the program's words, and is not shown on the way.
TEST_F(Link, FailureIsTheOutcome) {
    driver.Fail(Call::Send, kMidiErrNoDriver);
    std::atomic<int> called{0};
    LinkOutcome told;
    auto ticket = link->Submit(SendParameterValue{0x0100, 3, 2}, [&](const LinkOutcome& o) {
        told = o;
        ++called;
    });
    const LinkOutcome outcome = ticket->Wait();
    EXPECT_EQ(outcome.result, LinkResult::Failed);
    EXPECT_EQ(outcome.Reason(), CallFailed("midiOutLongMsg(), rc = 6", "send MIDI patch/parameter", "Out"));
    EXPECT_EQ(called.load(), 1);
    EXPECT_EQ(told.Reason(), outcome.Reason());
    EXPECT_TRUE(messages.Messages().empty());
}

// An edit-buffer patch handed over as an edit: its delivered function runs through post once the
// patch is on the wire, and a patch that could not go is a failure, told once, never delivered.
TEST_F(Link, AnEditBufferPatchIsDeliveredThroughPostOrFailed) {
    std::atomic<int> posted{0}, delivered{0}, failed{0};
    RealTimeLink edits(
        *link, [&](const LinkOutcome&) { ++failed; },
        [&](std::function<void()> run) {
            ++posted;
            run();
        });
    const PatchData patch = GeneratedPatchData(3);
    EXPECT_TRUE(edits.SendEditBuffer(patch, [&] { ++delivered; }));
    ASSERT_TRUE(link->WaitIdle(std::chrono::steady_clock::now() + 5s));
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(driver.Sent().size(), 1u) << "the patch";

    driver.Fail(Call::Send, kMidiErrNoDriver);
    EXPECT_TRUE(edits.SendEditBuffer(patch, [&] { ++delivered; }));
    ASSERT_TRUE(link->WaitIdle(std::chrono::steady_clock::now() + 5s));
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_TRUE(messages.Messages().empty());
}

// Receptions: with an end rule the link takes the answer once it is whole and quiet; without
// one it waits for Load (or Cancel) on the ticket, showing the count meanwhile.
TEST_F(Link, ReceivesAPatchByRuleOrByLoad) {
    const PatchData patch = GeneratedPatchData(11);
    AnswerPatchRequests(Reply410(patch), {100});

    LinkOutcome byRule = link->Run(ReceivePatchFrom{PatchTarget::EditBuffer(), ReceiveEnd{2, 30}});
    ASSERT_EQ(byRule.result, LinkResult::Done) << byRule.Reason();
    EXPECT_EQ(byRule.patch, patch);
    EXPECT_EQ(byRule.reached, kPatchReplySize);

    auto ticket = link->Submit(ReceivePatchFrom{PatchTarget::EditBuffer(), std::nullopt});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ticket->Bytes() < kPatchReplySize && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(ticket->Finished());
    ticket->Load();
    const LinkOutcome byLoad = ticket->Wait();
    EXPECT_EQ(byLoad.result, LinkResult::Done);
    EXPECT_EQ(byLoad.patch, patch);

    driver.OnSend({});
    auto cancelled = link->Submit(ReceivePatchFrom{PatchTarget::EditBuffer(), std::nullopt});
    cancelled->Cancel();
    EXPECT_EQ(cancelled->Wait().result, LinkResult::Cancelled);
    EXPECT_TRUE(messages.Messages().empty());
}

// A bank send shows its patches on the ticket, tells each chunk's step once and in order (what the
// tool prints as "20 / 202"), and stops after the chunk on the wire when cancelled.
TEST_F(Link, BankProgressAndCancel) {
    const Bytes& bank = MakeBankFile();
    std::vector<int> steps;
    const LinkOutcome whole =
        link->Submit(SendBankBytes{bank}, {}, [&steps](const LinkTicket& t) { steps.push_back(t.Patches()); })
            ->Wait();
    EXPECT_EQ(whole.result, LinkResult::Done);
    EXPECT_EQ(whole.reached, kPatchCount);
    std::vector<int> chunks;
    for (int n = 20; n < kPatchCount; n += 20) chunks.push_back(n);
    chunks.push_back(kPatchCount);
    EXPECT_EQ(steps, chunks);

    RecordingDriver slow;
    slow.SetDone(RecordingDriver::Done::Delayed, 30);
    midi().SetDriver(&slow);
    auto ticket = link->Submit(SendBankBytes{bank});
    while (ticket->Patches() < 20) std::this_thread::sleep_for(1ms);
    ticket->Cancel();
    const LinkOutcome cancelled = ticket->Wait();
    EXPECT_EQ(cancelled.result, LinkResult::Cancelled);
    EXPECT_LT(cancelled.reached, kPatchCount);
    EXPECT_LT(slow.Sent().size(), 11u);
    link->Run(ReleaseOutput{});
    midi().SetDriver(&driver);
}

// A link that ends still sends what was handed to it (the last turn of a knob before a quit);
// a reception waiting for someone to say Load ends cancelled rather than holding the end up.
TEST_F(Link, EndingSendsWhatIsQueuedAndCancelsWhatWaitsOnAPerson) {
    driver.SetDone(RecordingDriver::Done::Delayed, 30);
    auto first = link->Submit(SendParameterValue{0x0100, 1, 2});
    while (driver.Sent().empty()) std::this_thread::sleep_for(1ms);
    auto last = link->Submit(SendParameterValue{0x0100, 2, 2});
    auto reception = link->Submit(ReceivePatchFrom{PatchTarget::EditBuffer(), std::nullopt});
    auto after = link->Submit(SendParameterValue{0x0102, 3, 2});
    const int ms = ElapsedMs([&] { link.reset(); });
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(last->Wait().result, LinkResult::Done);
    EXPECT_EQ(reception->Wait().result, LinkResult::Cancelled);
    EXPECT_EQ(after->Wait().result, LinkResult::Done);
    const auto sent = driver.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(ParameterValue(sent[1]), 2);
    EXPECT_EQ(ParameterAddress(sent[2]), 0x0102);
}

// Exclusive lends the MIDI object to the caller between what was queued before and after.
TEST_F(Link, ExclusiveTakesItsTurn) {
    driver.SetDone(RecordingDriver::Done::Delayed, 20);
    auto before = link->Submit(SendParameterValue{0x0100, 1, 2});
    size_t sentWhenLent = 0;
    std::shared_ptr<LinkTicket> after;
    link->Exclusive([&](VF1MIDI& lent) {
        sentWhenLent = driver.Sent().size();
        EXPECT_TRUE(before->Finished());
        after = link->Submit(SendParameterValue{0x0102, 2, 2});
        EXPECT_TRUE(lent.SendParameter(0x0104, 3, 2));
        EXPECT_FALSE(after->Started());
    });
    EXPECT_EQ(after->Wait().result, LinkResult::Done);
    EXPECT_EQ(sentWhenLent, 1u);
    const auto sent = driver.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(ParameterAddress(sent[1]), 0x0104);
    EXPECT_EQ(ParameterAddress(sent[2]), 0x0102);
}

} // namespace
} // namespace midi_test
