/*
 * Emulates the unit on the far side of a MIDI link. Receive splits incoming bytes into SysEx
 * messages and channel messages. Handle checks each SysEx frame, device id and checksum, then,
 * under memoryMutex, either answers an RQ1 request from memory or stores DT1 data into the global
 * block, the edit buffer or a patch slot. Answers and hand-started transfers go onto sendQueue,
 * which the sender thread started by the constructor drains in order, honouring each entry's
 * notBefore and the pacing rate. Every message also reaches the listener as a Received through
 * Report.
 */
#include "midi/drivers/VirtualUnit.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "midi/SysExMessages.h"
#include "model/PatchImage.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

// Patch addresses are turned into 7-bit linear numbers so that Locate can find a slot with plain
// arithmetic; kSlotSpan is the linear distance from one patch address to the next.
const int kEditBufferLinear = LinearAddress(kEditBufferAddress);
const int kGroupBLinear = LinearAddress(PatchAddress(kGroupSize));
const int kSlotSpan = LinearAddress(PatchAddress(1));

// True only when the body is exactly the three size bytes: a longer or shorter body is not a
// request for that block.
bool IsRequestFor(std::span<const uint8_t> body, const std::array<uint8_t, 3>& size) {
    return body.size() == size.size() && std::equal(size.begin(), size.end(), body.begin());
}

} // namespace

PatchData FreshPatchData(int algorithmNumber, const std::string& name) {
    VF1Algorithm algorithm(algorithmNumber);
    algorithm.SetName(name);
    PatchData data{};
    algorithm.WritePatchData(data.data());
    return data;
}

VirtualUnit::VirtualUnit(Transmit transmit_, int bytesPerSecond, int deviceId_)
    : transmit(std::move(transmit_)), pacing(bytesPerSecond), deviceId(deviceId_) {
    // Algorithms cycle through the rows: slot i gets row i % kAlgorithmCount.
    for (int i = 0; i < kPatchCount; ++i)
        memory[static_cast<size_t>(i)] =
            FreshPatchData(AlgorithmAtRow(i % kAlgorithmCount), std::string("Init ") + SlotName(i));
    // The edit buffer starts as a copy of slot 0.
    editBuffer = memory[0];
    // The Global section's defaults: 100% out level, 0 dB threshold, 100% reverb, first output,
    // 120 BPM, Direct Mix off.
    const int defaults[6] = {50, 20, 50, 0, 120, 0};
    // Each default is nibble-encoded into 4 bytes at offset 4*i, so the six values fill the first
    // 24 bytes of global.
    for (int i = 0; i < 6; ++i) std::memcpy(global.data() + 4 * i, NibbleEncode16(defaults[i]).data(), 4);
    // Started last, once every member the loop uses is initialised.
    sender = std::thread([this] { SenderLoop(); });
}

VirtualUnit::~VirtualUnit() {
    {
        std::lock_guard lock(sendMutex);
        // Set under the lock so that the sender's wait predicates cannot miss it; messages still
        // queued are abandoned, and Flush waiters wake as well.
        stopping = true;
    }
    sendCv.notify_all();
    sender.join();
}

void VirtualUnit::SetListener(Listener l) {
    std::lock_guard lock(memoryMutex);
    listener = std::move(l);
}

void VirtualUnit::Receive(const uint8_t* bytes, size_t n) {
    // The messages are split as the program's own receiver splits them.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (ClassifySysExByte(b, inMessage)) {
        case SysExByte::Start:
            // A new F0 while a message is open drops the open one, logged with endedBy F0.
            if (inMessage) Drop(incoming, b);
            incoming.assign(1, b);
            beyond = 0;
            inMessage = true;
            channelStatus = 0;
            break;
        case SysExByte::Data:
            // Bytes past the limit are only counted, so a runaway message cannot grow incoming
            // without bound.
            if (incoming.size() < static_cast<size_t>(kLongestUnitMessage)) incoming.push_back(b);
            else ++beyond;
            break;
        case SysExByte::End:
            inMessage = false;
            // The +1 counts the F7. A message holding limit-1 kept bytes and no overflow gives
            // limit-1+0+1 = limit, which passes; one more byte drops it.
            if (incoming.size() + beyond + 1 > static_cast<size_t>(kLongestUnitMessage)) {
                Drop(incoming, 0);
                break;
            }
            incoming.push_back(b);
            Handle(incoming);
            break;
        case SysExByte::Interrupt:
            inMessage = false;
            Drop(incoming, b);
            // The status byte that ended the message starts the channel message it belongs to.
            HandleChannelByte(b);
            break;
        case SysExByte::Skip:
            // Real-time bytes (F8..FF) never reach the channel parser, so they do not break
            // running status; bytes skipped inside a SysEx message are ignored.
            if (!inMessage && b < 0xF8) HandleChannelByte(b);
            break;
        }
    }
}

