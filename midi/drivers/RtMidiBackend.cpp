/*
 * Wraps one RtMidi API as a driver: one output and one input client, made at construction, list
 * the ports and carry the plain output and input. Long messages from SendLong are copied to a
 * queue that a sender thread drains through a PacedSender, a token bucket that holds the send
 * rate. The stream, each listener and each talker get a client of their own. RtMidi errors that
 * arrive by callback set an atomic flag, which is cleared before each call and checked after it. A
 * user's index is matched to a port by the name listed under it, through FindPort.
 */
#include "midi/drivers/RtMidiBackend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "model/SysEx.h"

namespace {

// Handlers that drop every message JACK and ALSA would otherwise print.
void IgnoreJack(const char*) {}
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// Debug warnings are let through; any other error sets the flag that user points to, the only way
// to see errors RtMidi reports without throwing.
void OnRtMidiError(RtMidiError::Type type, const std::string&, void* user) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    static_cast<std::atomic<bool>*>(user)->store(true);
}

// Empty messages are dropped; user is the backend's MidiInputQueue.
void OnRtMidiInput(double, std::vector<unsigned char>* message, void* user) {
    if (message && !message->empty())
        static_cast<MidiInputQueue*>(user)->Deliver(message->data(), message->size());
}

// A name that cannot be read comes back empty, which the listing shows as kInvalidDeviceName and
// FindPort refuses.
std::string PortName(RtMidi& midi, unsigned i) {
    std::string name;
    try {
        name = midi.getPortName(i);
    } catch (const RtMidiError&) {}
    return name;
}

} // namespace

// Sends std::cerr into sink for the object's life; the destructor puts the old buffer back.
CerrSilencer::CerrSilencer() : old(std::cerr.rdbuf(sink.rdbuf())) {}

CerrSilencer::~CerrSilencer() {
    std::cerr.rdbuf(old);
}

void QuietMidiLibraries() {
    // The handlers are installed on the first call only.
    static bool done = false;
    if (done) return;
    done = true;
    jack_set_error_function(IgnoreJack);
    jack_set_info_function(IgnoreJack);
    snd_lib_error_set_handler(IgnoreAlsa);
}

void RouteErrors(RtMidiOut& out, std::atomic<bool>& flag) {
    out.setErrorCallback(OnRtMidiError, &flag);
}
void RouteErrors(RtMidiIn& in, std::atomic<bool>& flag) {
    in.setErrorCallback(OnRtMidiError, &flag);
}

PacedSender::PacedSender(RtMidiOut& out_, std::atomic<bool>& errorFlag_, int bytesPerSecond, int burstBytes)
    : out(out_), errorFlag(errorFlag_), rate(bytesPerSecond), burst(burstBytes), tokens(burstBytes),
      last(std::chrono::steady_clock::now()) {}

// Tokens refill at rate a second up to burst. The wait ends once n tokens are there, or the bucket
// is full, so a message larger than burst still goes out and leaves the count negative. With rate
// 3000, burst 1000 and n 1500, it waits for a full bucket and leaves -500, so a following 100-byte
// message waits a further 0.2 s. Each sleep is at most 5 ms before the count is taken again.
void PacedSender::Pace(size_t n) {
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        tokens = std::min(burst, tokens + rate * std::chrono::duration<double>(now - last).count());
        last = now;
        if (tokens >= static_cast<double>(n) || tokens >= burst) break;
        const double wait = (static_cast<double>(n) - tokens) / rate;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.005)));
    }
    tokens -= static_cast<double>(n);
}

// Sends each message from kSysExStart to the next kSysExEnd, both included, one at a time; other
// bytes are skipped. For x, start, a, b, end, start, c it sends start, a, b, end and stops at the
// unfinished rest, returning true.
bool PacedSender::Send(const uint8_t* bytes, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (bytes[i] != kSysExStart) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < n && bytes[end] != kSysExEnd) ++end;
        if (end >= n) break; // an unfinished message is not sent
        const size_t len = end - i + 1;
        Pace(len);
        // Cleared before each send, so only an error from this send counts.
        errorFlag = false;
        try {
            out.sendMessage(bytes + i, len);
        } catch (const RtMidiError&) {
            return false;
        }
        if (errorFlag) return false;
        i = end + 1;
    }
    return true;
}

