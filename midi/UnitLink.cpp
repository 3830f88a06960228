#include "midi/UnitLink.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "midi/MidiTimings.h"
#include "midi/ThreadName.h"
#include "midi/VF1MIDI.h"

namespace {
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// How often a reception that waits on a person or on its end rule looks at the count.
constexpr std::chrono::milliseconds kReceptionPoll{10};
} // namespace

const char* TransactionName(const UnitTransaction& transaction) {
    return std::visit(Overloaded{
                          [](const SendPatchTo&) { return "send patch"; },
                          [](const SendParameterValue&) { return "send parameter"; },
                          [](const SendBlockBytes&) { return "send block"; },
                          [](const PassMessage&) { return "pass message"; },
                          [](const SendBankBytes&) { return "send bank"; },
                          [](const RequestPatchFrom&) { return "request patch"; },
                          [](const ReceivePatchFrom&) { return "receive patch"; },
                          [](const ReceiveBankDump&) { return "receive bank"; },
                          [](const GetGlobals&) { return "get global"; },
                          [](const SetGlobals&) { return "set global"; },
                          [](const SearchForUnits&) { return "find"; },
                          [](const UsePorts&) { return "use ports"; },
                          [](const ReleaseOutput&) { return "close output"; },
                      },
                      transaction);
}

std::string LinkOutcome::Reason() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->style == MessageStyle::Error) return it->text;
    return {};
}

void LinkOutcome::Say() const {
    for (const LinkMessage& m : messages) ShowMessage(m.text, m.style);
}

bool LinkTicket::Finished() const {
    std::lock_guard lock(mutex);
    return outcome.has_value();
}

LinkOutcome LinkTicket::Wait() const {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return outcome.has_value(); });
    return *outcome;
}

std::optional<LinkOutcome> LinkTicket::WaitUntil(Clock::time_point deadline) const {
    std::unique_lock lock(mutex);
    if (!ended.wait_until(lock, deadline, [&] { return outcome.has_value(); })) return std::nullopt;
    return outcome;
}

std::vector<LinkMessage> LinkTicket::TakeNotes() {
    std::lock_guard lock(mutex);
    return std::exchange(notes, {});
}

void LinkTicket::Finish(LinkOutcome o) {
    {
        std::lock_guard lock(mutex);
        outcome = std::move(o);
    }
    ended.notify_all();
}

// What the MIDI object asks of whoever waits on a person, answered from the ticket: the person
// (or the reception's end rule) says Load or Cancel there, and the counts go to it.
class LinkTransfers : public TransferDialogs {
  public:
    // capture holds what the MIDI object says meanwhile (null: nothing is held back).
    LinkTransfers(LinkTicket& ticket_, std::optional<ReceiveEnd> end_, const UnitLink::Progress& progress_,
                  MessageCapture* capture_)
        : ticket(ticket_), end(end_), progress(progress_), capture(capture_) {}

    bool RunReceivePatch(VF1MIDI& midi, PatchTarget target) override {
        // The count starts before the request leaves, so that a quick answer is not lost.
        midi.ResetReceivedCount();
        if (!midi.RequestPatch(target)) {
            if (end) return false;
            // A person waits: the request's failure is shown now, over the dialog, which goes on
            // waiting for a patch sent by hand from the unit.
            if (capture) {
                std::lock_guard lock(ticket.mutex);
                for (const auto& [text, style] : capture->Entries()) ticket.notes.push_back({text, style});
                capture->Clear();
            }
        }
        return Await(midi, kPatchReplySize, false);
    }

    bool RunReceiveBank(VF1MIDI& midi, int expectedBytes) override { return Await(midi, expectedBytes, true); }

