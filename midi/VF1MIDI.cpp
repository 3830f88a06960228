#include "midi/VF1MIDI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "model/PatchImage.h"
#include "model/Report.h"
#include "model/VF1Effect.h"

namespace {

std::unique_ptr<VF1MIDI>& InstancePtr() {
    static std::unique_ptr<VF1MIDI> instance;
    return instance;
}

// What a failed transfer could not do: "Unable to send MIDI patch/parameter.  Make sure you've
// selected a valid MIDI Out Device."
std::string UnableTo(const char* what, const char* direction) {
    return Format("Unable to %s.  Make sure you've selected a valid MIDI %s Device.", what, direction);
}
constexpr const char* kSendWhat = "send MIDI patch/parameter";

// A failed driver call's message: the call ("midiInOpen(), rc = 2") and what could not be done.
std::string CallFailed(const std::string& call, const char* what, const char* direction) {
    return Format("Error in MIDI call %s.\n\n%s", call.c_str(), UnableTo(what, direction).c_str());
}

// A result code, with the driver's words on the transport when it has any: "6 (the JACK server
// stopped running (...))".
std::string RcText(int rc, const std::string& trouble) {
    return trouble.empty() ? Format("%d", rc) : Format("%d (%s)", rc, trouble.c_str());
}

std::string CallError(const char* call, int rc) {
    return Format("%s, rc = %d", call, rc);
}

constexpr const char* kSendFinishFailed =
    "Error finishing MIDI send, in call %s.  You may be unable to perform any "
    "more MIDI transfers until you restart the program or your MIDI device.";
constexpr const char* kReceiveFinishFailed = "Error finishing MIDI reception, in call %s.  You may be unable "
                                             "to perform any more MIDI transfers until you "
                                             "restart the program or your MIDI device.";

} // namespace

namespace {
thread_local int turnDepth = 0;
} // namespace

TransactionTurn::TransactionTurn(TransactionGate* gate_)
    : gate(gate_ != nullptr && turnDepth == 0 && !gate_->OnOwnThread() ? gate_ : nullptr) {
    ++turnDepth;
    if (gate) gate->Enter();
}

TransactionTurn::~TransactionTurn() {
    if (gate) gate->Leave();
    --turnDepth;
}

MidiFlags& SharedMidiFlags() {
    static MidiFlags flags;
    return flags;
}

VF1MIDI::VF1MIDI() = default;

VF1MIDI& VF1MIDI::Instance() {
    auto& instance = InstancePtr();
    if (!instance) instance.reset(new VF1MIDI());
    return *instance;
}

void VF1MIDI::Release() {
    InstancePtr().reset();
}

void VF1MIDI::SetDriver(MidiDriver* d) {
    const TransactionTurn turn(gate);
    if (d != driver) CloseOutput();
    driver = d;
}

int VF1MIDI::GetNumInDevs() {
    const TransactionTurn turn(gate);
    return driver ? static_cast<int>(driver->InDeviceNames().size()) : 0;
}
int VF1MIDI::GetNumOutDevs() {
    const TransactionTurn turn(gate);
    return driver ? static_cast<int>(driver->OutDeviceNames().size()) : 0;
}
std::vector<std::string> VF1MIDI::GetInDevNames() {
    const TransactionTurn turn(gate);
    return driver ? driver->InDeviceNames() : std::vector<std::string>{};
}
std::vector<std::string> VF1MIDI::GetOutDevNames() {
    const TransactionTurn turn(gate);
    return driver ? driver->OutDeviceNames() : std::vector<std::string>{};
}

void VF1MIDI::SetInDevice(unsigned index) {
    const TransactionTurn turn(gate);
    inDevice = index;
}

void VF1MIDI::SetDeviceID(int id) {
    const TransactionTurn turn(gate);
    deviceId = id & 0xFF;
}

void VF1MIDI::SetOutDevice(unsigned index) {
    const TransactionTurn turn(gate);
    if (index != outDevice) CloseOutput();
    outDevice = index;
}

