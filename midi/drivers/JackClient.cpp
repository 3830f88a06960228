#include "midi/drivers/JackClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "midi/MidiDriver.h"
#include "midi/ThreadName.h"
#include "model/SysEx.h"

namespace {

// A timed short message on its way to the process callback.
struct TimedEvent {
    uint64_t frame;
    uint8_t size;
    uint8_t bytes[3];
    // The drop request in force when it was written: a later request drops it, an earlier one not.
    uint32_t generation;
};
static_assert(sizeof(TimedEvent) == 16);

constexpr size_t kJobSlots = 4096;
constexpr size_t kTimedSlots = 16384;
constexpr size_t kInputBytes = 1 << 20;
constexpr size_t kTroubleSlots = 4096;
// Trouble older than this can no longer touch an unsettled write.
constexpr uint64_t kTroubleKept = 10 * JackClient::kTroubleBefore;
// How many periods a stalled receiver may go on losing writes after the server's notice of it.
constexpr uint64_t kTroubleAfterPeriods = 10;
constexpr uint64_t kTroubleAfterLeast = 5000;

jack_ringbuffer_t* MakeRing(size_t bytes) {
    jack_ringbuffer_t* ring = jack_ringbuffer_create(bytes);
    if (ring) jack_ringbuffer_mlock(ring);
    return ring;
}

template <class T>
bool Push(jack_ringbuffer_t* ring, const T& value) {
    if (jack_ringbuffer_write_space(ring) < sizeof(T)) return false;
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&value), sizeof(T));
    return true;
}

template <class T>
bool Pop(jack_ringbuffer_t* ring, T& value) {
    if (jack_ringbuffer_read_space(ring) < sizeof(T)) return false;
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(&value), sizeof(T));
    return true;
}

// Each complete F0..F7 message of a long message is one MIDI event; bytes outside them are not
// sent, nor is a message without its F7.
std::vector<JackClient::Job::Event> CutIntoEvents(const std::vector<uint8_t>& bytes) {
    std::vector<JackClient::Job::Event> events;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != kSysExStart) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < bytes.size() && bytes[end] != kSysExEnd) ++end;
        if (end >= bytes.size()) break;
        events.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end + 1)});
        i = end + 1;
    }
    return events;
}

} // namespace

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a call that may wait on the server gets: opening and closing a client, connecting and
// disconnecting ports. A stalled graph gets less: nothing it holds will come back soon.
constexpr auto kCallLimit = std::chrono::milliseconds(2000);
// Opening: a busy machine's server lets a client in within a few tenths of a second.
constexpr auto kOpenLimit = std::chrono::milliseconds(1500);
constexpr auto kStalledCallLimit = std::chrono::milliseconds(250);
// The cycles that must run in a row, none repeated or skipped, before a stalled graph counts as
// running again.
constexpr uint32_t kSteadyAgain = 16;

} // namespace

JackClientPtr JackClient::Open(Options options) {
    JackClientPtr c(new JackClient(std::move(options)));
    return c;
}

void JackClientCloser::operator()(JackClient* client) const {
    if (client && client->Close()) delete client;
}

JackClient::JackClient(Options options_) : options(std::move(options_)) {
    sem_init(&wake, 0, 0);
    if (!Bounded([this] { OpenClient(); }, kOpenLimit)) return;
    if (!client) return;
    cycleSeenNs = SteadyNs();
    notices = std::thread([this] { NoticeLoop(); });
}