// Makes the listing and I/O clients; any throw resets both, and available is only set once both
// exist.
RtMidiBackend::RtMidiBackend(int api_, std::string prefix_) : api(api_), prefix(std::move(prefix_)) {
    QuietMidiLibraries();
    CerrSilencer quiet;
    try {
        const auto rtApi = static_cast<RtMidi::Api>(api);
        out = std::make_unique<RtMidiOut>(rtApi, "Quellin");
        RouteErrors(*out, outError);
        in = std::make_unique<RtMidiIn>(rtApi, "Quellin", 100);
        RouteErrors(*in, inError);
        available = true;
    } catch (const RtMidiError&) {
        out.reset();
        in.reset();
    }
}

// Closes whatever is still open before the clients go away.
RtMidiBackend::~RtMidiBackend() {
    if (stream.IsOpen()) CloseStream();
    if (outputOpen) CloseOutput();
    if (inputOpen) CloseInput();
}

std::vector<std::string> RtMidiBackend::RawOutPorts() {
    std::vector<std::string> names;
    if (!out) return names;
    CerrSilencer quiet;
    const unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(PortName(*out, i));
    return names;
}

std::vector<std::string> RtMidiBackend::RawInPorts() {
    std::vector<std::string> names;
    if (!in) return names;
    CerrSilencer quiet;
    const unsigned count = in->getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(PortName(*in, i));
    return names;
}

// The raw names are kept for FindPort; the prefixed ones are shown.
std::vector<std::string> RtMidiBackend::OutDeviceNames() {
    listedOut = RawOutPorts();
    std::vector<std::string> names;
    for (const auto& n : listedOut) names.push_back(n.empty() ? kInvalidDeviceName : prefix + ": " + n);
    return names;
}

std::vector<std::string> RtMidiBackend::InDeviceNames() {
    listedIn = RawInPorts();
    std::vector<std::string> names;
    for (const auto& n : listedIn) names.push_back(n.empty() ? kInvalidDeviceName : prefix + ": " + n);
    return names;
}

// Ports come and go; the index the user chose names the port listed there at the time.
int RtMidiBackend::FindPort(bool output, unsigned device) {
    // For listed A, B and now B only, device 1 is found at index 0; an index past the last
    // listing, an unreadable name or a name gone returns -1.
    const auto& listed = output ? listedOut : listedIn;
    const auto now = output ? RawOutPorts() : RawInPorts();
    if (device >= listed.size() || listed[device].empty()) return -1;
    if (device < now.size() && now[device] == listed[device]) return static_cast<int>(device);
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] == listed[device]) return static_cast<int>(i);
    return -1;
}

int RtMidiBackend::OpenOutput(unsigned device, MidiOutputDriver::Callback callback) {
    if (!out) return kMidiErrNoDriver;
    // This backend allows a plain output or a stream, not both.
    if (outputOpen || stream.IsOpen()) return kMidiErrAllocated;
    const int port = FindPort(true, device);
    if (port < 0) return kMidiErrBadDevice;
    CerrSilencer quiet;
    outError = false;
    try {
        // A throw and an error callback both count as a failed open.
        out->openPort(static_cast<unsigned>(port), "Quellin Out");
    } catch (const RtMidiError&) {
        outError = true;
    }
    if (outError || !out->isPortOpen()) return kMidiErrAllocated;
    outputOpen = true;
    // The name is kept so OutputState can tell when the port has gone.
    openedOut = listedOut[device];
    sendFailure = kMidiOk;
    outputCallback = std::move(callback);
    // The sender paces through outError, the flag this output's client reports into; the thread
    // starts only once everything it uses is set.
    paced = std::make_unique<PacedSender>(*out, outError);
    stopSender = false;
    sender = std::thread([this] { SenderLoop(); });
    if (outputCallback) outputCallback(kMidiOutOpen);
    return kMidiOk;
}

