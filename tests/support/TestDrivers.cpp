/*
 * Test doubles for the MIDI layer. RecordingDriver funnels every driver call through Enter, which
 * logs the call and returns any scripted fault before the call does its work. Long messages are
 * copied into a log, then marked done at once, later from a thread of their own, or never. The
 * output and the stream exclude each other. Replies reach MidiInputQueue from reply threads, and
 * the destructor and the close calls join those threads. ScriptedTransfers stands in for the
 * dialogs: it polls VF1MIDI's byte counter and returns a set answer.
 */
#include "tests/support/TestDrivers.h"

#include <algorithm>
#include <chrono>

#include "midi/VF1MIDI.h"

RecordingDriver::RecordingDriver() = default;

// Order matters: the stream stops first, then pending replies finish delivering, then late done
// notices are joined, so no thread outlives the members it touches.
RecordingDriver::~RecordingDriver() {
    stream.Close();
    WaitForReplies();
    JoinDoneThreads();
}

void RecordingDriver::Fail(Call call, int rc, int fromUse) {
    std::lock_guard lock(mutex);
    faults.push_back({call, rc, fromUse});
}

void RecordingDriver::Unplug() {
    unplugged = true;
}

void RecordingDriver::SetDone(Done mode, int delayMs) {
    done = mode;
    doneDelayMs = delayMs;
}

void RecordingDriver::OnSend(std::function<void(const std::vector<uint8_t>&)> hook) {
    onSend = std::move(hook);
}

// The call is logged even when unplugged or failing. Its use count includes this call, so
// Fail(Send, rc, 3) lets the first two sends through and fails the third and every later one. When
// several faults match, the first one scripted wins.
int RecordingDriver::Enter(Call call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    if (unplugged) return kMidiErrNoDriver;
    const int use = static_cast<int>(std::count(calls.begin(), calls.end(), call));
    for (const Fault& f : faults)
        if (f.call == call && use >= f.fromUse) return f.rc;
    return kMidiOk;
}

std::vector<std::vector<uint8_t>> RecordingDriver::Sent() const {
    std::lock_guard lock(mutex);
    return sent;
}

std::vector<RecordingDriver::Call> RecordingDriver::Calls() const {
    std::lock_guard lock(mutex);
    return calls;
}

