/*
 * Turns the caller's buffer calls and the driver's incoming bytes into filled buffers returned
 * through the callback. Open, Add and Start set up state under `mutex`. The driver calls Deliver,
 * which keeps the bytes aside before the first start and otherwise passes them to DeliverLocked.
 * DeliverLocked takes queued buffers one at a time, fills them byte by byte, and hands each back.
 * `deliverMutex` keeps one delivery at a time and orders it against Start, Reset and Close, while
 * `mutex` is released before any callback.
 */
#include "midi/drivers/MidiInputQueue.h"

#include <algorithm>

#include "model/SysEx.h"

void MidiInputQueue::Open(MidiInputDriver::Callback cb) {
    {
        // Both locks are taken together, deadlock-free, so that no delivery runs while the state
        // is being reset.
        std::scoped_lock lock(deliverMutex, mutex);
        callback = std::move(cb);
        queue.clear();
        current = nullptr;
        fill = 0;
        inSysEx = false;
        started = false;
        everStarted = false;
        early.clear();
        open = true;
    }
    if (callback) callback(kMidiInOpen, nullptr);
}

bool MidiInputQueue::IsOpen() const {
    std::lock_guard lock(mutex);
    return open;
}

size_t MidiInputQueue::QueuedCount() const {
    std::lock_guard lock(mutex);
    return queue.size();
}

int MidiInputQueue::Prepare(MidiInBuffer& buffer) {
    std::lock_guard lock(mutex);
    if (!open) return kMidiErrInvalidHandle;
    // Prepare caps the length at kMidiInBufferSize because DeliverLocked writes `data[fill++]`
    // until `fill` reaches `length`.
    if (buffer.length == 0 || buffer.length > kMidiInBufferSize) return kMidiErrInvalidParam;
    buffer.prepared = true;
    return kMidiOk;
}

int MidiInputQueue::Add(MidiInBuffer& buffer) {
    std::lock_guard lock(mutex);
    if (!open) return kMidiErrInvalidHandle;
    if (!buffer.prepared) return kMidiErrUnprepared;
    // A buffer already waiting or being filled is refused, so the same buffer never sits in the
    // queue twice.
    if (std::find(queue.begin(), queue.end(), &buffer) != queue.end() || current == &buffer)
        return kMidiErrStillPlaying;
    buffer.bytesRecorded.store(0, std::memory_order_relaxed);
    queue.push_back(&buffer);
    return kMidiOk;
}

int MidiInputQueue::Start() {
    // Start holds `deliverMutex` throughout, so a Deliver arriving now waits until the early bytes
    // are in, and order is kept.
    std::lock_guard deliverLock(deliverMutex);
    {
        std::lock_guard lock(mutex);
        if (!open) return kMidiErrInvalidHandle;
        started = true;
        everStarted = true;
    }
    // What came before the start is taken in first, before anything the driver delivers now.
    std::vector<uint8_t> kept;
    kept.swap(early);
    if (!kept.empty()) DeliverLocked(kept.data(), kept.size());
    return kMidiOk;
}

int MidiInputQueue::Stop() {
    std::lock_guard lock(mutex);
    if (!open) return kMidiErrInvalidHandle;
    started = false;
    return kMidiOk;
}

int MidiInputQueue::Reset() {
    std::lock_guard deliverLock(deliverMutex);
    std::deque<MidiInBuffer*> returned;
    {
        std::lock_guard lock(mutex);
        if (!open) return kMidiErrInvalidHandle;
        started = false;
        // The partly filled buffer goes back with a count of 0: its bytes so far are not reported.
        if (current) returned.push_back(current);
        for (MidiInBuffer* b : queue) returned.push_back(b);
        queue.clear();
        current = nullptr;
        fill = 0;
        inSysEx = false;
        // Bytes that come after a reset are not kept for the next start.
        everStarted = true;
    }
    early.clear();
    for (MidiInBuffer* b : returned) HandBack(b, 0);
    return kMidiOk;
}

int MidiInputQueue::Unprepare(MidiInBuffer& buffer) {
    std::lock_guard lock(mutex);
    if (!open) return kMidiErrInvalidHandle;
    if (std::find(queue.begin(), queue.end(), &buffer) != queue.end() || current == &buffer)
        return kMidiErrStillPlaying;
    buffer.prepared = false;
    return kMidiOk;
}

int MidiInputQueue::Close() {
    MidiInputDriver::Callback cb;
    {
        std::scoped_lock lock(deliverMutex, mutex);
        if (!open) return kMidiErrInvalidHandle;
        // Buffers still queued are simply forgotten: the caller owns them.
        queue.clear();
        current = nullptr;
        started = false;
        open = false;
        early.clear();
        cb = std::move(callback);
        callback = nullptr;
    }
    if (cb) cb(kMidiInClose, nullptr);
    return kMidiOk;
}

MidiInBuffer* MidiInputQueue::TakeBuffer() {
    std::lock_guard lock(mutex);
    // Returning null while stopped makes the rest of a delivery drop its bytes, even when Stop
    // lands between Deliver's check and DeliverLocked.
    if (!started || queue.empty()) return nullptr;
    MidiInBuffer* b = queue.front();
    queue.pop_front();
    current = b;
    fill = 0;
    return b;
}

void MidiInputQueue::HandBack(MidiInBuffer* buffer, int bytes) {
    buffer->bytesRecorded.store(bytes, std::memory_order_release);
    if (callback) callback(kMidiInLongData, buffer);
}

void MidiInputQueue::Deliver(const uint8_t* bytes, size_t n) {
    std::lock_guard deliverLock(deliverMutex);
    {
        std::lock_guard lock(mutex);
        if (!open) return;
        if (!started) {
            // A piece that would overflow the limit is dropped whole, and a later smaller one may
            // still fit: with 262140 bytes kept, 10 more (262150 > 262144) are dropped, but 4 are
            // kept.
            if (!everStarted && early.size() + n <= kEarlyBytes) early.insert(early.end(), bytes, bytes + n);
            return;
        }
    }
    DeliverLocked(bytes, n);
}

void MidiInputQueue::DeliverLocked(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        const SysExByte role = ClassifySysExByte(b, inSysEx);
        if (role == SysExByte::Skip) continue;
        if (role == SysExByte::Interrupt) {
            // A status byte ends a message that never saw its F7; the bytes so far stay delivered.
            inSysEx = false;
            continue;
        }
        if (role == SysExByte::Start) inSysEx = true;
        if (current == nullptr && TakeBuffer() == nullptr) {
            // No buffer queued: the byte is lost, as it would be on the wire.
            if (b == kSysExEnd) inSysEx = false;
            continue;
        }
        // `fill` stays below `length` here, because a buffer is handed back the moment `fill`
        // reaches it.
        current->data[fill++] = b;
        const bool end = b == kSysExEnd;
        if (end) inSysEx = false;
        // For a 4-byte buffer and F0 41 10 42 12 F7, the first buffer returns F0 41 10 42 with 4,
        // and the next returns 12 F7 with 2.
        if (end || fill >= current->length) {
            MidiInBuffer* done = current;
            const int count = static_cast<int>(fill);
            {
                // `current` is cleared under `mutex` because Add, Unprepare and Reset read it
                // there.
                std::lock_guard lock(mutex);
                current = nullptr;
                fill = 0;
            }
            HandBack(done, count);
        }
    }
}