    void BeginSendBank(const int& patchesSent, bool& cancel) override {
        sent = &patchesSent;
        cancelFlag = &cancel;
        Take();
    }
    // A step of the send: the count where it stands after a chunk.
    void UpdateSendBank() override {
        Take();
        if (progress) progress(ticket);
    }
    // How far it got (fewer than the last step when a chunk on the wire failed after all).
    void EndSendBank() override {
        Take();
        sent = nullptr;
        cancelFlag = nullptr;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void Take() {
        if (sent) ticket.patches.store(*sent, std::memory_order_release);
        if (cancelFlag && ticket.CancelRequested()) *cancelFlag = true;
    }

    bool Await(VF1MIDI& midi, int expected, bool dump) {
        int last = midi.ReceivedCount();
        auto lastChange = Clock::now();
        for (;;) {
            const int count = midi.ReceivedCount();
            ticket.bytes.store(count, std::memory_order_release);
            if (dump && midi.DumpEnded()) ticket.dumpEnded = true;
            const auto now = Clock::now();
            if (count != last) {
                last = count;
                lastChange = now;
            }
            if (ticket.CancelRequested()) return false;
            if (ticket.LoadRequested()) return true;
            // The port stopped working: nothing more comes, and the reception says why.
            if (midi.InputFailed()) return true;
            if (end) {
                // A dump that lost messages on the way is over at its end message, short as it is.
                const bool over = count >= expected || (dump && midi.DumpEnded());
                if (over && now - lastChange >= std::chrono::milliseconds(end->quietMs)) return true;
                if (now - lastChange >= std::chrono::duration<double>(end->timeoutSeconds)) return false;
            }
            std::this_thread::sleep_for(kReceptionPoll);
        }
    }

    LinkTicket& ticket;
    std::optional<ReceiveEnd> end;
    const UnitLink::Progress& progress;
    MessageCapture* capture;
    const int* sent = nullptr;
    bool* cancelFlag = nullptr;
};

UnitLink::UnitLink(VF1MIDI& midi_) : midi(midi_) {
    worker = std::thread([this] { Work(); });
    midi.SetGate(this);
}

namespace {
// A reception that waits for a person to say Load: nobody will once the link goes.
bool WaitsOnAPerson(const UnitTransaction& transaction) {
    if (const auto* patch = std::get_if<ReceivePatchFrom>(&transaction)) return !patch->end;
    if (const auto* bank = std::get_if<ReceiveBankDump>(&transaction)) return !bank->end;
    return false;
}
} // namespace

UnitLink::~UnitLink() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        // What was handed in still goes to the unit (the last turn of a knob before the quit), each
        // send within its own deadline; receptions that wait on a person end cancelled.
        for (Entry& e : queue)
            if (WaitsOnAPerson(e.transaction)) e.ticket->Cancel();
        if (current && currentWaitsOnAPerson) current->Cancel();
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
    midi.SetGate(nullptr);
}

void UnitLink::SetLog(Log log_) {
    std::lock_guard lock(mutex);
    log = std::move(log_);
}

size_t UnitLink::Pending() const {
    std::lock_guard lock(mutex);
    return queue.size() + (running ? 1 : 0);
}

bool UnitLink::WaitIdle(LinkTicket::Clock::time_point deadline) const {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return queue.empty() && !running; });
}

std::shared_ptr<LinkTicket> UnitLink::Coalesce(const SendParameterValue& value, const Done& done) {
    // Only the run of parameter values at the back of the queue may take it: a value behind a
    // patch, a block or anything else must not move in front of it.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        auto* queued = std::get_if<SendParameterValue>(&it->transaction);
        if (queued == nullptr || it->exclusive) return nullptr;
        if (queued->address == value.address && queued->width == value.width) {
            queued->value = value.value;
            if (done) it->done.push_back(done);
            return it->ticket;
        }
    }
    return nullptr;
}

