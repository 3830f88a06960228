#pragma once
// The program's one client of a JACK server: one MIDI output and one MIDI input port, and the
// process callback that moves MIDI between them and the rest of the program. Nothing in the
// callback can block: the program hands it work through lock-free ring buffers, and it hands back
// what arrived and what it finished the same way, to a thread of the client's own ("jack-notices")
// that delivers it. Everything JACK tells (the server shutting down, a port going away or being
// disconnected, an xrun) becomes a state the user-facing side reads.
//
// Output: long messages go out in the next period, each complete F0..F7 message as one event at
// offset 0, no faster than the pace (a token bucket, as a MIDI transport carries them) and never
// more than the port buffer takes: what does not fit waits for the next period, nothing is
// dropped. A message is finished once its last byte is in a port buffer. Timed events (the
// stream's) are written at their frame's offset in the period where the frame falls.
//
// Losses: a server that does not wait for every client (JACK's default, asynchronous mode) drops
// a period's MIDI when the sender or the receiver misses the period. A sender that misses one
// sees it in its own clock (a cycle repeated or skipped); a receiver that misses one shows only
// in the server's xrun notice, which comes a few milliseconds after the loss, and under heavy load
// later still. A write counts as possibly lost when a sign of trouble came up to kTroubleBefore
// after it or a few periods (TroubleAfter) before it: a receiver stalled for several periods loses
// what is written while the server is still telling of it. A server that waits for every client
// (synchronous) never skips a cycle; its xrun notices (a late timer) lose nothing. So for a write
// whose sender can simply send it again (a bank's patches), every notice counts; for others a
// notice counts once the server has shown that it skips cycles, so that a late timer does not
// fail an edit that arrived.
//
// Deadlines: a job is finished only once the cycle that wrote its last byte has completed (the
// next cycle has begun). A graph that stops cycling (a client of the server stopped, say) is seen
// by the notice thread on the steady clock: after StallLimit without a cycle the client is stalled,
// every unfinished job fails, and the state says so until the graph runs steadily again. The
// calls into libjack that wait on the server (connecting, disconnecting, closing) run on a helper
// thread within a deadline; one that does not return in time leaves the client abandoned: no
// further such call is made, and it is never closed nor freed (JackClientPtr).

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "midi/drivers/JackClientPtr.h"

class JackClient {
  public:
    // How long after a write a sign of trouble can still be about it (microseconds).
    static constexpr uint64_t kTroubleBefore = 100000;
    // For a write that counts every notice, how long a quiet server is watched after it for a
    // notice before its word is final (notices come within a few periods of the loss).
    static constexpr uint64_t kNoticeGrace = 30000;

    struct Options {
        std::string clientName = "Quellin";
        std::string outPort = "out"; // empty: a client that only listens
        std::string inPort = "in"; // empty: a client that only talks
        // The pace of long messages and the most a period may carry at once.
        int bytesPerSecond = 256 * 1024;
        int burstBytes = 4096;
    };

    struct Job;
    // What happened to a job: [lostFrom, lostTo) went out in periods that may have been lost,
    // lost the pieces of it that did; failure is a driver result code when it never went out
    // whole (the partner or the server went away).
    struct Outcome {
        int failure = 0;
        size_t lostFrom = 0, lostTo = 0;
        std::vector<std::pair<size_t, size_t>> lost;
    };
    // Called on the notice thread once the job's last byte is in a port buffer (or it failed),
    // and again once its outcome is settled (settled true).
    using FinishedFn = std::function<void(const Job&, const Outcome&, bool settled)>;

    // One long message on its way: its bytes, cut into MIDI events, and what became of it.
    struct Job {
        std::vector<uint8_t> bytes;
        struct Event {
            uint32_t from, to;
        };
        std::vector<Event> events;
        // Where the process callback stands: the event and the byte within it (a piece of an
        // event larger than a port buffer goes out on its own).
        size_t next = 0;
        uint32_t pos = 0;
        // What went out in which cycle: written by the process callback, published by marks.
        struct Mark {
            uint64_t usecs; // the cycle's time
            uint32_t from, to;
        };
        std::vector<Mark> markLog;
        std::atomic<size_t> marks{0};
        bool dropped = false;
        // Failed by the notice thread: the graph stopped cycling before it was finished.
        bool stalled = false;
        // Every xrun notice counts against this job (its sender sends again what may be lost).
        bool everySign = false;
        FinishedFn finished;
    };