// Channel messages between the SysEx messages. The unit takes Control Changes (which the MIDI
// LFO sends) and passes over the rest.
void VirtualUnit::HandleChannelByte(uint8_t b) {
    // System common status clears running status.
    if (b >= 0xF0) {
        channelStatus = 0;
        return;
    }
    if (b >= 0x80) {
        channelStatus = b;
        channelCount = 0;
        return;
    }
    // Data with no status to belong to is ignored.
    if (channelStatus == 0) return;
    channelData[channelCount++] = b;
    // Masking with E0 matches C0..DF (program change, channel pressure), which carry one data
    // byte; 0xB3 & 0xE0 = 0xA0, so a Control Change needs two.
    const size_t needed = (channelStatus & 0xE0) == 0xC0 ? 1 : 2;
    if (channelCount < needed) return;
    // The status stays: under running status the next two data bytes make another Control Change.
    channelCount = 0;
    if ((channelStatus & 0xF0) != 0xB0) return;
    controllers++;
    Received info;
    info.controller = true;
    info.bytes = {channelStatus, channelData[0], channelData[1]};
    info.length = 3;
    Report(info);
}

// The edit buffer range is checked first. Otherwise the group is chosen by kGroupBLinear, and rel
// = 2*kSlotSpan + 5 gives slot group*kGroupSize + 2 at offset 5; offsets in the gap past
// kPatchDataSize are rejected.
bool VirtualUnit::Locate(int linear, int& slot, int& offset) const {
    if (linear >= kEditBufferLinear && linear < kEditBufferLinear + kPatchDataSize) {
        slot = -1;
        offset = linear - kEditBufferLinear;
        return true;
    }
    const int group = linear >= kGroupBLinear ? 1 : 0;
    const int rel = linear - group * kGroupBLinear;
    if (rel < 0 || rel >= kGroupSize * kSlotSpan || rel % kSlotSpan >= kPatchDataSize) return false;
    slot = group * kGroupSize + rel / kSlotSpan;
    offset = rel % kSlotSpan;
    return true;
}

VirtualUnit::Received VirtualUnit::Describe(const std::vector<uint8_t>& m) {
    Received info;
    info.length = m.size();
    // A message shorter than the header keeps command and address at zero.
    if (m.size() >= kMessageHeaderSize) {
        info.command = m[kCommandByte];
        info.address = {m[kAddressByte], m[kAddressByte + 1], m[kAddressByte + 2]};
    }
    return info;
}

// The listener is copied under the lock so SetListener may swap it from another thread, and it is
// called outside the lock so it can call Patch or Global without deadlock.
void VirtualUnit::Report(const Received& info) {
    Listener l;
    {
        std::lock_guard lock(memoryMutex);
        l = listener;
    }
    if (l) l(info);
}

void VirtualUnit::Drop(const std::vector<uint8_t>& m, uint8_t endedBy) {
    Received info = Describe(m);
    info.endedBy = endedBy;
    // A too-long message ended by F7 also counts its F7 and the bytes past the limit; the status
    // byte that interrupted a message is not part of it.
    info.length += beyond + (endedBy == 0 ? 1 : 0);
    info.tooLong = endedBy == 0;
    bad++;
    Report(info);
}