int RecordingDriver::Uses(Call call) const {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

int RecordingDriver::OpenOutput(unsigned device, MidiOutputDriver::Callback callback) {
    if (const int rc = Enter(Call::OpenOut)) return rc;
    if (device >= outNames.size() || outNames[device] == kInvalidDeviceName) return kMidiErrBadDevice;
    // The plain output and the stream share the device, so each refuses to open while the other is
    // open.
    if (stream.IsOpen()) return kMidiErrAllocated;
    outputOpen = true;
    outputCallback = std::move(callback);
    if (outputCallback) outputCallback(kMidiOutOpen);
    return kMidiOk;
}

int RecordingDriver::CloseOutput() {
    if (const int rc = Enter(Call::CloseOut)) return rc;
    // Late done threads are joined before the callback is dropped, so no done notice can follow
    // the close notice.
    JoinDoneThreads();
    outputOpen = false;
    auto callback = std::move(outputCallback);
    outputCallback = nullptr;
    if (callback) callback(kMidiOutClose);
    return kMidiOk;
}

std::vector<RecordingDriver::Played> RecordingDriver::StreamPlayed() const {
    std::lock_guard lock(mutex);
    return played;
}

int RecordingDriver::OpenStream(unsigned device, MidiOutputDriver::Callback callback) {
    if (const int rc = Enter(Call::OpenStream)) return rc;
    if (device >= outNames.size() || outNames[device] == kInvalidDeviceName) return kMidiErrBadDevice;
    if (outputOpen) return kMidiErrAllocated;
    return stream.Open(
        [this](const uint8_t* bytes, size_t n, int64_t) {
            // Returning false tells the player the bytes did not go out. Nothing is recorded after
            // Unplug.
            if (unplugged) return false;
            std::lock_guard lock(mutex);
            played.push_back({std::chrono::steady_clock::now(), std::vector<uint8_t>(bytes, bytes + n)});
            return true;
        },
        std::move(callback));
}

int RecordingDriver::CloseStream() {
    if (const int rc = Enter(Call::CloseStream)) return rc;
    return stream.Close();
}

int RecordingDriver::Stream::Prepare(MidiStreamBuffer& buffer) {
    if (const int rc = driver.Enter(Call::StreamPrepare)) return rc;
    return MidiStreamPlayer::Prepare(buffer);
}

int RecordingDriver::Stream::Out(MidiStreamBuffer& buffer) {
    if (const int rc = driver.Enter(Call::StreamOut)) return rc;
    return MidiStreamPlayer::Out(buffer);
}

int RecordingDriver::Stream::Restart() {
    if (const int rc = driver.Enter(Call::StreamRestart)) return rc;
    return MidiStreamPlayer::Restart();
}

int RecordingDriver::Stream::Pause() {
    if (const int rc = driver.Enter(Call::StreamPause)) return rc;
    return MidiStreamPlayer::Pause();
}

int RecordingDriver::Stream::Unprepare(MidiStreamBuffer& buffer) {
    if (const int rc = driver.Enter(Call::StreamUnprepare)) return rc;
    return MidiStreamPlayer::Unprepare(buffer);
}

int RecordingDriver::PrepareLong(MidiLongMessage& message) {
    if (const int rc = Enter(Call::Prepare)) return rc;
    message.prepared = true;
    message.done = false;
    return kMidiOk;
}

// The send count is taken from the sends made so far: with 4 sends done, PortGoneAt(1, ...) sets
// goneAt to 5. A goneAt of 0 means the port stays.
void RecordingDriver::PortGoneAt(int send, int rc, std::string reason) {
    std::lock_guard lock(mutex);
    goneAt = sends + send;
    goneRc = rc;
    goneReason = std::move(reason);
}

void RecordingDriver::LoseAt(int send, size_t from, size_t to) {
    std::lock_guard lock(mutex);
    losses.push_back({sends + send, from, to});
}

MidiPortState RecordingDriver::OutputState() {
    std::lock_guard lock(mutex);
    MidiPortState state;
    // The failure shows only once the fatal send has been made.
    if (goneAt > 0 && sends >= goneAt) {
        state.failure = goneRc;
        state.reason = goneReason;
    }
    return state;
}

int RecordingDriver::SendLong(MidiLongMessage& message) {
    if (const int rc = Enter(Call::Send)) return rc;
    if (!message.prepared) return kMidiErrUnprepared;
    {
        std::lock_guard lock(mutex);
        // Sends after the fatal one fail here, before they are counted or recorded.
        if (goneAt > 0 && sends >= goneAt) return goneRc;
        ++sends;
    }
    std::vector<uint8_t> bytes(message.data, message.data + message.size);
    {
        std::lock_guard lock(mutex);
        sent.push_back(bytes);
    }
    // The failure and loss fields are filled after this, so it cannot wipe them.
    ClearSendState(message);
    {
        std::lock_guard lock(mutex);
        // The fatal send is recorded and returns success, but it carries the failure and gets no
        // done notice.
        if (goneAt > 0 && sends == goneAt) {
            message.failure = goneRc;
            return kMidiOk;
        }
        // Several losses on the same send merge: spans [10,20) and [40,50) give lostFrom 10,
        // lostTo 50 and both spans listed.
        for (const Loss& l : losses)
            if (l.send == sends) {
                message.lostFrom = message.lostSpans.empty() ? l.from : std::min(message.lostFrom.load(), l.from);
                message.lostTo = std::max(message.lostTo.load(), l.to);
                message.lostSpans.emplace_back(l.from, l.to);
            }
    }
    switch (done) {
    case Done::Immediate:
        message.settled = true;
        message.done = true;
        if (outputCallback) outputCallback(kMidiOutDone);
        break;
    case Done::NoticeOnly:
        if (outputCallback) outputCallback(kMidiOutDone);
        break;
    case Done::Delayed:
        // The thread holds the message by reference and a copy of the callback. UnprepareLong and
        // CloseOutput join it, so the message must stay prepared until it fires.
        doneThreads.emplace_back([&message, callback = outputCallback, delay = doneDelayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            message.settled = true;
            message.done = true;
            if (callback) callback(kMidiOutDone);
        });
        break;
    case Done::Never:
        break;
    }
    // The hook runs after the done handling, so with Immediate a reply scheduled here follows the
    // done notice.
    if (onSend) onSend(bytes);
    return kMidiOk;
}

int RecordingDriver::UnprepareLong(MidiLongMessage& message) {
    // A late done notice must not reach a message its owner has taken back.
    JoinDoneThreads();
    if (const int rc = Enter(Call::Unprepare)) return rc;
    if (!message.prepared) return kMidiErrUnprepared;
    message.prepared = false;
    return kMidiOk;
}

void RecordingDriver::JoinDoneThreads() {
    for (auto& t : doneThreads) t.join();
    doneThreads.clear();
}

int RecordingDriver::OpenInput(unsigned device, MidiInputDriver::Callback callback) {
    if (const int rc = Enter(Call::OpenIn)) return rc;
    if (device >= inNames.size() || inNames[device] == kInvalidDeviceName) return kMidiErrBadDevice;
    input.Open(std::move(callback));
    return kMidiOk;
}

int RecordingDriver::PrepareInput(MidiInBuffer& buffer) {
    if (const int rc = Enter(Call::PrepareIn)) return rc;
    return input.Prepare(buffer);
}

int RecordingDriver::AddBuffer(MidiInBuffer& buffer) {
    if (const int rc = Enter(Call::AddBuffer)) return rc;
    return input.Add(buffer);
}

int RecordingDriver::StartInput() {
    if (const int rc = Enter(Call::StartIn)) return rc;
    return input.Start();
}

int RecordingDriver::StopInput() {
    if (const int rc = Enter(Call::StopIn)) return rc;
    return input.Stop();
}

int RecordingDriver::ResetInput() {
    if (const int rc = Enter(Call::ResetIn)) return rc;
    return input.Reset();
}

int RecordingDriver::UnprepareInput(MidiInBuffer& buffer) {
    if (const int rc = Enter(Call::UnprepareIn)) return rc;
    return input.Unprepare(buffer);
}

int RecordingDriver::CloseInput() {
    if (const int rc = Enter(Call::CloseIn)) return rc;
    return input.Close();
}

// Pieces cycle and a size of 0 counts as 1; the last piece is clipped. For 10 bytes with pieces
// {3,0} that gives 3, 1, 3, 1, 2. Unplugging stops delivery between pieces.
void RecordingDriver::Deliver(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
    size_t at = 0;
    for (size_t k = 0; at < bytes.size(); ++k) {
        if (unplugged) return;
        const size_t n = pieces.empty() ? bytes.size() : std::max<size_t>(1, pieces[k % pieces.size()]);
        const size_t take = std::min(n, bytes.size() - at);
        input.Deliver(bytes.data() + at, take);
        at += take;
    }
}

void RecordingDriver::Reply(std::vector<uint8_t> bytes, std::vector<size_t> pieces, int delayMs) {
    std::lock_guard lock(mutex);
    replyThreads.emplace_back([this, bytes = std::move(bytes), pieces = std::move(pieces), delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        Deliver(bytes, pieces);
    });
}

// The threads are taken out under the lock and joined outside it. A reply thread's delivery can
// reach Enter through AddBuffer, and Enter locks the same mutex. Replies scheduled during the join
// wait for a later call.
void RecordingDriver::WaitForReplies() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex);
        threads.swap(replyThreads);
    }
    for (auto& t : threads) t.join();
}

