#include "midi/drivers/JackDriver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "midi/drivers/RtMidiBackend.h"

namespace {
constexpr const char* kPrefix = "JACK: ";
} // namespace

JackDriver::JackDriver(JackClient::Options options_) : options(std::move(options_)) {
    QuietMidiLibraries();
    Reopen();
}

JackDriver::~JackDriver() {
    if (stream.IsOpen()) CloseStream();
    if (outputOpen) CloseOutput();
    if (inputOpen) CloseInput();
    client.reset();
}

void JackDriver::Reopen() {
    // A client whose call into libjack never returned is let go (not freed) for a fresh one.
    if (client && !client->ServerGone() && !client->Abandoned()) return;
    if (outputOpen || inputOpen || stream.IsOpen()) return;
    {
        std::lock_guard lock(mutex);
        inFlight.clear();
    }
    client.reset();
    const auto now = std::chrono::steady_clock::now();
    if (openStalled && now < retryAfter) return;
    JackClientPtr fresh = JackClient::Open(options);
    openStalled = fresh->Abandoned();
    if (openStalled) retryAfter = now + std::chrono::seconds(10);
    if (fresh->Ok()) client = std::move(fresh);
}

std::string JackDriver::DeviceTrouble(bool, unsigned) {
    if (openStalled) return "the JACK server stopped running (a new client was not let in)";
    if (!client) return {};
    MidiPortState state = StateOf(true);
    return state.failure == kMidiErrNoDriver ? state.reason : std::string{};
}

std::vector<std::string> JackDriver::OutDeviceNames() {
    Reopen();
    listedOut = client ? client->Ports(true) : std::vector<std::string>{};
    std::vector<std::string> names;
    for (const auto& n : listedOut) names.push_back(kPrefix + n);
    return names;
}

std::vector<std::string> JackDriver::InDeviceNames() {
    Reopen();
    listedIn = client ? client->Ports(false) : std::vector<std::string>{};
    std::vector<std::string> names;
    for (const auto& n : listedIn) names.push_back(kPrefix + n);
    return names;
}

// Ports come and go; the index the user chose names the port listed there at the time.
std::string JackDriver::PortOf(bool output, unsigned device) const {
    const auto& listed = output ? listedOut : listedIn;
    if (!client || device >= listed.size()) return {};
    const auto now = client->Ports(output);
    return std::find(now.begin(), now.end(), listed[device]) != now.end() ? listed[device] : std::string{};
}

MidiPortState JackDriver::StateOf(bool output) const {
    MidiPortState state;
    if (!client) return state;
    if (client->ServerGone()) {
        state.failure = kMidiErrNoDriver;
        state.reason = "the JACK server has gone away";
    } else if (client->Stalled() || client->Abandoned()) {
        state.failure = kMidiErrNoDriver;
        state.reason = "the JACK server stopped running (" +
                       (client->Stalled() ? client->StallReason() : std::string("a call into it did not return")) + ")";
    } else if (output ? client->OutPartnerGone() : client->InPartnerGone()) {
        state.failure = kMidiErrNoDevice;
        state.reason = "the JACK port \"" + (output ? client->OutPartner() : client->InPartner()) +
                       "\" went away or was disconnected";
    }
    const unsigned long xruns = client->Xruns();
    const unsigned long since = output ? xrunsAtOpenOut : xrunsAtOpenIn;
    state.xruns = xruns >= since ? xruns - since : 0;
    return state;
}

MidiPortState JackDriver::OutputState() {
    return outputOpen || stream.IsOpen() ? StateOf(true) : MidiPortState{};
}

// A message waits for the graph's next cycle, and one the graph never runs fails at the stall.
int JackDriver::SendGraceMs() const {
    return client ? static_cast<int>(client->StallLimit().count()) + 500 : 0;
}

MidiPortState JackDriver::InputState() {
    if (!inputOpen) return {};
    MidiPortState state = StateOf(false);
    if (inputSince != 0)
        state.mayHaveLost = client->TroubleNear(inputSince, client->Now()) ||
                            client->InputOverruns() != overrunsAtStart;
    return state;
}

// The output port connected to the device, for the output or the stream alike.
int JackDriver::ConnectOut(unsigned device) {
    if (outputOpen || stream.IsOpen()) return kMidiErrAllocated;
    if (!client || !client->Ok()) return kMidiErrNoDriver;
    const std::string port = PortOf(true, device);
    if (port.empty()) return kMidiErrBadDevice;
    if (const int rc = client->ConnectOut(port)) return rc;
    xrunsAtOpenOut = client->Xruns();
    return kMidiOk;
}

int JackDriver::OpenOutput(unsigned device, MidiOutputDriver::Callback callback) {
    if (const int rc = ConnectOut(device)) return rc;
    outputOpen = true;
    outputCallback = std::move(callback);
    if (outputCallback) outputCallback(kMidiOutOpen);
    return kMidiOk;
}

