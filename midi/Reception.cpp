#include "midi/Reception.h"

#include <algorithm>
#include <cstring>

#include "midi/SysExMessages.h"

namespace {

// The parts of a patch answer, by the count kept before them: the answer as the unit gives it
// (messages 2 and 3), or as a single-patch file holds it (messages 1 to 3, then the closing
// message).
constexpr int kSecondAlone = 0;
constexpr int kThirdAfterSecond = kImageMessage2.Size();                       // 255
constexpr int kSecondAfterFirst = kImageMessage1.Size();                       // 175
constexpr int kThirdAfterBoth = kImageMessage1.Size() + kImageMessage2.Size(); // 430
constexpr int kClosingAfterImage = kPatchImageSize;                            // 585

} // namespace

void ReplyGatherer::Begin(Awaited what, const PatchAddressBytes& start_, int deviceId_, uint8_t* destination_,
                          int capacity_, std::atomic<int>& count_) {
    awaited = what;
    start = start_;
    deviceId = deviceId_;
    destination = destination_;
    capacity = capacity_;
    count = &count_;
    dumpEnded.store(false, std::memory_order_release);
    length = 0;
    gathering = false;
    tooLong = false;
}

void ReplyGatherer::Take(std::span<const uint8_t> bytes) {
    const auto store = [this](uint8_t b) {
        if (length < kLongestUnitMessage) message[static_cast<size_t>(length++)] = b;
        else tooLong = true;
    };
    // The bytes are split as the input splits them; a message that never sees its F7 is not kept.
    for (const uint8_t b : bytes) {
        switch (ClassifySysExByte(b, gathering)) {
        case SysExByte::Start:
            gathering = true;
            tooLong = false;
            length = 0;
            store(b);
            break;
        case SysExByte::Data:
            store(b);
            break;
        case SysExByte::End:
            store(b);
            gathering = false;
            if (!tooLong) Finish();
            break;
        case SysExByte::Interrupt:
            gathering = false;
            break;
        case SysExByte::Skip:
            break;
        }
    }
}

void ReplyGatherer::Finish() {
    const int kept = count->load(std::memory_order_acquire);
    if (!Awaits(kept)) return;
    // The whole count, so that a dump that overflows the destination shows as more than it holds.
    if (kept + length <= capacity)
        std::memcpy(destination + kept, message.data(), static_cast<size_t>(length));
    count->store(kept + length, std::memory_order_release);
    if (awaited == Awaited::Bank && length == kTerminatorSize && At(kBulkEndAddress))
        dumpEnded.store(true, std::memory_order_release);
}

bool ReplyGatherer::FromTheUnit(bool anyDevice) const {
    return length >= kMessageOverhead && message[1] == kManufacturerId &&
           (anyDevice || message[kDeviceIdByte] == deviceId) && message[3] == kModelId1 &&
           message[4] == kModelId2 && message[kCommandByte] == kCommandDT1;
}

bool ReplyGatherer::At(const PatchAddressBytes& address) const {
    return std::equal(address.begin(), address.end(), message.begin() + kAddressByte);
}

bool ReplyGatherer::Awaits(int kept) const {
    switch (awaited) {
    case Awaited::Bank:
        return FromTheUnit(true);
    case Awaited::Global:
        return kept == 0 && FromTheUnit(false) && length == kGlobalReplySize && At(kGlobalAddress);
    case Awaited::Patch:
        break;
    }
    if (!FromTheUnit(false)) return false;
    const bool atStart = At(start);
    switch (kept) {
    case kSecondAlone:
        return atStart && (length == kImageMessage1.Size() || length == kImageMessage2.Size());
    case kSecondAfterFirst:
        return atStart && length == kImageMessage2.Size();
    case kThirdAfterSecond:
    case kThirdAfterBoth:
        return At(AddressPlus(start, kImageMessage3.addressOffset)) && length == kImageMessage3.Size();
    case kClosingAfterImage:
        return (At(kEditBufferEndAddress) || At(kBulkEndAddress)) && length == kTerminatorSize;
    default:
        // The answer is whole (410 or 598 bytes): what comes after it is not part of it.
        return false;
    }
}