// The loop polls every 5 ms. With waitForBytes 0 it ends at once and whileOpen runs straight away.
// The answer is load whatever arrived.
bool ScriptedTransfers::Wait(VF1MIDI& midi) {
    if (onOpen) onOpen();
    const auto start = std::chrono::steady_clock::now();
    while (midi.ReceivedCount() < waitForBytes &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (whileOpen) whileOpen();
    countAtEnd = midi.ReceivedCount();
    return load;
}

bool ScriptedTransfers::RunReceivePatch(VF1MIDI& midi, PatchTarget target) {
    ++opened;
    // As the dialog does: the counter starts from zero before the request leaves.
    midi.ResetReceivedCount();
    if (!midi.RequestPatch(target)) return false;
    return Wait(midi);
}

// Unlike RunReceivePatch it leaves the counter as it stands.
bool ScriptedTransfers::RunReceiveBank(VF1MIDI& midi, int expected) {
    ++opened;
    expectedBytes = expected;
    return Wait(midi);
}

// It keeps pointers to the caller's variables, which are used until EndSendBank drops them.
void ScriptedTransfers::BeginSendBank(const int& patchesSent, bool& cancel) {
    patches = &patchesSent;
    cancelFlag = &cancel;
    sendBankOpen = true;
}

// The cancel flag is set on the update whose number equals cancelAfterChunks: 2 cancels on the
// second chunk. The default -1 never matches.
void ScriptedTransfers::UpdateSendBank() {
    progress.push_back(*patches);
    if (static_cast<int>(progress.size()) == cancelAfterChunks) *cancelFlag = true;
}

void ScriptedTransfers::EndSendBank() {
    patches = nullptr;
    cancelFlag = nullptr;
    sendBankOpen = false;
}