int JackDriver::CloseOutput() {
    if (!outputOpen) return kMidiErrInvalidHandle;
    // What is still queued is not sent: the caller no longer waits for it.
    client->DropWrites();
    client->DisconnectOut();
    {
        std::lock_guard lock(mutex);
        for (const auto& [job, message] : inFlight) client->Release(const_cast<JackClient::Job*>(job));
        inFlight.clear();
    }
    outputOpen = false;
    auto cb = std::move(outputCallback);
    outputCallback = nullptr;
    if (cb) cb(kMidiOutClose);
    return kMidiOk;
}

int JackDriver::PrepareLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    if (message.data == nullptr) return kMidiErrInvalidParam;
    message.prepared = true;
    return kMidiOk;
}

int JackDriver::SendLong(MidiLongMessage& message) {
    if (!outputOpen) return kMidiErrInvalidHandle;
    if (!message.prepared) return kMidiErrUnprepared;
    if (const int failure = StateOf(true).failure) return failure;
    ClearSendState(message);
    // Held across the write, so that the notice of a quick finish waits for the job's entry.
    std::lock_guard lock(mutex);
    // The bytes are copied: the caller may reuse its buffer once it stops waiting.
    JackClient::Job* job = client->Write(
        std::vector<uint8_t>(message.data, message.data + message.size),
        [this](const JackClient::Job& j, const JackClient::Outcome& o, bool settled) { Finished(j, o, settled); },
        message.resendable);
    if (!job) return client->ServerGone() || client->Stalled() ? kMidiErrNoDriver : kMidiErrNoMemory;
    inFlight[job] = &message;
    return kMidiOk;
}

void JackDriver::Finished(const JackClient::Job& job, const JackClient::Outcome& outcome, bool settled) {
    bool notify = false;
    {
        std::lock_guard lock(mutex);
        const auto it = inFlight.find(&job);
        if (it == inFlight.end()) return;
        MidiLongMessage& message = *it->second;
        // A job is let go of once its outcome is final: the client keeps none it no longer needs.
        if (outcome.failure != 0) {
            message.failure = outcome.failure;
            inFlight.erase(it);
            client->Release(const_cast<JackClient::Job*>(&job));
            return;
        }
        message.lostFrom = outcome.lostFrom;
        message.lostTo = outcome.lostTo;
        if (settled) {
            message.lostSpans = outcome.lost;
            message.settled = true;
        }
        if (!message.done) {
            message.done = true;
            notify = true;
        }
        if (settled) {
            inFlight.erase(it);
            client->Release(const_cast<JackClient::Job*>(&job));
        }
    }
    if (notify && outputCallback) outputCallback(kMidiOutDone);
}

int JackDriver::UnprepareLong(MidiLongMessage& message) {
    if (!message.prepared) return kMidiErrUnprepared;
    std::lock_guard lock(mutex);
    // A message the caller gave up waiting for is no longer reported on.
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it->second == &message) {
            if (client) client->Release(const_cast<JackClient::Job*>(it->first));
            it = inFlight.erase(it);
        } else {
            ++it;
        }
    }
    message.prepared = false;
    return kMidiOk;
}

int JackDriver::OpenStream(unsigned device, MidiOutputDriver::Callback callback) {
    if (const int rc = ConnectOut(device)) return rc;
    stream.lostAtOpen = client->TimedLost();
    // Only the stream's player thread writes while the stream is open.
    JackClient& c = *client;
    return stream.Open(
        [&c](const uint8_t* bytes, size_t n, int64_t deadline) {
            return c.WriteAt(static_cast<uint64_t>(deadline), bytes, n);
        },
        std::move(callback), &stream, [&c] { c.DropTimed(); });
}

int JackDriver::CloseStream() {
    if (!stream.IsOpen()) return kMidiErrInvalidHandle;
    stream.Close();
    client->DropTimed();
    client->DisconnectOut();
    return kMidiOk;
}

int JackDriver::Stream::Failure() const {
    return driver.StateOf(true).failure;
}

uint64_t JackDriver::Stream::LostEvents() const {
    return driver.client ? driver.client->TimedLost() - lostAtOpen : 0;
}

// The frame at which the next cycle starts: what is handed on now is written then at the earliest.
int64_t JackDriver::Stream::Now() const {
    return static_cast<int64_t>(driver.client->CycleFrame() + driver.client->Period());
}

int64_t JackDriver::Stream::PerSecond() const {
    return driver.client->SampleRate();
}

// Events go to the process callback this far ahead of their frames, so that a player thread
// woken late on a busy machine still hands each one over before its period is written: four
// periods, and at least 50 ms.
int64_t JackDriver::Stream::Lead() const {
    return std::max<int64_t>(4 * int64_t{driver.client->Period()}, PerSecond() / 20);
}