    // A client of its own; Ok() says whether it opened.
    static JackClientPtr Open(Options options);
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    bool Ok() const { return !abandoned.load() && client != nullptr && !serverGone.load(); }
    bool ServerGone() const { return serverGone.load(); }
    // The graph has not cycled for StallLimit (and has not yet run steadily again); what was seen,
    // in words: "no cycle for 0.9 s".
    bool Stalled() const { return stalled.load(); }
    std::string StallReason() const;
    std::chrono::milliseconds StallLimit() const;
    // Whether a server answered the open (false: none runs).
    bool ServerFound() const { return serverFound; }
    // A call into libjack did not return in time: the client makes no more.
    bool Abandoned() const { return abandoned.load(); }
    // Jobs queued and not yet let go of, finished or not (the tests watch that none are kept).
    size_t JobsHeld() const;
    std::string Name() const;
    uint32_t SampleRate() const { return rate; }
    uint32_t Period() const { return period.load(); }

    // The MIDI ports of everyone else, as JACK lists them: inputs (to send to) or outputs.
    std::vector<std::string> Ports(bool inputs) const;

    // Connects the output to a port (or a port's output to our input); 0, or a driver result code.
    // The connection is in the graph once this returns.
    int ConnectOut(const std::string& port);
    int ConnectIn(const std::string& port);
    // Ends the connection this client made, once what was written has had a period to leave.
    void DisconnectOut();
    void DisconnectIn();
    // The port connected to went away or was disconnected by someone else.
    bool OutPartnerGone() const { return outGone.load(); }
    bool InPartnerGone() const { return inGone.load(); }
    const std::string& OutPartner() const { return outPartner; }
    const std::string& InPartner() const { return inPartner; }

    // Queues a long message; finished runs on the notice thread as FinishedFn says. everySign: as
    // Job::everySign. Returns the job (the client's until released), or null when the queue is
    // full or the server gone.
    Job* Write(std::vector<uint8_t> bytes, FinishedFn finished, bool everySign = false);
    // Drops every queued and half-written job; they finish as dropped.
    void DropWrites();
    // Whether every queued job has finished.
    bool WritesIdle() const;
    // The outcome of a finished job as far as it is known; settled says whether it is final.
    Outcome OutcomeOf(const Job& job, bool& settled) const;
    // Forgets a job: no more calls of its function; its memory goes once the process callback
    // cannot hold it.
    void Release(Job* job);

    // A timed short message: written at the offset of frame in the period that holds it (at
    // once when that period has passed). False when the queue is full or the server is gone.
    bool WriteAt(uint64_t frame, const uint8_t* bytes, size_t n);
    // Drops timed messages not yet written.
    void DropTimed();
    // Stream events written so far, and how many of them went out in periods that may have been
    // lost (as far as is known; later trouble can add to it for kTroubleBefore).
    uint64_t TimedWritten() const { return timedWritten.load(); }
    uint64_t TimedLost() const;
    // The frame at which the current cycle started (the process callback's clock), and the
    // number of cycles run so far.
    uint64_t CycleFrame() const { return cycleFrame.load(std::memory_order_acquire); }
    // The frame the server's clock stands at now (between two cycles' starts).
    uint64_t FrameNow() const;
    uint64_t Cycles() const { return cycles.load(std::memory_order_acquire); }
    // Waits until n more cycles have run (false when the server went away or a second passed).
    bool WaitCycles(int n);

    // Everything that arrives on the input port, one event at a time with the frame it arrived
    // at, on the notice thread.
    using Listener = std::function<void(const uint8_t* bytes, size_t n, uint64_t frame)>;
    void Listen(Listener listener);
    // Input events lost because the program did not take them in time.
    uint64_t InputOverruns() const { return inputOverruns.load(); }

    // Xrun notices since the client opened, and signs of trouble it took as possibly lossy.
    uint64_t Xruns() const { return xruns.load(); }
    // Whether trouble came that may be about the span [fromUsecs, toUsecs].
    bool TroubleNear(uint64_t fromUsecs, uint64_t toUsecs) const;
    uint64_t Now() const;

  private:
    friend struct JackClientCloser;
    explicit JackClient(Options options);
    ~JackClient();
    void OpenClient();
    // Stops the notice thread and closes the client within a deadline; false when libjack still
    // holds it (it must not be freed then).
    bool Close();
    // Runs call on a helper thread for at most limit; false (and the client abandoned) when it
    // has not returned by then, or when the client already is.
    bool Bounded(std::function<void()> call, std::chrono::milliseconds limit);
    void WatchCycles();
    // How long a call that waits on the server may take now.
    std::chrono::milliseconds CallLimit() const;
    void FailStalledJobs();