int RtMidiBackend::CloseOutput() {
    if (!outputOpen) return kMidiErrInvalidHandle;
    {
        // Queued messages are dropped unsent and without a notice; stopSender makes the thread
        // leave at its next wait.
        std::lock_guard lock(sendMutex);
        stopSender = true;
        sendQueue.clear();
    }
    sendCv.notify_all();
    // Joined before the port closes, so no send can be in progress on it.
    sender.join();
    out->closePort();
    paced.reset();
    outputOpen = false;
    // The callback is moved out first, so the close notice is its last call.
    auto cb = std::move(outputCallback);
    outputCallback = nullptr;
    if (cb) cb(kMidiOutClose);
    return kMidiOk;
}

// The stream plays through a client of its own, so that listing the ports on the user's thread
// never meets the player's sends on one connection to the MIDI server.
int RtMidiBackend::OpenStream(unsigned device, MidiOutputDriver::Callback callback) {
    if (!out) return kMidiErrNoDriver;
    if (outputOpen || stream.IsOpen()) return kMidiErrAllocated;
    if (FindPort(true, device) < 0) return kMidiErrBadDevice;
    // Copied by name because the new client is matched by name, not by index.
    const std::string name = listedOut[device];
    CerrSilencer quiet;
    streamError = false;
    try {
        streamOut = std::make_unique<RtMidiOut>(static_cast<RtMidi::Api>(api), "Quellin LFO");
        RouteErrors(*streamOut, streamError);
        const unsigned count = streamOut->getPortCount();
        // If no port of the new client has the name, none is opened and the check below fails.
        for (unsigned i = 0; i < count; ++i)
            if (PortName(*streamOut, i) == name) {
                streamOut->openPort(i, "Quellin LFO Out");
                break;
            }
    } catch (const RtMidiError&) {
        streamError = true;
    }
    if (streamError || !streamOut || !streamOut->isPortOpen()) {
        streamOut.reset();
        return kMidiErrAllocated;
    }
    // Only the stream's player thread sends while the stream is open.
    return stream.Open(
        [this](const uint8_t* bytes, size_t n, int64_t) {
            streamError = false;
            try {
                streamOut->sendMessage(bytes, n);
            } catch (const RtMidiError&) {
                return false;
            }
            return !streamError.load();
        },
        std::move(callback));
}

int RtMidiBackend::CloseStream() {
    if (!stream.IsOpen()) return kMidiErrInvalidHandle;
    // The player is ended before the port closes, so it never sends to a closed port.
    stream.Close();
    streamOut->closePort();
    streamOut.reset();
    return kMidiOk;
}

int RtMidiBackend::PrepareLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    if (message.data == nullptr) return kMidiErrInvalidParam;
    // Preparing only marks the message; the bytes are read in SendLong.
    message.prepared = true;
    return kMidiOk;
}

// The destination is looked for before each send: a sequencer port that went away takes its
// subscription with it, and RtMidi would go on writing to no one without a word.
MidiPortState RtMidiBackend::OutputState() {
    MidiPortState state;
    if (!outputOpen) return state;
    const auto now = RawOutPorts();
    // A vanished port is reported before a refused write.
    if (std::find(now.begin(), now.end(), openedOut) == now.end()) {
        state.failure = kMidiErrNoDevice;
        state.reason = "the " + prefix + " port \"" + openedOut + "\" has gone away";
    } else if (sendFailure != kMidiOk) {
        state.failure = sendFailure;
        state.reason = "the " + prefix + " sequencer refused a write";
    }
    return state;
}