namespace {
void OutputCallback(int notice) {
    auto& f = SharedMidiFlags();
    if (notice == kMidiOutOpen) f.opened = true;
    else if (notice == kMidiOutClose) f.closed = true;
    else if (notice == kMidiOutDone) f.done = true;
}
} // namespace

bool VF1MIDI::OpenOutput() {
    const TransactionTurn turn(gate);
    auto& flags = SharedMidiFlags();
    flags.opened = false;
    if (lfoDialog && lfoDialog->IsRunning()) {
        lfoDialog->Stop();
        while (lfoDialog->StreamBusy()) SleepMs(timings.lfoStopPollMs);
    }
    // Only a help: an In device that cannot be opened leaves the send as it would be without it.
    if (listenWhileSending && driver && !inputOpen && !listening)
        listening = driver->OpenInput(inDevice, [](int, MidiInBuffer*) {}) == kMidiOk;
    const int rc = driver ? driver->OpenOutput(outDevice, OutputCallback) : kMidiErrBadDevice;
    if (rc != kMidiOk) {
        StopListening();
        const std::string trouble = driver ? driver->DeviceTrouble(true, outDevice) : std::string{};
        ShowMessage(Format("Error opening MIDI output device - midiOutOpen() rc = %s.\n\n%s",
                           RcText(rc, trouble).c_str(), UnableTo(kSendWhat, "Out").c_str()),
                    MessageStyle::Error);
        outputOpen = false;
        return false;
    }
    outputOpen = true;
    WaitFor(timings.notice, [&] { return flags.opened.load(); });
    return true;
}

void VF1MIDI::CloseOutput() {
    const TransactionTurn turn(gate);
    if (!outputOpen || driver == nullptr) return;
    auto& flags = SharedMidiFlags();
    flags.closed = false;
    const int rc = driver->CloseOutput();
    if (rc != kMidiOk) {
        ShowMessage(Format("Error closing opened MIDI output device - midiOutClose() rc = %d.\n\nYou may "
                           "experience MIDI issues until you restart the program or your MIDI device.",
                           rc),
                    MessageStyle::Error);
        return;
    }
    outputOpen = false;
    StopListening();
    WaitFor(timings.notice, [&] { return flags.closed.load(); });
}

void VF1MIDI::StopListening() {
    if (!std::exchange(listening, false) || driver == nullptr) return;
    driver->CloseInput();
}

namespace {
// Why a message did not go out, with the call that started it: "midiOutLongMsg(), rc = 6 (the
// JACK server has gone away)".
std::string FailedCall(const char* call, int rc, const MidiPortState& state) {
    return state.reason.empty() ? Format("%s, rc = %d", call, rc)
                                : Format("%s, rc = %d (%s)", call, rc, state.reason.c_str());
}

constexpr const char* kMayBeIncomplete =
    "A period of the MIDI transport was dropped while the %s went out (an xrun of the JACK server): "
    "the transfer may be incomplete.  Send it again.";
} // namespace

std::vector<FoundUnit> VF1MIDI::FindUnits() {
    const TransactionTurn turn(gate);
    if (!driver) return {};
    if (lfoDialog && lfoDialog->IsRunning()) {
        lfoDialog->Stop();
        while (lfoDialog->StreamBusy()) SleepMs(timings.lfoStopPollMs);
    }
    CloseOutput();
    if (outputOpen || inputOpen) return {};
    return ::FindUnits(*driver, deviceId);
}

// An output whose port went away is let go and the device opened afresh: a unit that is back
// (plugged in again, its program started again) is reached, and one still gone fails to open. A
// server that went away is said so by the send itself.
bool VF1MIDI::OutputReady() {
    if (outputOpen && driver && driver->OutputState().failure == kMidiErrNoDevice) CloseOutput();
    return outputOpen || OpenOutput();
}

namespace {
// A send that went again because an xrun may have dropped it, and arrived: said on stderr (the
// program's log), not to the user, who has what was sent.
void NoteResent(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}
} // namespace