    static int Process(jack_nframes_t frames, void* self);
    static int OnXrun(void* self);
    static void OnShutdown(jack_status_t, const char*, void* self);
    static void OnPortRegistration(jack_port_id_t, int, void* self);
    static void OnPortConnect(jack_port_id_t, jack_port_id_t, int, void* self);
    static int OnBufferSize(jack_nframes_t frames, void* self);

    void ProcessOutput(void* buffer, jack_nframes_t frames, uint64_t usecs);
    void ProcessTimed(void* buffer, jack_nframes_t frames);
    void ProcessInput(void* buffer);
    void Wake();
    void NoticeLoop();
    void TakeTrouble();
    void CheckConnections();
    void FinishJobs();
    Outcome OutcomeLocked(const Job& job, bool& settled) const;
    int Connect(bool output, const std::string& port);
    void Disconnect(bool output);

    Options options;
    jack_client_t* client = nullptr;
    jack_port_t* outPort = nullptr;
    jack_port_t* inPort = nullptr;
    uint32_t rate = 48000;
    std::atomic<uint32_t> period{256};

    // Rings between the process callback and the rest (each one writer, one reader).
    jack_ringbuffer_t* jobs = nullptr;     // Job*, program -> process
    jack_ringbuffer_t* finished = nullptr; // Job*, process -> notices
    jack_ringbuffer_t* timed = nullptr;    // TimedEvent, player -> process
    jack_ringbuffer_t* input = nullptr;    // [uint32 size][uint64 frame][bytes], process -> notices
    jack_ringbuffer_t* localTrouble = nullptr;  // uint64 usecs, process -> notices
    jack_ringbuffer_t* noticeTrouble = nullptr; // uint64 usecs, JACK's notice thread -> notices
    jack_ringbuffer_t* timedMarks = nullptr;    // TimedMark, process -> notices
    // Jobs whose last byte went out in the current cycle: finished when the next one begins.
    jack_ringbuffer_t* leaving = nullptr; // Job*, the process callback's own

    // The process callback's own.
    Job* current = nullptr;
    double tokens = 0;
    bool haveCycle = false;
    uint64_t lastFrame = 0;
    uint64_t lastUsecs = 0;
    uint32_t lastFrames = 0;
    uint32_t dropSeen = 0;
    uint32_t steadyRun = 0;
    // The frame before which the last timed event still holds the wire.
    uint64_t timedFree = 0;

    std::atomic<uint32_t> dropRequest{0}, timedDropRequest{0};
    std::atomic<uint64_t> cycleFrame{0};
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> timedWritten{0};
    std::atomic<uint64_t> inputOverruns{0};
    std::atomic<uint64_t> xruns{0};
    std::atomic<bool> skipsSeen{false};
    std::atomic<bool> serverGone{false};
    std::atomic<bool> stalled{false};
    std::atomic<uint64_t> cyclesAtStall{0};
    std::atomic<bool> abandoned{false};
    bool serverFound = false;
    // Cycles run in a row without a repeated or skipped one.
    std::atomic<uint32_t> steadyCycles{0};
    // The notice thread's watch of the cycles: the count last seen, and when it changed.
    uint64_t watchedCycles = 0;
    int64_t lastWatchNs = 0;
    std::atomic<int64_t> cycleSeenNs{0};
    std::atomic<bool> graphChanged{false};
    std::atomic<bool> outGone{false}, inGone{false};
    std::atomic<bool> outConnected{false}, inConnected{false};
    std::string outPartner, inPartner;

    sem_t wake;
    std::atomic<bool> stopping{false};
    std::thread notices;

    // The notice thread's, under mutex.
    mutable std::mutex mutex;
    struct Sign {
        uint64_t usecs;
        bool notice; // an xrun notice (else a cycle of our own repeated or skipped)
    };
    std::deque<Sign> trouble; // the last few seconds
    // Whether a sign is about a write at usecs; under mutex.
    bool Implicates(const Sign& sign, uint64_t usecs, bool everySign) const;
    uint64_t TroubleAfter() const;
    struct Pending {
        std::unique_ptr<Job> job;
        bool done = false; // finished, as far as its caller is concerned
        bool back = false; // the process callback no longer holds it
        bool settledTold = false;
        bool released = false;
    };
    std::vector<Pending> pending;
    struct TimedMark {
        uint64_t usecs;
        uint32_t count;
    };
    std::deque<TimedMark> timedLog;
    uint64_t timedLost = 0;
    Listener listener;
    std::mutex listenerMutex;
};