std::shared_ptr<LinkTicket> UnitLink::Submit(UnitTransaction transaction, Done done, Progress progress) {
    std::shared_ptr<LinkTicket> ticket;
    {
        std::lock_guard lock(mutex);
        if (!stopping) {
            // The ticket of a replaced value is the one of the value that replaced it.
            if (const auto* value = std::get_if<SendParameterValue>(&transaction))
                if (auto queued = Coalesce(*value, done)) return queued;
            ticket = std::make_shared<LinkTicket>();
            Entry entry{std::move(transaction), ticket, {}, std::move(progress), false};
            if (done) entry.done.push_back(std::move(done));
            queue.push_back(std::move(entry));
        }
    }
    if (!ticket) {
        ticket = std::make_shared<LinkTicket>();
        LinkOutcome outcome;
        outcome.result = LinkResult::Cancelled;
        if (done) done(outcome);
        ticket->Finish(outcome);
        return ticket;
    }
    changed.notify_all();
    return ticket;
}

LinkOutcome UnitLink::Run(UnitTransaction transaction) {
    return Submit(std::move(transaction))->Wait();
}

bool UnitLink::OnOwnThread() const {
    return std::this_thread::get_id() == worker.get_id();
}

void UnitLink::Enter() {
    auto ticket = std::make_shared<LinkTicket>();
    std::unique_lock lock(mutex);
    queue.push_back(Entry{ReleaseOutput{}, ticket, {}, {}, true});
    changed.notify_all();
    // The worker takes the turn and stands aside: the MIDI object is the borrower's.
    changed.wait(lock, [&] { return ticket->Started() || stopping; });
}

void UnitLink::Leave() {
    {
        std::lock_guard lock(mutex);
        lent = false;
    }
    changed.notify_all();
}

void UnitLink::Exclusive(const std::function<void(VF1MIDI&)>& work) {
    const TransactionTurn turn(this);
    work(midi);
}

void UnitLink::Work() {
    NameThisThread("unit-link");
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return; // stopping, and nothing left
        Entry entry = std::move(queue.front());
        queue.pop_front();
        running = true;
        if (entry.exclusive && stopping) {
            // The borrower was let go without its turn when the link began to stop.
            running = false;
            LinkOutcome none;
            none.result = LinkResult::Cancelled;
            entry.ticket->Finish(std::move(none));
            changed.notify_all();
            continue;
        }
        if (entry.exclusive) {
            lent = true;
            entry.ticket->started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return !lent; });
            running = false;
            LinkOutcome lentOut;
            lentOut.result = LinkResult::Done;
            entry.ticket->Finish(std::move(lentOut));
            changed.notify_all();
            continue;
        }
        entry.ticket->started = true;
        current = entry.ticket;
        currentWaitsOnAPerson = WaitsOnAPerson(entry.transaction);
        const Log logNow = log;
        lock.unlock();

        LinkOutcome outcome;
        if (entry.ticket->CancelRequested()) outcome.result = LinkResult::Cancelled;
        else outcome = PerformTransaction(midi, entry.transaction, *entry.ticket, entry.progress);
        if (logNow)
            for (const LinkMessage& m : outcome.messages)
                logNow(std::string(TransactionName(entry.transaction)) + ": " + m.text);
        for (const Done& d : entry.done)
            if (d) d(outcome);
        entry.ticket->Finish(std::move(outcome));

        lock.lock();
        current.reset();
        running = false;
        changed.notify_all();
    }
}

namespace {
LinkResult FromReception(ReceiveResult r) {
    switch (r) {
    case ReceiveResult::Received: return LinkResult::Done;
    case ReceiveResult::Cancelled: return LinkResult::Cancelled;
    case ReceiveResult::Failed: break;
    }
    return LinkResult::Failed;
}
LinkResult FromSend(bool sent) {
    return sent ? LinkResult::Done : LinkResult::Failed;
}
} // namespace

std::shared_ptr<LinkTicket> InlineUnit::Submit(UnitTransaction transaction, Done done, Progress progress) {
    auto ticket = std::make_shared<LinkTicket>();
    ticket->started = true;
    LinkOutcome outcome = PerformTransaction(midi, transaction, *ticket, progress, PersonWaits::OnDialogs);
    if (done) done(outcome);
    ticket->Finish(std::move(outcome));
    return ticket;
}