int RtMidiBackend::SendLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    if (!message.prepared) return kMidiErrUnprepared;
    // Nothing is queued once the output has failed; sendFailure is only cleared by the next open.
    if (const int failure = OutputState().failure) return failure;
    ClearSendState(message);
    {
        std::lock_guard lock(sendMutex);
        // The bytes are copied: the caller may reuse its buffer once it stops waiting.
        sendQueue.push_back({std::vector<uint8_t>(message.data, message.data + message.size), &message});
    }
    sendCv.notify_all();
    return kMidiOk;
}

// Under sendMutex, so the sender thread cannot reach the message after this returns.
int RtMidiBackend::UnprepareLong(MidiLongMessage& message) {
    if (!message.prepared) return kMidiErrUnprepared;
    std::lock_guard lock(sendMutex);
    // A message the caller gave up waiting for is no longer reported on.
    for (auto& p : sendQueue)
        if (p.message == &message) p.message = nullptr;
    if (inFlight == &message) inFlight = nullptr;
    message.prepared = false;
    return kMidiOk;
}

void RtMidiBackend::SenderLoop() {
    for (;;) {
        Pending job;
        {
            std::unique_lock lock(sendMutex);
            // stopSender is checked first, so on close the rest of the queue is abandoned.
            sendCv.wait(lock, [this] { return stopSender || !sendQueue.empty(); });
            if (stopSender) return;
            job = std::move(sendQueue.front());
            sendQueue.pop_front();
            inFlight = job.message;
        }
        // Sent without the lock, so SendLong and UnprepareLong are not held up by pacing.
        const bool ok = paced->Send(job.bytes.data(), job.bytes.size());
        MidiLongMessage* message = nullptr;
        {
            std::lock_guard lock(sendMutex);
            // Read again after sending: UnprepareLong may have cleared it meanwhile.
            message = inFlight;
            inFlight = nullptr;
            // The done notice only once every byte has been handed on; a refused send fails.
            if (ok && message) {
                message->settled = true;
                message->done = true;
            } else if (message) {
                message->failure = kMidiErrError;
            }
            // Recorded even when the message was unprepared, so OutputState still reports the
            // failure.
            if (!ok) sendFailure = kMidiErrError;
        }
        // The notice is given outside the lock.
        if (ok && message && outputCallback) outputCallback(kMidiOutDone);
    }
}

int RtMidiBackend::OpenInput(unsigned device, MidiInputDriver::Callback callback) {
    if (!in) return kMidiErrNoDriver;
    if (inputOpen) return kMidiErrAllocated;
    const int port = FindPort(false, device);
    if (port < 0) return kMidiErrBadDevice;
    // The queue is opened before RtMidi can deliver into it.
    input.Open(std::move(callback));
    CerrSilencer quiet;
    inError = false;
    try {
        // System exclusive is kept; timing and active sensing messages are ignored.
        in->ignoreTypes(false, true, true);
        in->setCallback(OnRtMidiInput, &input);
        in->openPort(static_cast<unsigned>(port), "Quellin In");
    } catch (const RtMidiError&) {
        inError = true;
    }
    // A failed open cancels the callback and closes the queue again.
    if (inError || !in->isPortOpen()) {
        in->cancelCallback();
        input.Close();
        return kMidiErrAllocated;
    }
    inputOpen = true;
    return kMidiOk;
}

int RtMidiBackend::CloseInput() {
    if (!inputOpen) return kMidiErrInvalidHandle;
    // RtMidi stops delivering before the queue is closed.
    in->closePort();
    in->cancelCallback();
    inputOpen = false;
    return input.Close();
}