bool VF1MIDI::SendMessage(std::span<const uint8_t> bytes, const MidiWait& wait, Delivery delivery,
                          const char* what) {
    if (!OutputReady()) return false;
    // A patch, a parameter or a block whose periods an xrun may have dropped goes once more,
    // whole: each of its messages is a complete write to the same place.
    for (int round = 0;; ++round) {
        const SendResult result = SendOnce(bytes, wait, delivery);
        if (result == SendResult::Sent) {
            if (round > 0)
                NoteResent(Format("The %s was sent again: an xrun of the JACK server may have dropped it.", what));
            return true;
        }
        if (result == SendResult::Failed) return false;
        if (round > 0) {
            ShowMessage(Format(kMayBeIncomplete, what), MessageStyle::Error);
            return false;
        }
    }
}

VF1MIDI::SendResult VF1MIDI::SendOnce(std::span<const uint8_t> bytes, const MidiWait& wait, Delivery delivery) {
    // What is left of the pause behind the last short message.
    SleepUntil(nextSend);
    const size_t size = std::min(bytes.size(), outBuffer.size());
    std::copy_n(bytes.begin(), size, outBuffer.begin());
    outMessage.data = outBuffer.data();
    outMessage.size = size;
    outMessage.prepared = false;
    outMessage.done = false;
    int rc = driver->PrepareLong(outMessage);
    if (rc != kMidiOk) {
        ShowMessage(CallFailed(Format("midiOutPrepareHeader(), rc = %d", rc), kSendWhat, "Out"),
                    MessageStyle::Error);
        return SendResult::Failed;
    }
    auto& flags = SharedMidiFlags();
    flags.done = false;
    const auto handedOver = std::chrono::steady_clock::now();
    rc = driver->SendLong(outMessage);
    if (rc != kMidiOk) {
        driver->UnprepareLong(outMessage);
        ShowMessage(CallFailed(FailedCall("midiOutLongMsg()", rc, driver->OutputState()), kSendWhat, "Out"),
                    MessageStyle::Error);
        return SendResult::Failed;
    }
    auto over = [&] { return flags.done.load() || outMessage.failure.load() != 0; };
    MidiWait untilDone = wait;
    untilDone.settleMs = 0;
    // A driver that fails a message itself on a deadline of its own is heard out.
    if (!WaitFor(untilDone, over) && driver->SendGraceMs() > 0)
        WaitFor(MidiWait{wait.stepMs, 0, driver->SendGraceMs()}, over);
    // The port or its server went away under the message: it did not arrive.
    if (const int failure = outMessage.failure.load()) {
        driver->UnprepareLong(outMessage);
        ShowMessage(
            CallFailed(FailedCall("midiOutLongMsg()", failure, driver->OutputState()), kSendWhat, "Out"),
            MessageStyle::Error);
        return SendResult::Failed;
    }
    if (flags.done.load()) {
        // A patch: the unit takes a moment to store it, and nothing else goes meanwhile. Short
        // messages keep their spacing from one hand-over to the next; the sender goes on at once,
        // and the next one waits out what is left of it.
        if (delivery == Delivery::Patch) SleepMs(wait.settleMs);
        else nextSend = handedOver + std::chrono::milliseconds(wait.settleMs);
    }
    if (delivery != Delivery::Done && outMessage.done.load()) {
        WaitFor(timings.settle, [&] { return outMessage.settled.load(); });
        if (!LostSpans(outMessage).empty()) {
            driver->UnprepareLong(outMessage);
            return SendResult::MayBeLost;
        }
    }
    if (!outMessage.done.load())
        ShowMessage(
            "Incomprehensible error!  midiOutLongMsg() returned OK and MOM_DONE was received, but the "
            "MIDIHDR's MHDR_DONE flagwasn't sent.  Attempting to ignore and continue...",
            MessageStyle::Warning);
    // The bytes went out, but a header the driver won't give back is a failed send.
    if (driver->UnprepareLong(outMessage) != kMidiOk) {
        ShowMessage(Format(kSendFinishFailed, "midiOutUnprepareHeader()"), MessageStyle::Error);
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

bool VF1MIDI::SendEditBuffer(const PatchData& data, Delivered delivered) {
    if (!SendPatch(data, PatchTarget::EditBuffer())) return false;
    if (delivered) delivered();
    return true;
}

bool VF1MIDI::SendParameter(int address, int value, int width) {
    const TransactionTurn turn(gate);
    return SendMessage(ParameterMessage(address, value, width, deviceId), timings.shortSend, Delivery::Short,
                       "parameter");
}

bool VF1MIDI::SendChannelMessage(std::span<const uint8_t> bytes) {
    const TransactionTurn turn(gate);
    return SendMessage(bytes, timings.shortSend);
}

bool VF1MIDI::SendBlock(VF1Effect& block) {
    const TransactionTurn turn(gate);
    std::array<uint8_t, kStreamHalfSize> bytes{};
    PatchStream stream(bytes.data(), kStreamHalfSize);
    const int n = block.WriteStream(stream);
    return SendBlockStream(block.GetAddress(), std::span(bytes).first(static_cast<size_t>(n)));
}

bool VF1MIDI::SendBlockStream(int address, std::span<const uint8_t> stream) {
    const TransactionTurn turn(gate);
    return SendMessage(BlockMessage(address, stream, deviceId), timings.shortSend, Delivery::Short, "block");
}

bool VF1MIDI::SendPatch(const PatchData& data, PatchTarget target) {
    const TransactionTurn turn(gate);
    return SendMessage(PatchSendMessages(data, target, deviceId), timings.longSend, Delivery::Patch, "patch");
}

bool VF1MIDI::RequestPatch(PatchTarget target) {
    const TransactionTurn turn(gate);
    return SendMessage(PatchRequestMessage(PatchStartAddress(target), deviceId), timings.shortSend);
}

bool VF1MIDI::SetGlobal(const GlobalRecord& global) {
    const TransactionTurn turn(gate);
    return SendMessage(GlobalMessage(global.Bytes(), deviceId), timings.shortSend);
}

void VF1MIDI::InputCallback(int notice, MidiInBuffer* buffer) {
    auto& flags = SharedMidiFlags();
    if (notice == kMidiInOpen) {
        flags.opened = true;
        return;
    }
    if (notice == kMidiInClose) {
        flags.closed = true;
        return;
    }
    if (notice != kMidiInLongData || buffer == nullptr) return;
    int index = -1;
    for (int i = 0; i < kInputBufferCount; ++i)
        if (&inBuffers[static_cast<size_t>(i)] == buffer) index = i;
    if (index < 0) return;
    const int n = buffer->bytesRecorded.load(std::memory_order_acquire);
    if (n <= 0) return;
    const int capacity = rxCapacity.load(std::memory_order_relaxed);
    // Once the target is full (or the reception over), buffers stop circulating.
    if (rxCount.load(std::memory_order_relaxed) >= capacity) return;
    gatherer.Take(std::span<const uint8_t>(buffer->data.data(), static_cast<size_t>(n)));
    RequeueInputBuffer(index);
}

void VF1MIDI::RequeueInputBuffer(int index) {
    MidiInBuffer& b = inBuffers[static_cast<size_t>(index)];
    b.length = kMidiInBufferSize;
    b.bytesRecorded.store(0, std::memory_order_relaxed);
    const int rc = driver->AddBuffer(b);
    // Raised on the driver's thread: the message waits for the end of the reception.
    if (rc != kMidiOk) requeueFailure.store(rc);
}

void VF1MIDI::ReportRequeueFailure() {
    const int rc = requeueFailure.exchange(0);
    if (rc != 0)
        ShowMessage(
            Format("Error while reallocating MIDI input buffer to the pool.  midiInAddBuffer() rc = %d.  The "
                   "MIDI receive operation may fail.You may be unable to perform any more MIDI transfers "
                   "until you restart the program or your MIDI device.",
                   rc),
            MessageStyle::Error);
}

bool VF1MIDI::OpenReception(int buffers, ReplyGatherer::Awaited awaited, const PatchAddressBytes& start,
                            uint8_t* destination, int capacity, std::string& callError) {
    auto& flags = SharedMidiFlags();
    flags.opened = false;
    requeueFailure = 0;
    // The reception takes the input over from the listening of a send.
    StopListening();
    int rc = driver ? driver->OpenInput(inDevice,
                                        [this](int notice, MidiInBuffer* b) { InputCallback(notice, b); })
                    : kMidiErrBadDevice;
    if (rc != kMidiOk) {
        const std::string trouble = driver ? driver->DeviceTrouble(false, inDevice) : std::string{};
        callError = "midiInOpen(), rc = " + RcText(rc, trouble);
        return false;
    }
    inputOpen = true;
    WaitFor(timings.notice, [&] { return flags.opened.load(); });
    gatherer.Begin(awaited, start, deviceId, destination, capacity, rxCount);
    rxCapacity = capacity;
    rxCount = 0;
    for (int j = 0; j < buffers; ++j) {
        MidiInBuffer& b = inBuffers[static_cast<size_t>(j)];
        b.data.fill(0);
        b.length = kMidiInBufferSize;
        b.bytesRecorded = 0;
        b.prepared = false;
        if ((rc = driver->PrepareInput(b)) != kMidiOk) {
            callError = CallError("midiInPrepareHeader()", rc);
            return false;
        }
        if ((rc = driver->AddBuffer(b)) != kMidiOk) {
            callError = CallError("midiInAddBuffer()", rc);
            return false;
        }
    }
    if ((rc = driver->StartInput()) != kMidiOk) {
        callError = CallError("midiInStart()", rc);
        return false;
    }
    return true;
}

bool VF1MIDI::EndReception(Teardown order, int buffers, const std::string& callError_, const char* what) {
    std::string teardownError;
    std::string callError = callError_;
    // A port that stopped working under the reception fails it, saying how far it got.
    if (inputOpen && callError.empty()) {
        const MidiPortState state = driver->InputState();
        if (state.failure != 0)
            callError = Format("midiInStart(), rc = %d (%s after %d bytes)", state.failure,
                               state.reason.c_str(), ReceivedCount());
        inputMayHaveLost = state.mayHaveLost;
    }
    if (inputOpen) {
        auto step = [&](int rc, const char* name) {
            if (rc != kMidiOk && teardownError.empty()) teardownError = name;
        };
        const char* unprepareName =
            order == Teardown::Patch ? "midiInUnPrepareHeader()" : "midiInUnprepareHeader()";
        auto unprepareAll = [&] {
            for (int j = 0; j < buffers; ++j) {
                MidiInBuffer& b = inBuffers[static_cast<size_t>(j)];
                if (b.prepared) step(driver->UnprepareInput(b), unprepareName);
            }
        };
        step(driver->ResetInput(), "midiInReset()");
        if (order == Teardown::Global) {
            unprepareAll();
            step(driver->StopInput(), "midiInStop()");
        } else {
            step(driver->StopInput(), "midiInStop()");
            unprepareAll();
        }
        auto& flags = SharedMidiFlags();
        flags.closed = false;
        step(driver->CloseInput(), "midiInClose()");
        inputOpen = false;
        // The destination belongs to the reception that ends: nothing more is written into it.
        rxCapacity = 0;
        if (order != Teardown::Global) WaitFor(timings.notice, [&] { return flags.closed.load(); });
    }
    ReportRequeueFailure();
    if (!callError.empty()) {
        ShowMessage(CallFailed(callError, what, "In"), MessageStyle::Error);
        return false;
    }
    // A teardown error fails the transfer like any other: one message, nothing taken.
    if (!teardownError.empty()) {
        ShowMessage(Format(kReceiveFinishFailed, teardownError.c_str()), MessageStyle::Error);
        return false;
    }
    return true;
}

GlobalReception VF1MIDI::GetGlobal() {
    const TransactionTurn turn(gate);
    std::array<uint8_t, kGlobalReplySize> reply{};
    std::string callError;
    if (OpenReception(1, ReplyGatherer::Awaited::Global, kGlobalAddress, reply.data(), kGlobalReplySize,
                      callError) &&
        SendMessage(GlobalRequestMessage(deviceId), timings.shortSend))
        WaitFor(timings.globalReply, [&] { return ReceivedCount() >= kGlobalReplySize || InputFailed(); });
    // Torn down fully on every path, so the input is free for the next transfer.
    if (!EndReception(Teardown::Global, 1, callError, "receive Global info")) return {};
    if (ReceivedCount() != kGlobalReplySize) return {ReceiveResult::Cancelled};
    // The answer itself, changed on the way: its values are not the unit's.
    if (!MessageChecksumRight(reply)) {
        ShowMessage("The global settings arrived damaged: their checksum is wrong.", MessageStyle::Error);
        return {};
    }
    return {ReceiveResult::Received,
            GlobalRecord::FromBytes(std::span(reply).subspan<kMessageHeaderSize, kGlobalSize>())};
}

PatchReception VF1MIDI::ReceivePatch(PatchTarget target) {
    const TransactionTurn turn(gate);
    constexpr int kBuffers = 4;
    std::string callError;
    bool load = false;
    if (OpenReception(kBuffers, ReplyGatherer::Awaited::Patch, PatchStartAddress(target), rxPatch.data(),
                      kPatchFileSize, callError))
        load = dialogs && dialogs->RunReceivePatch(*this, target);
    // The reply is taken apart only once the input has stopped writing into it.
    if (!EndReception(Teardown::Patch, kBuffers, callError, "receive patch")) return {};
    if (!load) return {ReceiveResult::Cancelled};
    PatchReception reception{ReceiveResult::Received, {}, ReceivedCount()};
    if (reception.bytes != kPatchReplySize && reception.bytes != kPatchFileSize) {
        ShowMessage(
            inputMayHaveLost
                ? "Didn't receive the right number of bytes for a Patch.  Cancelling reception.\n\n" +
                      Format(kMayBeIncomplete, "reply")
                : std::string("Didn't receive the right number of bytes for a Patch.  Cancelling reception."),
            MessageStyle::Error);
        return {};
    }
    // What was kept is the answer, in order: a 598-byte dump has the single-patch file's layout,
    // whose first message is checked too but whose closing message, like a file's, carries nothing.
    const int start = reception.bytes == kPatchReplySize ? kImageMessage2.start : 0;
    std::vector<int> wrong;
    for (int i = 0; i < static_cast<int>(kImageMessages.size()); ++i) {
        const ImageMessage& m = kImageMessages[static_cast<size_t>(i)];
        if (m.start < start) continue;
        const auto message =
            std::span(rxPatch).subspan(static_cast<size_t>(m.start - start), static_cast<size_t>(m.Size()));
        if (!MessageChecksumRight(message)) wrong.push_back(i);
    }
    if (!wrong.empty()) {
        ShowMessage(
            Format("The patch arrived damaged: %s.  Cancelling reception.", WrongChecksumText(wrong).c_str()),
            MessageStyle::Error);
        return {};
    }
    ReplyToPatchData(std::span(rxPatch)
                         .subspan(static_cast<size_t>(kImageMessage2.start - start))
                         .first<kPatchReplySize>(),
                     reception.data);
    return reception;
}

BankReception VF1MIDI::ReceiveBank(int capacity) {
    const TransactionTurn turn(gate);
    std::vector<uint8_t> dump(static_cast<size_t>(std::max(capacity, 0)));
    std::string callError;
    bool load = false;
    if (OpenReception(kInputBufferCount, ReplyGatherer::Awaited::Bank, {}, dump.data(),
                      static_cast<int>(dump.size()), callError))
        load = dialogs && dialogs->RunReceiveBank(*this, kBankImagesSize);
    if (!EndReception(Teardown::Bank, kInputBufferCount, callError, "receive bank")) return {};
    const int count = ReceivedCount();
    if (!load) return {ReceiveResult::Cancelled, {}, count};
    // A dump that lost messages on the way is shorter; once it has ended, what came of it is taken
    // apart slot by slot, and only the slots that arrived damaged are lost.
    if (count < kBankImagesSize && !DumpEnded()) return {ReceiveResult::Failed, {}, count};
    dump.resize(std::min(dump.size(), static_cast<size_t>(count)));
    return {ReceiveResult::Received, std::move(dump), count};
}

bool VF1MIDI::SendBank(std::span<const uint8_t> bank) {
    const TransactionTurn turn(gate);
    // A slot that would reach the unit as a broken message leaves it a mix of old and new data.
    if (!CheckBankImages(bank.first(std::min(bank.size(), static_cast<size_t>(kBankImagesSize))),
                         "The bank was not sent."))
        return false;
    if (!OutputReady()) return false;
    SleepUntil(nextSend);
    const int total = static_cast<int>(bank.size());
    int sent = 0;
    int patchesSent = 0;
    bool cancel = false;
    if (dialogs) dialogs->BeginSendBank(patchesSent, cancel);
    // Each chunk has a header of its own: the driver may still hold the last one when a chunk's
    // wait runs out at MIDI speed.
    std::vector<std::unique_ptr<MidiLongMessage>> chunks;
    std::vector<int> starts;
    std::string callError;
    auto& flags = SharedMidiFlags();
    while (sent < total && !cancel) {
        auto chunk = std::make_unique<MidiLongMessage>();
        chunk->data = bank.data() + sent;
        chunk->size = static_cast<size_t>(std::min(kBankChunkSize, total - sent));
        chunk->resendable = true;
        int rc = driver->PrepareLong(*chunk);
        if (rc != kMidiOk) {
            callError = CallError("midiOutPrepareHeader()", rc);
            break;
        }
        flags.done = false;
        rc = driver->SendLong(*chunk);
        if (rc != kMidiOk) {
            driver->UnprepareLong(*chunk);
            callError = FailedCall("midiOutLongMsg()", rc, driver->OutputState());
            break;
        }
        WaitFor(timings.bankChunk, [&] { return chunk->done.load() || chunk->failure.load() != 0; });
        const int failure = chunk->failure.load();
        chunks.push_back(std::move(chunk));
        starts.push_back(sent);
        // The port or its server went away: the chunks before this one are what the unit has.
        if (failure != 0) {
            callError = FailedCall("midiOutLongMsg()", failure, driver->OutputState());
            break;
        }
        sent += static_cast<int>(chunks.back()->size);
        patchesSent += static_cast<int>(chunks.back()->size) / kPatchImageSize;
        if (dialogs) dialogs->UpdateSendBank();
    }
    // A chunk whose wait ran out may still fail or never go out: the bank is whole only once
    // each has gone out.
    bool stuck = false;
    if (callError.empty() && !cancel) {
        int before = 0;
        for (auto& c : chunks) {
            WaitFor(timings.bankChunkOut, [&] { return c->done.load() || c->failure.load() != 0; });
            const int failure = c->failure.load();
            stuck = failure == 0 && !c->done.load();
            if (failure != 0 || stuck) {
                callError = FailedCall("midiOutLongMsg()", stuck ? kMidiErrStillPlaying : failure,
                                       driver->OutputState());
                patchesSent = before;
                break;
            }
            before += static_cast<int>(c->size) / kPatchImageSize;
        }
    }
    // A port that went away under the bank, or a chunk that never left: how far it got.
    if (!callError.empty() && (stuck || driver->OutputState().failure != 0))
        callError += Format(" after %d of %d patches", patchesSent, kPatchCount);
    // The patches whose messages went out in periods an xrun may have dropped.
    std::vector<int> lost;
    if (callError.empty() && !cancel) {
        for (size_t i = 0; i < chunks.size(); ++i) {
            const MidiLongMessage& c = *chunks[i];
            WaitFor(timings.settle, [&] { return c.settled.load(); });
            for (const auto& [from, to] : LostSpans(c)) {
                const int first = (starts[i] + static_cast<int>(from)) / kPatchImageSize;
                const int last = (starts[i] + static_cast<int>(to) - 1) / kPatchImageSize;
                for (int p = first; p <= last; ++p) lost.push_back(p);
            }
        }
    }
    if (dialogs) dialogs->EndSendBank();
    bool unprepared = true;
    for (auto& c : chunks) unprepared = driver->UnprepareLong(*c) == kMidiOk && unprepared;
    if (!callError.empty()) {
        ShowMessage(CallFailed(callError, "send bank", "Out"), MessageStyle::Error);
        return false;
    }
    if (!unprepared) {
        ShowMessage(Format(kSendFinishFailed, "midiOutUnprepareHeader()"), MessageStyle::Error);
        return false;
    }
    return lost.empty() || ResendLostPatches(bank, std::move(lost));
}

// Each patch is complete DT1 writes to its own slot, so a patch sent twice is stored once. The
// end of the bulk goes again behind the patches sent again. A machine that drops periods on every
// round gets ten before the send is given up as incomplete.
bool VF1MIDI::ResendLostPatches(std::span<const uint8_t> bank, std::vector<int> lost) {
    constexpr int kRounds = 10;
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    std::set<int> resent;
    for (int round = 0; round < kRounds && !lost.empty(); ++round) {
        const MidiWait& calm = timings.calm;
        unsigned long xruns = driver->OutputState().xruns;
        for (int quiet = 0, t = 0; quiet < calm.settleMs && t < calm.limitMs; t += calm.stepMs) {
            SleepMs(calm.stepMs);
            const unsigned long now = driver->OutputState().xruns;
            quiet = now == xruns ? quiet + calm.stepMs : 0;
            xruns = now;
        }
        std::vector<uint8_t> bytes;
        std::vector<int> offsets; // where each patch starts in bytes
        for (int p : lost) {
            offsets.push_back(static_cast<int>(bytes.size()));
            if (p < kPatchCount) {
                const auto image = bank.subspan(static_cast<size_t>(p) * kPatchImageSize, kPatchImageSize);
                bytes.insert(bytes.end(), image.begin(), image.end());
                resent.insert(p);
            }
        }
        const auto end = bank.subspan(std::min(bank.size(), static_cast<size_t>(kBankImagesSize)));
        bytes.insert(bytes.end(), end.begin(), end.end());
        MidiLongMessage message;
        message.data = bytes.data();
        message.size = bytes.size();
        message.resendable = true;
        int rc = driver->PrepareLong(message);
        if (rc == kMidiOk && (rc = driver->SendLong(message)) != kMidiOk) driver->UnprepareLong(message);
        if (rc != kMidiOk) {
            ShowMessage(
                CallFailed(FailedCall("midiOutLongMsg()", rc, driver->OutputState()), "send bank", "Out"),
                MessageStyle::Error);
            return false;
        }
        WaitFor(timings.bankChunk, [&] { return message.done.load() || message.failure.load() != 0; });
        if (message.done.load()) WaitFor(timings.settle, [&] { return message.settled.load(); });
        const int failure = message.failure.load();
        const auto spans = LostSpans(message);
        driver->UnprepareLong(message);
        if (failure != 0) {
            ShowMessage(CallFailed(FailedCall("midiOutLongMsg()", failure, driver->OutputState()),
                                   "send bank", "Out"),
                        MessageStyle::Error);
            return false;
        }
        auto touched = [&spans](size_t start, size_t stop) {
            return std::any_of(spans.begin(), spans.end(),
                               [&](const auto& span) { return span.first < stop && span.second > start; });
        };
        std::vector<int> again;
        for (size_t i = 0; i < lost.size(); ++i) {
            const size_t start = static_cast<size_t>(offsets[i]);
            const size_t stop = i + 1 < lost.size() ? static_cast<size_t>(offsets[i + 1]) : bytes.size();
            if (touched(start, stop)) again.push_back(lost[i]);
        }
        // The end of the bulk goes behind every round; it alone makes a round when only it was
        // dropped.
        if (again.empty() && touched(bytes.size() - end.size(), bytes.size())) again.push_back(kPatchCount);
        lost = std::move(again);
    }
    if (!lost.empty()) {
        ShowMessage(Format(kMayBeIncomplete, "bank"), MessageStyle::Error);
        return false;
    }
    if (!resent.empty())
        NoteResent(Format("%d patches were sent again: an xrun of the JACK server may have dropped them.",
                          static_cast<int>(resent.size())));
    return true;
}
