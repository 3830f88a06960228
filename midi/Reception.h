#pragma once
// What a reception keeps of the bytes that arrive. The input hands over exclusive messages in
// buffers of any size; each message is gathered whole, never more of it than the longest message
// the unit sends, and kept only when it is part of what the transaction waits for: the unit's
// answer to the request, from the unit (manufacturer 41, model 00 23, the configured device ID,
// DT1) at the addresses asked for, or a bank dump's messages. Anything else is passed over and the
// wait goes on. Checksums are not judged here: a kept message with a wrong one is the answer,
// arrived damaged, for the transaction to refuse.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "midi/SysExMessages.h"
#include "model/PatchLayout.h"

class ReplyGatherer {
  public:
    enum class Awaited {
        Patch,  // messages 2 and 3 of the patch at start (410 bytes), or, as a single-patch file
                // has them, messages 1 to 3 and a closing message (598 bytes); once, in that order
        Global, // the global record (35 bytes), once
        Bank,   // every DT1 message of the unit, whatever its device ID and address
    };

    // Starts a reception into destination. The kept count lives in count, which the user
    // interface reads and may set back to 0: the next message kept then starts at the
    // destination's beginning again.
    void Begin(Awaited what, const PatchAddressBytes& start, int deviceId, uint8_t* destination, int capacity,
               std::atomic<int>& count);
    // The input's thread: the bytes of one filled buffer, as they arrived.
    void Take(std::span<const uint8_t> bytes);
    // Whether a bank reception has kept the end-of-bulk message (70 00 00).
    bool DumpEnded() const { return dumpEnded.load(std::memory_order_acquire); }

  private:
    // A message that has ended with F7: kept or passed over.
    void Finish();
    // Whether the message gathered is the next part of what is awaited, the count being kept.
    bool Awaits(int kept) const;
    bool FromTheUnit(bool anyDevice) const;
    bool At(const PatchAddressBytes& address) const;

    Awaited awaited = Awaited::Bank;
    PatchAddressBytes start{};
    int deviceId = 0;
    uint8_t* destination = nullptr;
    int capacity = 0;
    std::atomic<int>* count = nullptr;
    std::atomic<bool> dumpEnded{false};

    std::array<uint8_t, kLongestUnitMessage> message{};
    int length = 0;
    bool gathering = false; // inside a message, F0 seen
    bool tooLong = false;   // the message passed the longest the unit sends: it goes by unkept
};