int JackDriver::OpenInput(unsigned device, MidiInputDriver::Callback callback) {
    if (inputOpen) return kMidiErrAllocated;
    if (!client || !client->Ok()) return kMidiErrNoDriver;
    const std::string port = PortOf(false, device);
    if (port.empty()) return kMidiErrBadDevice;
    input.Open(std::move(callback));
    client->Listen([this](const uint8_t* bytes, size_t n, uint64_t) { input.Deliver(bytes, n); });
    if (const int rc = client->ConnectIn(port)) {
        client->Listen(nullptr);
        input.Close();
        return rc;
    }
    inputOpen = true;
    inputSince = 0;
    xrunsAtOpenIn = client->Xruns();
    return kMidiOk;
}

int JackDriver::StartInput() {
    const int rc = input.Start();
    if (rc == kMidiOk && inputOpen) {
        inputSince = client->Now();
        overrunsAtStart = client->InputOverruns();
    }
    return rc;
}

int JackDriver::CloseInput() {
    if (!inputOpen) return kMidiErrInvalidHandle;
    client->DisconnectIn();
    // Waits for a delivery in progress: no callback runs once this returns.
    client->Listen(nullptr);
    inputOpen = false;
    return input.Close();
}

namespace {

// A listener is a client of its own with one input port, connected to the device's port: the
// program's input stays free for the transfers, and several devices can be heard at once, each
// event with the frame it arrived at.
class JackListener : public MidiListener {
  public:
    JackListener(JackClientPtr client_, std::string port_)
        : client(std::move(client_)), port(std::move(port_)) {}
    ~JackListener() override {
        client->DisconnectIn();
        client->Listen(nullptr);
    }
    int64_t Now() const override { return static_cast<int64_t>(client->FrameNow()); }
    int64_t PerSecond() const override { return client->SampleRate(); }
    MidiTimeBase Base() const override { return MidiTimeBase::JackFrames; }
    int Failure() const override {
        if (client->ServerGone()) return kMidiErrNoDriver;
        return client->InPartnerGone() ? kMidiErrNoDevice : kMidiOk;
    }

  private:
    JackClientPtr client;
    std::string port;
};

} // namespace

std::unique_ptr<MidiListener> JackDriver::Listen(unsigned device, MidiListener::Callback callback, int& rc) {
    if (!client || !client->Ok()) {
        rc = kMidiErrNoDriver;
        return nullptr;
    }
    const std::string port = PortOf(false, device);
    if (port.empty()) {
        rc = kMidiErrBadDevice;
        return nullptr;
    }
    JackClient::Options listenOptions = options;
    listenOptions.clientName = options.clientName + " listen";
    listenOptions.outPort.clear();
    JackClientPtr listening = JackClient::Open(listenOptions);
    if (!listening->Ok()) {
        rc = kMidiErrNoDriver;
        return nullptr;
    }
    listening->Listen([cb = std::move(callback)](const uint8_t* bytes, size_t n, uint64_t frame) {
        cb(bytes, n, static_cast<int64_t>(frame));
    });
    if ((rc = listening->ConnectIn(port)) != kMidiOk) {
        listening->Listen(nullptr);
        return nullptr;
    }
    return std::make_unique<JackListener>(std::move(listening), port);
}

namespace {

// A talker is a client of its own with one output port, connected to the device's port.
class JackTalker : public MidiTalker {
  public:
    explicit JackTalker(JackClientPtr client_) : client(std::move(client_)) {}
    ~JackTalker() override {
        // What was written leaves before the connection goes (a second at most).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (client->Ok() && !client->Stalled() && !client->WritesIdle() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        client->DisconnectOut();
    }
    int Send(const uint8_t* bytes, size_t n) override {
        JackClient::Job* job = client->Write(std::vector<uint8_t>(bytes, bytes + n),
                                             [this](const JackClient::Job& j, const JackClient::Outcome&, bool settled) {
                                                 if (settled) client->Release(const_cast<JackClient::Job*>(&j));
                                             });
        if (job) return kMidiOk;
        return client->ServerGone() ? kMidiErrNoDriver : kMidiErrNoMemory;
    }

  private:
    JackClientPtr client;
};

} // namespace

std::unique_ptr<MidiTalker> JackDriver::Talk(unsigned device, int& rc) {
    const std::string port = client && client->Ok() ? PortOf(true, device) : std::string{};
    if (port.empty()) {
        rc = client && client->Ok() ? kMidiErrBadDevice : kMidiErrNoDriver;
        return nullptr;
    }
    JackClient::Options talkOptions = options;
    talkOptions.clientName = options.clientName + " talk";
    talkOptions.inPort.clear();
    JackClientPtr talking = JackClient::Open(talkOptions);
    if (!talking->Ok()) {
        rc = kMidiErrNoDriver;
        return nullptr;
    }
    if ((rc = talking->ConnectOut(port)) != kMidiOk) return nullptr;
    return std::make_unique<JackTalker>(std::move(talking));
}