void VirtualUnit::Handle(const std::vector<uint8_t>& m) {
    Received info = Describe(m);
    // More than the overhead means at least one data byte.
    info.frameOk = m.size() > kMessageOverhead && IsUnitFrame(m.data(), m.back()) &&
                   m[kDeviceIdByte] == deviceId &&
                   (info.command == kCommandDT1 || info.command == kCommandRQ1);
    if (m.size() >= kMessageOverhead) {
        const auto body =
            std::span<const uint8_t>(m.data() + kMessageHeaderSize, m.size() - kMessageOverhead);
        // The checksum is checked even when the frame fails, so the log shows both results.
        info.checksumOk = SysExChecksum(info.address, body) == m[m.size() - 2];
    }
    const bool ok = info.frameOk && info.checksumOk;
    (ok ? good : bad)++;
    if (!ok) {
        Report(info);
        return;
    }
    const uint8_t* data = m.data() + kMessageHeaderSize;
    const size_t n = m.size() - kMessageOverhead;
    const PatchAddressBytes address = info.address;
    std::vector<uint8_t> reply;
    {
        std::lock_guard lock(memoryMutex);
        if (info.command == kCommandRQ1) {
            // A global request must name the global address and the global size exactly; a patch
            // request must start at offset 0 of a slot or of the edit buffer, or it gets no
            // answer.
            if (address == kGlobalAddress && IsRequestFor({data, n}, kGlobalRequestSize)) {
                reply = GlobalMessage(global, deviceId);
            } else if (IsRequestFor({data, n}, kPatchRequestSize)) {
                int slot = 0;
                int offset = 0;
                if (Locate(LinearAddress(address), slot, offset) && offset == 0)
                    reply = PatchReplyMessages(slot < 0 ? editBuffer : memory[static_cast<size_t>(slot)],
                                               address, deviceId);
            }
        } else if (address == kGlobalAddress && n == global.size()) {
            std::memcpy(global.data(), data, n);
        } else if (address[0] == kRealTimeArea) {
            // Real-time edits land in the edit buffer at their patch data offset.
            const int offset = address[1] * 128 + address[2];
            for (size_t i = 0; i < n && offset + static_cast<int>(i) < kPatchDataSize; ++i)
                editBuffer[static_cast<size_t>(offset) + i] = data[i];
        } else if (address != kEditBufferEndAddress && address != kBulkEndAddress) {
            int slot = 0;
            int offset = 0;
            if (Locate(LinearAddress(address), slot, offset)) {
                PatchData& target = slot < 0 ? editBuffer : memory[static_cast<size_t>(slot)];
                // Locate checks only the first byte, so the copy stops at the end of the patch
                // data.
                for (size_t i = 0; i < n && offset + static_cast<int>(i) < kPatchDataSize; ++i)
                    target[static_cast<size_t>(offset) + i] = data[i];
            }
        }
    }
    // Logged before any answer is queued.
    Report(info);
    // A full patch answer is split in two, and only the first part is delayed.
    if (reply.size() == kPatchReplySize) EnqueuePatchReply(reply);
    else if (!reply.empty()) Enqueue(std::move(reply), replyDelayMs.load());
}

void VirtualUnit::EnqueuePatchReply(const std::vector<uint8_t>& reply) {
    // A patch answer travels as its two messages.
    const auto second = reply.begin() + kImageMessage2.Size();
    Enqueue(std::vector<uint8_t>(reply.begin(), second), replyDelayMs.load());
    // No delay is needed: the queue is served in order, so this part still follows the first.
    Enqueue(std::vector<uint8_t>(second, reply.end()));
}

void VirtualUnit::SendBankDump() {
    // The images are built under memoryMutex and queued after it is released.
    std::vector<std::vector<uint8_t>> messages;
    {
        std::lock_guard lock(memoryMutex);
        for (int i = 0; i < kPatchCount; ++i) {
            const PatchImage image =
                PatchImageMessages(memory[static_cast<size_t>(i)], PatchAddress(i), deviceId);
            for (const ImageMessage& m : kImageMessages)
                messages.emplace_back(image.begin() + m.start, image.begin() + m.start + m.Size());
        }
    }
    const ClosingMessageBytes end = EndOfBulkMessage(deviceId);
    messages.emplace_back(end.begin(), end.end());
    for (auto& m : messages) Enqueue(std::move(m));
}

