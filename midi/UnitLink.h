#pragma once
// The one way to the unit: a worker thread that owns the MIDI object and runs transactions one at
// a time, in the order they were handed in (the unit's rule: they never overlap). Callers hand in
// a transaction as a value and get its outcome as a value, through a callback on the worker's
// thread or by waiting on its ticket; its progress (bytes received, patches sent) is read off the
// ticket at any time. The window and the tool use the same link; the tool simply waits.
//
// Real-time edits are coalesced: while one send is on the wire, a newer value of a parameter
// replaces the older one still queued (the last value wins). Nothing overtakes anything else: a
// parameter queued behind a patch or a block stays behind it, and a value queued before one stays
// before it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "midi/UnitTransaction.h"

#include "midi/VF1MIDI.h"

class InlineUnit;

// One transaction handed to the link: its progress, what the person watching it decides, and,
// once it has ended, its outcome.
class LinkTicket {
  public:
    using Clock = std::chrono::steady_clock;

    // A bank send stops after the chunk on the wire; a reception or a queued transaction ends
    // Cancelled.
    void Cancel() { cancelled = true; }
    // A reception's answer is taken as it stands (the receive dialogs' Load).
    void Load() { load = true; }
    bool CancelRequested() const { return cancelled.load(); }
    bool LoadRequested() const { return load.load(); }

    // Bytes a reception kept so far; patches a bank send has handed over.
    int Bytes() const { return bytes.load(std::memory_order_acquire); }
    int Patches() const { return patches.load(std::memory_order_acquire); }
    // Whether the link has begun it (it waited behind others until then).
    bool Started() const { return started.load(); }
    // A bank dump's end message has come (a dump that lost messages on the way is over then).
    bool DumpEnded() const { return dumpEnded.load(); }
    bool Finished() const;
    // What a reception said while it goes on waiting for the person (its request that could not
    // be sent): the view shows it at once, and it is not in the outcome again.
    std::vector<LinkMessage> TakeNotes();

    // Waits for the outcome.
    LinkOutcome Wait() const;
    // The outcome, if it ended before the deadline.
    std::optional<LinkOutcome> WaitUntil(Clock::time_point deadline) const;

  private:
    friend class UnitLink;
    friend class InlineUnit;
    friend class LinkTransfers;
    void Finish(LinkOutcome outcome);

    std::atomic<bool> cancelled{false};
    std::atomic<bool> load{false};
    std::atomic<bool> started{false};
    std::atomic<bool> dumpEnded{false};
    std::atomic<int> bytes{0};
    std::atomic<int> patches{0};
    mutable std::mutex mutex;
    std::vector<LinkMessage> notes;
    mutable std::condition_variable ended;
    std::optional<LinkOutcome> outcome;
};

// Where transactions are handed in: the link, or, where nothing runs beside the caller, the unit
// at once on the caller's thread (InlineUnit). Either way the outcome comes as a value.
class UnitPort {
  public:
    using Done = std::function<void(const LinkOutcome&)>;
    // Told of each step a bank send reached (its patches on the ticket), in order, none left out:
    // the tool prints its "20 / 202" lines from it.
    using Progress = std::function<void(const LinkTicket&)>;

    virtual ~UnitPort() = default;
    // Hands in a transaction; done runs once it ended, on the thread that ran it.
    virtual std::shared_ptr<LinkTicket> Submit(UnitTransaction transaction, Done done = {}, Progress progress = {}) = 0;
    // Whether Submit runs the transaction on the caller's thread and returns once it has ended
    // (its dialogs, if any, shown by the MIDI object's own), rather than handing it over.
    virtual bool RunsOnCaller() const { return false; }
};

// Who a transaction's waits on a person go to, and what it says: the ticket, its words kept in
// the outcome (the link); or the MIDI object's own dialogs, its words said as they come (a
// transaction run on the window's thread).
enum class PersonWaits { OnTicket, OnDialogs };

// What a transaction does with the MIDI object, as an outcome.
LinkOutcome PerformTransaction(VF1MIDI& midi, const UnitTransaction& transaction, LinkTicket& ticket,
                               const UnitPort::Progress& progress, PersonWaits waits = PersonWaits::OnTicket);

// Runs each transaction at once on the caller's thread, which waits for it, as if the caller had
// called the MIDI object itself: its dialogs show, its messages are said as they come. For a
// window that has no link of its creator's (the window tests), where the window's edits go to the
// MIDI object on the same thread, so that nothing overtakes anything.
class InlineUnit : public UnitPort {
  public:
    explicit InlineUnit(VF1MIDI& midi_) : midi(midi_) {}
    std::shared_ptr<LinkTicket> Submit(UnitTransaction transaction, Done done = {}, Progress progress = {}) override;
    bool RunsOnCaller() const override { return true; }

  private:
    VF1MIDI& midi;
};

class UnitLink : public UnitPort, private TransactionGate {
  public:
    // Told of each transaction as it ends, on the worker's thread: a line for the log.
    using Log = std::function<void(const std::string& line)>;

    // The link owns the MIDI object's transactions from now on: one called on another thread
    // waits for its turn here (as Exclusive), so that nothing overlaps or overtakes.
    explicit UnitLink(VF1MIDI& midi);
    // What is queued still runs, each within its own waits; receptions that wait for a person's
    // Load end cancelled.
    ~UnitLink() override;
    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    // Queues a transaction; done runs on the worker's thread once it ended (a callback of a
    // parameter value that a newer one replaced runs with the newer one's outcome).
    std::shared_ptr<LinkTicket> Submit(UnitTransaction transaction, Done done = {}, Progress progress = {}) override;
    // Queues a transaction and waits for its outcome.
    LinkOutcome Run(UnitTransaction transaction);

    // Runs work on the calling thread with the MIDI object lent to it, once what was queued
    // before has ended and before anything queued after: for the dialogs that still run their
    // transfer on the window's thread.
    void Exclusive(const std::function<void(VF1MIDI&)>& work);

    void SetLog(Log log);
    // Transactions queued or running.
    size_t Pending() const;
    // Waits until nothing is queued or running (or the deadline passed); true when idle.
    bool WaitIdle(LinkTicket::Clock::time_point deadline) const;

  private:
    bool OnOwnThread() const override;
    void Enter() override;
    void Leave() override;

    struct Entry {
        UnitTransaction transaction;
        std::shared_ptr<LinkTicket> ticket;
        std::vector<Done> done;
        Progress progress;
        // A turn lent to Exclusive: the worker waits until the borrower gives it back.
        bool exclusive = false;
    };

    void Work();
    // A newer value of a parameter still queued behind nothing but other parameters replaces it.
    std::shared_ptr<LinkTicket> Coalesce(const SendParameterValue& value, const Done& done);

    VF1MIDI& midi;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<Entry> queue;
    bool running = false; // an entry is out of the queue and not yet ended
    bool lent = false;    // an Exclusive holds the MIDI object
    bool stopping = false;
    // The transaction the worker runs, while it runs.
    std::shared_ptr<LinkTicket> current;
    bool currentWaitsOnAPerson = false;
    Log log;
    std::thread worker;
};