void JackClient::OpenClient() {
    jack_status_t status{};
    jack_client_t* opened = jack_client_open(options.clientName.c_str(), JackNoStartServer, &status);
    serverFound = (status & JackServerFailed) == 0;
    if (!opened) return;
    jobs = MakeRing(kJobSlots * sizeof(Job*));
    finished = MakeRing(kJobSlots * sizeof(Job*));
    leaving = MakeRing(kJobSlots * sizeof(Job*));
    timed = MakeRing(kTimedSlots * sizeof(TimedEvent));
    input = MakeRing(kInputBytes);
    localTrouble = MakeRing(kTroubleSlots * sizeof(uint64_t));
    noticeTrouble = MakeRing(kTroubleSlots * sizeof(uint64_t));
    timedMarks = MakeRing(kTroubleSlots * sizeof(TimedMark));
    // A client that only listens has no output port.
    if (!options.outPort.empty())
        outPort = jack_port_register(opened, options.outPort.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!options.inPort.empty())
        inPort = jack_port_register(opened, options.inPort.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    client = opened;
    rate = jack_get_sample_rate(client);
    period = jack_get_buffer_size(client);
    tokens = options.burstBytes;
    jack_set_process_callback(client, &JackClient::Process, this);
    jack_set_xrun_callback(client, &JackClient::OnXrun, this);
    jack_set_buffer_size_callback(client, &JackClient::OnBufferSize, this);
    jack_on_info_shutdown(client, &JackClient::OnShutdown, this);
    jack_set_port_registration_callback(client, &JackClient::OnPortRegistration, this);
    jack_set_port_connect_callback(client, &JackClient::OnPortConnect, this);
    const bool rings = jobs && finished && leaving && timed && input && localTrouble && noticeTrouble && timedMarks;
    if (!rings || (!outPort && !options.outPort.empty()) || (!inPort && !options.inPort.empty()) ||
        jack_activate(client) != 0) {
        jack_client_close(client);
        client = nullptr;
    }
}

bool JackClient::Bounded(std::function<void()> call, std::chrono::milliseconds limit) {
    if (abandoned.load()) return false;
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread helper([state, call = std::move(call)] {
        NameThisThread("jack-call");
        call();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (state->cv.wait_for(lock, limit, [&] { return state->done; })) {
        lock.unlock();
        helper.join();
        return true;
    }
    // It goes on alone; the client it holds is never closed nor freed.
    helper.detach();
    abandoned = true;
    Wake();
    return false;
}

bool JackClient::Close() {
    if (notices.joinable()) {
        stopping = true;
        Wake();
        notices.join();
    }
    if (abandoned.load()) return false;
    if (client) {
        // Once closed, no callback of the client runs: the jobs and rings can go.
        jack_client_t* c = client;
        if (!Bounded([c] { jack_client_close(c); }, CallLimit())) return false;
        client = nullptr;
    }
    return true;
}

JackClient::~JackClient() {
    for (jack_ringbuffer_t* ring : {jobs, finished, leaving, timed, input, localTrouble, noticeTrouble, timedMarks})
        if (ring) jack_ringbuffer_free(ring);
    sem_destroy(&wake);
}

std::chrono::milliseconds JackClient::StallLimit() const {
    const int64_t periods = int64_t{32} * period.load() * 1000 / std::max(rate, 1u);
    return std::chrono::milliseconds(std::clamp<int64_t>(periods, 750, 1000));
}

std::string JackClient::StallReason() const {
    char text[64];
    std::snprintf(text, sizeof text, "no cycle for %.1f s", static_cast<double>(SteadyNs() - cycleSeenNs.load()) / 1e9);
    return text;
}

size_t JackClient::JobsHeld() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

std::string JackClient::Name() const {
    return client && !abandoned.load() ? jack_get_client_name(client) : options.clientName;
}

uint64_t JackClient::Now() const {
    return jack_get_time();
}

uint64_t JackClient::FrameNow() const {
    if (!Ok()) return CycleFrame();
    return CycleFrame() + jack_frames_since_cycle_start(client);
}

void JackClient::Wake() {
    sem_post(&wake);
}

// ---- The process callback and JACK's notices: nothing here may block.

int JackClient::Process(jack_nframes_t frames, void* self) {
    auto& c = *static_cast<JackClient*>(self);
    const uint64_t usecs = jack_get_time();
    // The frame counter is 32 bits; ours runs on past its wrap.
    const uint32_t low = jack_last_frame_time(c.client);
    uint64_t frame = (c.lastFrame & ~uint64_t{0xFFFFFFFF}) | low;
    if (c.haveCycle && frame + 0x80000000u < c.lastFrame) frame += uint64_t{1} << 32;
    // A cycle the server ran again, or cycles it skipped: what was written around it may be lost.
    // The sign stands at the last cycle that ran as well: a client kept from running for long
    // sees the trouble only long after what it wrote then.
    if (c.haveCycle && frame != c.lastFrame + c.lastFrames) {
        c.skipsSeen.store(true, std::memory_order_relaxed);
        Push(c.localTrouble, c.lastUsecs);
        Push(c.localTrouble, usecs);
        c.steadyRun = 0;
    } else {
        ++c.steadyRun;
    }
    c.steadyCycles.store(c.steadyRun, std::memory_order_relaxed);
    // A new cycle: the one before has completed, and what left in it is finished.
    Job* left = nullptr;
    while (jack_ringbuffer_read_space(c.leaving) >= sizeof left && jack_ringbuffer_write_space(c.finished) >= sizeof left) {
        Pop(c.leaving, left);
        Push(c.finished, left);
    }
    c.haveCycle = true;
    c.lastUsecs = usecs;
    c.lastFrame = frame;
    c.lastFrames = frames;
    c.cycleFrame.store(frame, std::memory_order_release);

    if (c.outPort) {
        void* out = jack_port_get_buffer(c.outPort, frames);
        jack_midi_clear_buffer(out);
        c.ProcessOutput(out, frames, usecs);
        c.ProcessTimed(out, frames);
    }
    if (c.inPort) c.ProcessInput(jack_port_get_buffer(c.inPort, frames));
    c.cycles.fetch_add(1, std::memory_order_release);
    c.Wake();
    return 0;
}

void JackClient::ProcessOutput(void* buffer, jack_nframes_t frames, uint64_t usecs) {
    const uint32_t drop = dropRequest.load(std::memory_order_acquire);
    if (drop != dropSeen) {
        Job* job = nullptr;
        if (current) {
            current->dropped = true;
            Push(finished, current);
            current = nullptr;
        }
        while (Pop(jobs, job)) {
            job->dropped = true;
            Push(finished, job);
        }
        dropSeen = drop;
    }
    tokens = std::min<double>(options.burstBytes,
                              tokens + static_cast<double>(options.bytesPerSecond) * frames / rate);
    for (;;) {
        if (!current && !Pop(jobs, current)) break;
        Job& job = *current;
        if (job.next >= job.events.size()) {
            if (!Push(leaving, current)) break; // the notices are behind: finish next period
            current = nullptr;
            continue;
        }
        const Job::Event& e = job.events[job.next];
        const uint32_t from = e.from + job.pos;
        size_t size = e.to - from;
        const size_t room = jack_midi_max_event_size(buffer);
        if (size > room) {
            // An event no port buffer can hold goes out in pieces; others wait for room.
            if (jack_midi_get_event_count(buffer) > 0 || room == 0) break;
            size = room;
        }
        if (static_cast<double>(size) > tokens && tokens < options.burstBytes) break;
        if (jack_midi_event_write(buffer, 0, job.bytes.data() + from, size) != 0) break;
        tokens -= static_cast<double>(size);
        const size_t mark = job.marks.load(std::memory_order_relaxed);
        if (mark < job.markLog.size()) {
            job.markLog[mark] = {usecs, from, static_cast<uint32_t>(from + size)};
            job.marks.store(mark + 1, std::memory_order_release);
        }
        job.pos += static_cast<uint32_t>(size);
        if (job.pos >= e.to - e.from) {
            ++job.next;
            job.pos = 0;
        }
    }
}

void JackClient::ProcessTimed(void* buffer, jack_nframes_t frames) {
    const uint32_t drop = timedDropRequest.load(std::memory_order_acquire);
    TimedEvent e;
    // What was written before the last drop request goes; what came after it stays.
    while (jack_ringbuffer_read_space(timed) >= sizeof e) {
        jack_ringbuffer_peek(timed, reinterpret_cast<char*>(&e), sizeof e);
        if (e.generation == drop) break;
        jack_ringbuffer_read_advance(timed, sizeof e);
    }
    uint32_t count = 0;
    while (jack_ringbuffer_read_space(timed) >= sizeof e) {
        jack_ringbuffer_peek(timed, reinterpret_cast<char*>(&e), sizeof e);
        if (e.frame >= lastFrame + frames) break;
        // Late (its period has passed): at once, but never before the bytes of the one before it
        // have had their time on a MIDI cable (a worker woken late hands on several at once).
        // What no longer fits in this period goes in the next.
        const uint64_t at = std::max({e.frame, lastFrame, timedFree});
        if (at >= lastFrame + frames) break;
        const auto offset = static_cast<jack_nframes_t>(at - lastFrame);
        if (jack_midi_event_write(buffer, offset, e.bytes, e.size) != 0) break;
        // 320 µs a byte, rounded down: events the sender spaced by the wire's time keep their frames.
        timedFree = at + uint64_t{e.size} * rate * 32 / 100000;
        jack_ringbuffer_read_advance(timed, sizeof e);
        ++count;
    }
    if (count > 0) {
        timedWritten.fetch_add(count, std::memory_order_relaxed);
        Push(timedMarks, TimedMark{jack_get_time(), count});
    }
}

void JackClient::ProcessInput(void* buffer) {
    const uint32_t n = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < n; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0 || e.size == 0) continue;
        const auto size = static_cast<uint32_t>(e.size);
        // Each event with its frame: when it arrived, on the server's clock.
        const uint64_t at = lastFrame + e.time;
        if (jack_ringbuffer_write_space(input) < sizeof size + sizeof at + size) {
            inputOverruns.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        jack_ringbuffer_write(input, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(input, reinterpret_cast<const char*>(&at), sizeof at);
        jack_ringbuffer_write(input, reinterpret_cast<const char*>(e.buffer), size);
    }
}

int JackClient::OnXrun(void* self) {
    auto& c = *static_cast<JackClient*>(self);
    c.xruns.fetch_add(1);
    Push(c.noticeTrouble, jack_get_time());
    c.Wake();
    return 0;
}

void JackClient::OnShutdown(jack_status_t, const char*, void* self) {
    auto& c = *static_cast<JackClient*>(self);
    c.serverGone = true;
    c.Wake();
}

void JackClient::OnPortRegistration(jack_port_id_t, int, void* self) {
    auto& c = *static_cast<JackClient*>(self);
    c.graphChanged = true;
    c.Wake();
}

void JackClient::OnPortConnect(jack_port_id_t, jack_port_id_t, int, void* self) {
    OnPortRegistration(0, 0, self);
}

int JackClient::OnBufferSize(jack_nframes_t frames, void* self) {
    static_cast<JackClient*>(self)->period = frames;
    return 0;
}

// ---- The notice thread.

void JackClient::NoticeLoop() {
    NameThisThread("jack-notices");
    std::vector<uint8_t> bytes;
    while (!stopping) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 20'000'000;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        while (sem_timedwait(&wake, &until) != 0 && errno == EINTR) {}
        // Every post of a busy period is one wake: take them all.
        while (sem_trywait(&wake) == 0) {}
        TakeTrouble();
        uint32_t size = 0;
        uint64_t at = 0;
        while (jack_ringbuffer_read_space(input) >= sizeof size) {
            jack_ringbuffer_peek(input, reinterpret_cast<char*>(&size), sizeof size);
            if (jack_ringbuffer_read_space(input) < sizeof size + sizeof at + size) break;
            jack_ringbuffer_read_advance(input, sizeof size);
            jack_ringbuffer_read(input, reinterpret_cast<char*>(&at), sizeof at);
            bytes.resize(size);
            jack_ringbuffer_read(input, reinterpret_cast<char*>(bytes.data()), size);
            std::lock_guard lock(listenerMutex);
            if (listener) listener(bytes.data(), bytes.size(), at);
        }
        if (graphChanged.exchange(false)) CheckConnections();
        FinishJobs();
        WatchCycles();
    }
}

void JackClient::WatchCycles() {
    if (abandoned.load() || serverGone.load()) return;
    const int64_t now = SteadyNs();
    // A watch that did not run for a while itself (the process stopped and resumed, or starved)
    // cannot tell whether the graph ran meanwhile: it starts afresh.
    const int64_t limit = std::chrono::nanoseconds(StallLimit()).count();
    const bool watchLate = lastWatchNs != 0 && now - lastWatchNs > limit / 2;
    lastWatchNs = now;
    if (watchLate && !stalled.load()) {
        watchedCycles = cycles.load(std::memory_order_acquire);
        cycleSeenNs = now;
        return;
    }
    const uint64_t n = cycles.load(std::memory_order_acquire);
    if (n != watchedCycles) {
        watchedCycles = n;
        cycleSeenNs = now;
        if (stalled.load() && steadyCycles.load(std::memory_order_relaxed) >= kSteadyAgain) stalled = false;
        return;
    }
    if (stalled.load() || now - cycleSeenNs.load() < limit) return;
    cyclesAtStall = n;
    stalled = true;
    FailStalledJobs();
}

std::chrono::milliseconds JackClient::CallLimit() const {
    // A graph that has not cycled since it stalled holds what waits on it; one that runs again
    // (a stopped client resumed) lets a call through in the usual time.
    const bool held = stalled.load() && cycles.load() == cyclesAtStall.load();
    return held ? kStalledCallLimit : kCallLimit;
}

void JackClient::FailStalledJobs() {
    struct Call {
        const Job* job;
        FinishedFn fn;
    };
    std::vector<Call> calls;
    {
        std::lock_guard lock(mutex);
        for (Pending& p : pending)
            if (!p.done) {
                p.done = true;
                p.job->stalled = true;
                p.settledTold = true;
                if (!p.released) calls.push_back({p.job.get(), p.job->finished});
            }
    }
    // Should the graph run again, what waits is not written after all: its senders were told it
    // failed.
    if (!calls.empty()) DropWrites();
    Outcome failed;
    failed.failure = kMidiErrNoDriver;
    for (Call& call : calls)
        if (call.fn) call.fn(*call.job, failed, true);
}

void JackClient::TakeTrouble() {
    std::lock_guard lock(mutex);
    uint64_t t = 0;
    while (Pop(localTrouble, t)) trouble.push_back({t, false});
    while (Pop(noticeTrouble, t)) trouble.push_back({t, true});
    TimedMark m{};
    while (Pop(timedMarks, m)) timedLog.push_back(m);
    const uint64_t now = jack_get_time();
    std::sort(trouble.begin(), trouble.end(), [](const Sign& a, const Sign& b) { return a.usecs < b.usecs; });
    while (!trouble.empty() && trouble.front().usecs + kTroubleKept < now) trouble.pop_front();
    // Stream marks no later sign can be about are final.
    while (!timedLog.empty() && timedLog.front().usecs + kTroubleBefore < now) {
        const TimedMark& front = timedLog.front();
        if (std::any_of(trouble.begin(), trouble.end(),
                        [&](const Sign& sign) { return Implicates(sign, front.usecs, false); }))
            timedLost += front.count;
        timedLog.pop_front();
    }
}

uint64_t JackClient::TroubleAfter() const {
    return std::max(kTroubleAfterLeast, kTroubleAfterPeriods * period.load() * 1000000 / std::max(rate, 1u));
}

bool JackClient::Implicates(const Sign& sign, uint64_t usecs, bool everySign) const {
    // A server that waits for every client loses nothing when it is late.
    if (sign.notice && !everySign && !skipsSeen.load()) return false;
    return usecs + kTroubleBefore >= sign.usecs && usecs <= sign.usecs + TroubleAfter();
}

bool JackClient::TroubleNear(uint64_t from, uint64_t to) const {
    std::lock_guard lock(mutex);
    const uint64_t after = TroubleAfter();
    for (const Sign& sign : trouble) {
        if (sign.notice && !skipsSeen.load()) continue;
        if (to + kTroubleBefore >= sign.usecs && from <= sign.usecs + after) return true;
    }
    return false;
}

uint64_t JackClient::TimedLost() const {
    std::lock_guard lock(mutex);
    uint64_t lost = timedLost;
    for (const TimedMark& m : timedLog)
        if (std::any_of(trouble.begin(), trouble.end(),
                        [&](const Sign& sign) { return Implicates(sign, m.usecs, false); }))
            lost += m.count;
    return lost;
}

void JackClient::CheckConnections() {
    if (!client || serverGone) return;
    if (outPort && outConnected && !outGone && !jack_port_connected_to(outPort, outPartner.c_str())) {
        outGone = true;
        // Nothing more reaches the partner: what waits fails now rather than leave for no one.
        dropRequest.fetch_add(1, std::memory_order_release);
    }
    if (inPort && inConnected && !inGone && !jack_port_connected_to(inPort, inPartner.c_str())) inGone = true;
}

void JackClient::FinishJobs() {
    struct Call {
        const Job* job;
        FinishedFn fn;
        Outcome outcome;
        bool settled;
    };
    std::vector<Call> calls;
    const bool gone = serverGone.load();
    // A job written to a port whose partner has gone (killed, say, before its ports were taken
    // away) reached no one: the connection is looked at before a job is called finished.
    if (jack_ringbuffer_read_space(finished) > 0) CheckConnections();
    {
        std::lock_guard lock(mutex);
        Job* job = nullptr;
        while (Pop(finished, job))
            for (Pending& p : pending)
                if (p.job.get() == job) {
                    p.back = true;
                    if (p.done) break; // failed already (the graph stalled)
                    if (outGone) job->dropped = true;
                    p.done = true;
                    if (!p.released) calls.push_back({job, job->finished, {}, false});
                    break;
                }
        // Without a server nothing more is written: whatever waits has failed.
        if (gone)
            for (Pending& p : pending)
                if (!p.done) {
                    p.done = true;
                    p.job->dropped = true;
                    if (!p.released) calls.push_back({p.job.get(), p.job->finished, {}, false});
                }
        for (Call& call : calls) {
            call.outcome = OutcomeLocked(*call.job, call.settled);
            if (call.settled)
                for (Pending& p : pending)
                    if (p.job.get() == call.job) p.settledTold = true;
        }
    }
    for (Call& call : calls)
        if (call.fn) call.fn(*call.job, call.outcome, call.settled);
    // Those done but not yet settled are told again once they are.
    std::vector<Call> settles;
    {
        std::lock_guard lock(mutex);
        for (Pending& p : pending) {
            if (!p.done || p.settledTold || p.released) continue;
            bool settled = false;
            const Outcome outcome = OutcomeLocked(*p.job, settled);
            if (!settled) continue;
            p.settledTold = true;
            settles.push_back({p.job.get(), p.job->finished, outcome, true});
        }
        // A released job goes once the process callback has given it back.
        std::erase_if(pending, [gone](const Pending& p) { return p.released && p.back && !gone; });
    }
    for (Call& call : settles)
        if (call.fn) call.fn(*call.job, call.outcome, true);
}

JackClient::Outcome JackClient::OutcomeLocked(const Job& job, bool& settled) const {
    Outcome o;
    if (job.stalled) {
        o.failure = kMidiErrNoDriver;
        settled = true;
        return o;
    }
    if (job.dropped) {
        o.failure = serverGone ? kMidiErrNoDriver : kMidiErrNoDevice;
        settled = true;
        return o;
    }
    const size_t marks = job.marks.load(std::memory_order_acquire);
    size_t from = SIZE_MAX, to = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < marks; ++i) {
        const Job::Mark& m = job.markLog[i];
        last = std::max(last, m.usecs);
        if (std::any_of(trouble.begin(), trouble.end(),
                        [&](const Sign& sign) { return Implicates(sign, m.usecs, job.everySign); })) {
            from = std::min<size_t>(from, m.from);
            to = std::max<size_t>(to, m.to);
            if (!o.lost.empty() && o.lost.back().second >= m.from)
                o.lost.back().second = std::max<size_t>(o.lost.back().second, m.to);
            else
                o.lost.emplace_back(m.from, m.to);
        }
    }
    if (to > 0) {
        o.lostFrom = from;
        o.lostTo = to;
    }
    // A server that has never skipped a cycle waits for every client: nothing it has is lost,
    // and the word is final at once. A job that counts every notice waits for one a little
    // while on a quiet server (within the bank's pause after a chunk, so that it keeps its
    // pace), and as long as a late sign can come once there has been trouble.
    uint64_t wait = skipsSeen.load() ? kTroubleBefore : 0;
    if (job.everySign) wait = skipsSeen.load() || !trouble.empty() ? kTroubleBefore : kNoticeGrace;
    settled = last + wait <= jack_get_time();
    return o;
}

// ---- The program's side.

std::vector<std::string> JackClient::Ports(bool inputs) const {
    std::vector<std::string> names;
    if (!Ok()) return names;
    const char** ports =
        jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
    if (!ports) return names;
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    // The program's own helpers (a listener, a talker) are no devices either.
    const std::string listen = options.clientName + " listen", talk = options.clientName + " talk";
    for (const char** p = ports; *p; ++p)
        if (std::strncmp(*p, own.c_str(), own.size()) != 0 && std::strncmp(*p, listen.c_str(), listen.size()) != 0 &&
            std::strncmp(*p, talk.c_str(), talk.size()) != 0)
            names.emplace_back(*p);
    jack_free(ports);
    return names;
}

int JackClient::ConnectOut(const std::string& port) {
    return Connect(true, port);
}
int JackClient::ConnectIn(const std::string& port) {
    return Connect(false, port);
}
void JackClient::DisconnectOut() {
    Disconnect(true);
}
void JackClient::DisconnectIn() {
    Disconnect(false);
}

int JackClient::Connect(bool output, const std::string& port) {
    if (!Ok()) return kMidiErrNoDriver;
    if (!(output ? outPort : inPort)) return kMidiErrInvalidHandle;
    if (jack_port_by_name(client, port.c_str()) == nullptr) return kMidiErrBadDevice;
    if (stalled.load()) return kMidiErrNoDriver;
    const std::string ours = jack_port_name(output ? outPort : inPort);
    auto rc = std::make_shared<std::atomic<int>>(0);
    jack_client_t* c = client;
    const std::string from = output ? ours : port, to = output ? port : ours;
    if (!Bounded([c, from, to, rc] { *rc = jack_connect(c, from.c_str(), to.c_str()); }, kCallLimit))
        return kMidiErrNoDriver;
    if (*rc != 0 && *rc != EEXIST) return serverGone ? kMidiErrNoDriver : kMidiErrAllocated;
    (output ? outPartner : inPartner) = port;
    (output ? outGone : inGone) = false;
    // The graph takes the connection at the start of a cycle: what is written from then on
    // reaches the partner. Only then is a connection that is not there one that went away.
    jack_port_t* ourPort = output ? outPort : inPort;
    // A busy machine's server can take seconds to run the cycle that makes it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Ok() && !jack_port_connected_to(ourPort, port.c_str())) {
        if (stalled.load()) return kMidiErrNoDriver;
        if (std::chrono::steady_clock::now() > end) return kMidiErrAllocated;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitCycles(2);
    (output ? outConnected : inConnected) = true;
    graphChanged = true;
    Wake();
    return kMidiOk;
}

void JackClient::Disconnect(bool output) {
    std::atomic<bool>& connected = output ? outConnected : inConnected;
    if (!connected) return;
    // What went out in the last period is read by the partner in the same cycle; a period more
    // and it has surely left our port.
    if (output) WaitCycles(2);
    connected = false;
    const std::string& partner = output ? outPartner : inPartner;
    if (Ok() && !(output ? outGone : inGone)) {
        const std::string ours = jack_port_name(output ? outPort : inPort);
        const std::string from = output ? ours : partner, to = output ? partner : ours;
        jack_client_t* c = client;
        Bounded([c, from, to] { jack_disconnect(c, from.c_str(), to.c_str()); }, CallLimit());
    }
}

bool JackClient::WaitCycles(int n) {
    const uint64_t target = cycles.load(std::memory_order_acquire) + static_cast<uint64_t>(n);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (cycles.load(std::memory_order_acquire) < target) {
        if (!Ok() || stalled.load() || std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

JackClient::Job* JackClient::Write(std::vector<uint8_t> bytes, FinishedFn finishedFn, bool everySign) {
    auto job = std::make_unique<Job>();
    job->everySign = everySign;
    job->events = CutIntoEvents(bytes);
    job->bytes = std::move(bytes);
    job->markLog.resize(job->events.size() + job->bytes.size() / 256 + 4);
    job->finished = std::move(finishedFn);
    Job* raw = job.get();
    {
        std::lock_guard lock(mutex);
        if (!Ok() || stalled.load() || jack_ringbuffer_write_space(jobs) < sizeof raw) return nullptr;
        pending.push_back({std::move(job)});
        Push(jobs, raw);
    }
    return raw;
}

void JackClient::DropWrites() {
    dropRequest.fetch_add(1, std::memory_order_release);
}

bool JackClient::WritesIdle() const {
    std::lock_guard lock(mutex);
    return std::all_of(pending.begin(), pending.end(), [](const Pending& p) { return p.done; });
}

JackClient::Outcome JackClient::OutcomeOf(const Job& job, bool& settled) const {
    std::lock_guard lock(mutex);
    return OutcomeLocked(job, settled);
}

void JackClient::Release(Job* job) {
    std::lock_guard lock(mutex);
    for (Pending& p : pending)
        if (p.job.get() == job) p.released = true;
}

bool JackClient::WriteAt(uint64_t frame, const uint8_t* bytes, size_t n) {
    if (!Ok() || n == 0 || n > 3) return false;
    TimedEvent e{};
    e.frame = frame;
    e.generation = timedDropRequest.load(std::memory_order_acquire);
    e.size = static_cast<uint8_t>(n);
    std::memcpy(e.bytes, bytes, n);
    return Push(timed, e);
}

void JackClient::DropTimed() {
    timedDropRequest.fetch_add(1, std::memory_order_release);
}

void JackClient::Listen(Listener l) {
    std::lock_guard lock(listenerMutex);
    listener = std::move(l);
}