void VirtualUnit::SendPatchByHand(int slot) {
    std::vector<uint8_t> reply;
    {
        std::lock_guard lock(memoryMutex);
        const PatchAddressBytes base = slot < 0 ? kEditBufferAddress : PatchAddress(slot);
        reply = PatchReplyMessages(slot < 0 ? editBuffer : memory[static_cast<size_t>(slot)], base, deviceId);
    }
    EnqueuePatchReply(reply);
}

void VirtualUnit::Enqueue(std::vector<uint8_t> bytes, int delayMs) {
    {
        std::lock_guard lock(sendMutex);
        // notBefore is fixed now; because the queue is FIFO, a later entry with an earlier time
        // still waits its turn.
        sendQueue.push_back({std::move(bytes), std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs)});
    }
    sendCv.notify_all();
}

void VirtualUnit::Flush() {
    std::unique_lock lock(sendMutex);
    // Also returns when the unit is stopping, so a waiter cannot hang on a queue that will never
    // drain.
    sendCv.wait(lock, [this] { return (sendQueue.empty() && !sending) || stopping; });
}

void VirtualUnit::SenderLoop() {
    for (;;) {
        std::vector<uint8_t> bytes;
        {
            std::unique_lock lock(sendMutex);
            sendCv.wait(lock, [this] { return stopping || !sendQueue.empty(); });
            if (stopping) return;
            // A delayed answer holds back what comes after it, as a busy unit does.
            const auto notBefore = sendQueue.front().notBefore;
            // wait_until returns the predicate, which is true only when stopping; a timeout means
            // the time has come.
            if (sendCv.wait_until(lock, notBefore, [this] { return stopping; })) return;
            bytes = std::move(sendQueue.front().bytes);
            sendQueue.pop_front();
            // Set before unlocking, so Flush cannot return between the pop and the transmit.
            sending = true;
        }
        const int rate = pacing.load();
        // At wire speed a message has fully arrived only after its last byte's time.
        if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(bytes.size() * 1000000LL / rate));
        // Called without either lock held.
        if (transmit) transmit(bytes.data(), bytes.size());
        {
            std::lock_guard lock(sendMutex);
            sending = false;
        }
        sendCv.notify_all();
    }
}

PatchData VirtualUnit::Patch(int slot) const {
    std::lock_guard lock(memoryMutex);
    return slot < 0 ? editBuffer : memory[static_cast<size_t>(slot)];
}

void VirtualUnit::SetPatch(int slot, const PatchData& data) {
    std::lock_guard lock(memoryMutex);
    (slot < 0 ? editBuffer : memory[static_cast<size_t>(slot)]) = data;
}

std::array<uint8_t, kGlobalSize> VirtualUnit::Global() const {
    std::lock_guard lock(memoryMutex);
    return global;
}

std::vector<uint8_t> VirtualUnit::BankFile() const {
    std::vector<uint8_t> file;
    file.reserve(kBankFileSize);
    std::lock_guard lock(memoryMutex);
    for (int i = 0; i < kPatchCount; ++i) {
        const PatchImage image =
            PatchImageMessages(memory[static_cast<size_t>(i)], PatchAddress(i), deviceId);
        file.insert(file.end(), image.begin(), image.end());
    }
    const ClosingMessageBytes end = EndOfBulkMessage(deviceId);
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

bool VirtualUnit::LoadBankFile(const std::vector<uint8_t>& bytes) {
    // Only the images are required; the trailing end-of-bulk message is not checked. They are
    // parsed into a temporary, so a failure leaves memory as it was. The edit buffer and global
    // stay as they are.
    if (bytes.size() < static_cast<size_t>(kBankImagesSize)) return false;
    std::array<PatchData, kPatchCount> loaded{};
    for (int i = 0; i < kPatchCount; ++i) {
        PatchImage image{};
        std::memcpy(image.data(), bytes.data() + kPatchImageSize * i, kPatchImageSize);
        if (!ParseImageData(image, ChecksumRepair::None, loaded[static_cast<size_t>(i)])) return false;
    }
    std::lock_guard lock(memoryMutex);
    memory = loaded;
    return true;
}