namespace {

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A listener is an input client of its own that takes every message, the clock's among them;
// RtMidi's times are differences, so each message is timed on the steady clock as it is handed on.
class RtMidiListener : public MidiListener {
  public:
    RtMidiListener(std::unique_ptr<RtMidiIn> in_, MidiListener::Callback callback_)
        : in(std::move(in_)), callback(std::move(callback_)) {}
    ~RtMidiListener() override {
        in->cancelCallback();
        in->closePort();
    }
    int64_t Now() const override { return SteadyNanoseconds(); }
    int64_t PerSecond() const override { return 1'000'000'000; }
    MidiTimeBase Base() const override { return MidiTimeBase::Steady; }

    void Arrived(const std::vector<unsigned char>& message) {
        // Each message is timed on the steady clock as it arrives.
        if (!message.empty()) callback(message.data(), message.size(), SteadyNanoseconds());
    }
    std::atomic<bool> error{false};

  private:
    std::unique_ptr<RtMidiIn> in;
    MidiListener::Callback callback;
};

} // namespace

std::unique_ptr<MidiListener> RtMidiBackend::Listen(unsigned device, MidiListener::Callback callback, int& rc) {
    // helpers keeps Listen and Talk from running FindPort and the listing at once.
    std::lock_guard lock(helpers);
    const int port = in ? FindPort(false, device) : -1;
    if (port < 0) {
        // Without an input client the driver is missing; otherwise the device is.
        rc = in ? kMidiErrBadDevice : kMidiErrNoDriver;
        return nullptr;
    }
    CerrSilencer quiet;
    std::unique_ptr<RtMidiIn> listening;
    std::unique_ptr<RtMidiListener> listener;
    try {
        listening = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(api), "Quellin listen", 100);
        // The reference is taken before the client is moved into the listener.
        RtMidiIn& raw = *listening;
        listener = std::make_unique<RtMidiListener>(std::move(listening), std::move(callback));
        RouteErrors(raw, listener->error);
        // System exclusive and timing messages are kept, active sensing ignored.
        raw.ignoreTypes(false, false, true);
        raw.setCallback(
            [](double, std::vector<unsigned char>* message, void* user) {
                if (message) static_cast<RtMidiListener*>(user)->Arrived(*message);
            },
            listener.get());
        raw.openPort(static_cast<unsigned>(port), "Quellin listen In");
        // Returning nullptr destroys the listener, which closes the client again.
        if (listener->error || !raw.isPortOpen()) {
            rc = kMidiErrAllocated;
            return nullptr;
        }
    } catch (const RtMidiError&) {
        rc = kMidiErrAllocated;
        return nullptr;
    }
    rc = kMidiOk;
    return listener;
}

namespace {
// A talker is an output client of its own, paced as the output is.
class RtMidiTalker : public MidiTalker {
  public:
    // error is declared before paced, so it exists when paced takes a reference to it.
    explicit RtMidiTalker(std::unique_ptr<RtMidiOut> out_) : out(std::move(out_)), paced(*out, error) {
        RouteErrors(*out, error);
    }
    ~RtMidiTalker() override { out->closePort(); }
    int Send(const uint8_t* bytes, size_t n) override { return paced.Send(bytes, n) ? kMidiOk : kMidiErrError; }

  private:
    std::unique_ptr<RtMidiOut> out;
    std::atomic<bool> error{false};
    PacedSender paced;
};
} // namespace

std::unique_ptr<MidiTalker> RtMidiBackend::Talk(unsigned device, int& rc) {
    std::lock_guard lock(helpers);
    // Without an output client the driver is missing; otherwise the device is.
    const int port = out ? FindPort(true, device) : -1;
    if (port < 0) {
        rc = out ? kMidiErrBadDevice : kMidiErrNoDriver;
        return nullptr;
    }
    CerrSilencer quiet;
    try {
        auto talking = std::make_unique<RtMidiOut>(static_cast<RtMidi::Api>(api), "Quellin talk");
        talking->openPort(static_cast<unsigned>(port), "Quellin talk Out");
        if (!talking->isPortOpen()) {
            rc = kMidiErrAllocated;
            return nullptr;
        }
        rc = kMidiOk;
        // The talker owns the client and closes its port when destroyed.
        return std::make_unique<RtMidiTalker>(std::move(talking));
    } catch (const RtMidiError&) {
        rc = kMidiErrAllocated;
        return nullptr;
    }
}
