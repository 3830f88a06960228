/*
 * Listens on one In device through a driver listener, keeps only channel messages and queues them
 * for another thread to take. Open and ListenAgain install a listener whose callback runs Hear on
 * the driver's thread, while Take and WaitUntil run on the consumer's side; both sides share the
 * queue, the mutex and the condition variable. The remembered name lets ListenAgain reopen the
 * device after its port fails. Close clears that name, so nothing is reopened afterwards.
 */
#include "midi/ControllerInput.h"

#include "midi/DeviceChoice.h"

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ControllerInput::ControllerInput(MidiDriver& driver_, Wake wake_) : driver(driver_), wake(std::move(wake_)) {}

ControllerInput::~ControllerInput() {
    Close();
}

int ControllerInput::Open(unsigned index) {
    // Closing first stops the old listener's callbacks before a new one exists; if the open then
    // fails, the input stays closed with an empty name.
    Close();
    const std::vector<std::string> names = driver.InDeviceNames();
    if (index >= names.size()) return kMidiErrBadDevice;
    int rc = kMidiOk;
    listener = driver.Listen(index, [this](const uint8_t* b, size_t n, int64_t) { Hear(b, n); }, rc);
    // A null listener with rc still at kMidiOk is reported as kMidiErrNotReady, so a failure never
    // returns kMidiOk.
    if (!listener) return rc == kMidiOk ? kMidiErrNotReady : rc;
    device = index;
    name = names[index];
    return kMidiOk;
}

void ControllerInput::Close() {
    // No callback runs once the listener is gone.
    listener.reset();
    name.clear();
}

bool ControllerInput::Listening() const {
    return listener && listener->Failure() == kMidiOk;
}

bool ControllerInput::ListenAgain() {
    // There is nothing to look for when no device is open, or while the current listener still
    // works.
    if (name.empty() || Listening()) return false;
    const auto now = std::chrono::steady_clock::now();
    // lookedAgain starts at the clock's epoch, so the first try passes; a try at 100 ms after one
    // at 0 ms returns false.
    if (now - lookedAgain < std::chrono::milliseconds(250)) return false;
    lookedAgain = now;
    const DeviceChoice found = ResolveDevice(driver.InDeviceNames(), static_cast<int>(device), name);
    // A Replaced or Gone outcome is never listened to, so a different device now at the old index
    // is not taken for the lost one.
    if (found.outcome != DeviceChoice::Outcome::Kept && found.outcome != DeviceChoice::Outcome::Moved) return false;
    int rc = kMidiOk;
    std::unique_ptr<MidiListener> fresh = driver.Listen(
        static_cast<unsigned>(found.index), [this](const uint8_t* b, size_t n, int64_t) { Hear(b, n); }, rc);
    // The failed listener stays in place until the new one is known to work, and the name is
    // unchanged, so later calls try again.
    if (!fresh || fresh->Failure() != kMidiOk) return false;
    listener = std::move(fresh);
    device = static_cast<unsigned>(found.index);
    return true;
}

void ControllerInput::Hear(const uint8_t* bytes, size_t n) {
    // Channel messages only: a controller's clock, its sense of being alive and its exclusive
    // messages are no edits.
    if (n == 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
    bool first = false;
    {
        std::lock_guard lock(mutex);
        first = queue.empty();
        // Dropping before pushing keeps the size at or below kQueueLimit.
        if (queue.size() >= kQueueLimit) queue.pop_front();
        // A channel message has at most three bytes, so anything longer is cut there.
        queue.push_back({std::vector<uint8_t>(bytes, bytes + std::min<size_t>(n, 3)), SteadyMs()});
    }
    queued.notify_one();
    // The wake fires only when the queue goes from empty to non-empty, so it happens once per
    // batch until Take empties the queue again.
    if (first && wake) wake();
}

std::vector<ControllerInput::Message> ControllerInput::Take() {
    std::lock_guard lock(mutex);
    // Moving everything out and clearing under one lock means the next message Hear adds lands in
    // an empty queue and wakes the owner again.
    std::vector<Message> taken(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    return taken;
}

bool ControllerInput::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    // The predicate returns true at once when messages are already waiting, and it guards against
    // spurious wakeups.
    return queued.wait_until(lock, deadline, [this] { return !queue.empty(); });
}
