#pragma once
// The Controller In: a listener on the device a knob box or a keyboard's encoders send on, beside
// the unit's own In. Its messages are queued for the thread that turns them into edits (the
// window's, the tool's main thread), which takes them all at once; only channel messages are kept.
// When the device's port goes away (its program ended, the cable was pulled) the owner asks
// ListenAgain now and then, which finds the device by its name once it is back.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/MidiDriver.h"

class ControllerInput {
  public:
    struct Message {
        std::vector<uint8_t> bytes;
        int64_t ms = 0; // when it arrived, on the steady clock
    };
    // Called on the listener's thread when a message is queued to an empty queue: the owner's cue
    // to take them (once per batch, however fast they come).
    using Wake = std::function<void()>;

    // driver is called only on the owner's thread, as listeners ask.
    ControllerInput(MidiDriver& driver, Wake wake = {});
    ~ControllerInput();
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;

    // Listens to In device index; kMidiOk, or why not. The device's name is kept for ListenAgain.
    int Open(unsigned index);
    void Close();
    // Heard now: a listener whose port is there.
    bool Listening() const;
    // The device listened to, by name; empty when none is open.
    const std::string& Name() const { return name; }
    // Once the port went away: looks for the device by its name again (at most every 250 ms) and
    // listens to it when it is back. True when it is heard again.
    bool ListenAgain();

    // Every message queued so far, in order.
    std::vector<Message> Take();
    // Waits until a message is queued or the deadline passed; true when one is.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

    // More than this many messages waiting: the oldest go (a consumer that far behind takes the
    // latest positions rather than a backlog).
    static constexpr size_t kQueueLimit = 1 << 16;

  private:
    void Hear(const uint8_t* bytes, size_t n);

    MidiDriver& driver;
    Wake wake;
    std::unique_ptr<MidiListener> listener;
    unsigned device = 0;
    std::string name;
    std::chrono::steady_clock::time_point lookedAgain{};
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<Message> queue;
};