LinkOutcome PerformTransaction(VF1MIDI& midi, const UnitTransaction& transaction, LinkTicket& ticket,
                               const UnitPort::Progress& progress, PersonWaits waits) {
    LinkOutcome outcome;
    // What the MIDI object says while it runs belongs to this transaction's outcome; the caller
    // shows it (the window in its message box, the tool on stderr).
    std::optional<MessageCapture> capture;
    if (waits == PersonWaits::OnTicket) capture.emplace();
    LinkTransfers transfers(ticket, std::visit(Overloaded{
                                                   [](const ReceivePatchFrom& r) { return r.end; },
                                                   [](const ReceiveBankDump& r) { return r.end; },
                                                   [](const auto&) { return std::optional<ReceiveEnd>{}; },
                                               },
                                               transaction),
                            progress, capture ? &*capture : nullptr);
    TransferDialogs* const previous = midi.GetDialogs();
    if (waits == PersonWaits::OnTicket) midi.SetDialogs(&transfers);
    std::visit(Overloaded{
                   [&](const SendPatchTo& t) { outcome.result = FromSend(midi.SendPatch(t.data, t.target)); },
                   [&](const SendParameterValue& t) {
                       outcome.result = FromSend(midi.SendParameter(t.address, t.value, t.width));
                   },
                   [&](const SendBlockBytes& t) {
                       outcome.result = FromSend(midi.SendBlockStream(t.address, t.stream));
                   },
                   [&](const PassMessage& t) { outcome.result = FromSend(midi.SendChannelMessage(t.bytes)); },
                   [&](const SendBankBytes& t) {
                       outcome.result = FromSend(midi.SendBank(t.bank));
                       if (outcome.result == LinkResult::Done && ticket.CancelRequested())
                           outcome.result = LinkResult::Cancelled;
                       outcome.reached = ticket.Patches();
                   },
                   [&](const RequestPatchFrom& t) { outcome.result = FromSend(midi.RequestPatch(t.target)); },
                   [&](const ReceivePatchFrom& t) {
                       PatchReception r = midi.ReceivePatch(t.target);
                       outcome.result = FromReception(r.result);
                       outcome.reached = midi.ReceivedCount();
                       if (r.result == ReceiveResult::Received) outcome.patch = r.data;
                   },
                   [&](const ReceiveBankDump& t) {
                       BankReception r = t.capacity > 0 ? midi.ReceiveBank(t.capacity) : midi.ReceiveBank();
                       outcome.result = FromReception(r.result);
                       outcome.reached = static_cast<int>(r.bytes.size());
                       outcome.arrived = r.arrived;
                       outcome.dump = std::move(r.bytes);
                   },
                   [&](const GetGlobals&) {
                       GlobalReception r = midi.GetGlobal();
                       outcome.result = FromReception(r.result);
                       if (r.result == ReceiveResult::Received) outcome.global = r.record;
                   },
                   [&](const SetGlobals& t) { outcome.result = FromSend(midi.SetGlobal(t.record)); },
                   [&](const SearchForUnits&) {
                       outcome.units = midi.FindUnits();
                       outcome.result = LinkResult::Done;
                   },
                   [&](const UsePorts& t) {
                       midi.SetInDevice(t.in);
                       midi.SetOutDevice(t.out);
                       midi.SetDeviceID(t.deviceId);
                       outcome.result = LinkResult::Done;
                   },
                   [&](const ReleaseOutput&) {
                       midi.CloseOutput();
                       outcome.result = LinkResult::Done;
                   },
               },
               transaction);
    midi.SetDialogs(previous);
    if (capture)
        for (const auto& [text, style] : capture->Entries()) outcome.messages.push_back({text, style});
    return outcome;
}
