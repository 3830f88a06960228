#include "midi/MessageRun.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <vector>

#include "midi/SysExMessages.h"

namespace {

// A patch's bytes at linear address base: which slot that is, if it is one a patch starts at.
std::optional<int> SlotAt(int linear) {
    static const std::array<int, kPatchCount> slotStarts = [] {
        std::array<int, kPatchCount> starts{};
        for (int i = 0; i < kPatchCount; ++i) starts[static_cast<size_t>(i)] = LinearAddress(PatchAddress(i));
        return starts;
    }();
    if (linear == LinearAddress(kEditBufferAddress)) return kEditBufferSlot;
    const auto found = std::find(slotStarts.begin(), slotStarts.end(), linear);
    if (found == slotStarts.end()) return std::nullopt;
    return static_cast<int>(found - slotStarts.begin());
}

// A patch being put together from the messages that carry it.
struct Assembly {
    int base = 0;
    RunPatch patch;
    std::bitset<kPatchDataSize> covered;
};

class Assembler {
  public:
    explicit Assembler(MessageRun& run) : run(run) {}

    void Message(std::span<const uint8_t> m) {
        ++run.messages;
        if (m.size() < static_cast<size_t>(kMessageOverhead) + 1 || !IsUnitFrame(m.data(), m.back()) ||
            m[kCommandByte] != kCommandDT1)
            return;
        ++run.unitMessages;
        const PatchAddressBytes address{m[kAddressByte], m[kAddressByte + 1], m[kAddressByte + 2]};
        const auto data = m.subspan(kMessageHeaderSize, m.size() - kMessageOverhead);
        const bool checksumRight = SysExChecksum(address, data) == m[m.size() - 2];
        const int linear = LinearAddress(address);

        // Slots lie more than a patch apart, so a message either continues the open patch or starts
        // another. A message that carries bytes the patch has already, and carries them otherwise
        // (both with right checksums), is another patch's: message 2 repeats message 1's header
        // half, and a patch is only made of messages that agree.
        const bool continues = open && linear >= open->base &&
                               linear + static_cast<int>(data.size()) <= open->base + kPatchDataSize &&
                               !(checksumRight && open->patch.checksumsRight &&
                                 Contradicts(static_cast<size_t>(linear - open->base), data));
        if (!continues) {
            Drop();
            const std::optional<int> slot = SlotAt(linear);
            if (!slot || data.size() > static_cast<size_t>(kPatchDataSize)) return;
            open = Assembly{linear, RunPatch{{}, *slot, true}, {}};
            if (*slot != kEditBufferSlot && !slotsSeen.test(static_cast<size_t>(*slot))) {
                slotsSeen.set(static_cast<size_t>(*slot));
                ++run.memorySlots;
            }
        }
        const auto offset = static_cast<size_t>(linear - open->base);
        std::copy(data.begin(), data.end(), open->patch.data.begin() + static_cast<long>(offset));
        for (size_t i = 0; i < data.size(); ++i) open->covered.set(offset + i);
        open->patch.checksumsRight = open->patch.checksumsRight && checksumRight;
        if (open->covered.all()) {
            run.patches.push_back(open->patch);
            open.reset();
        }
    }

    // Whether the message's bytes at offset differ from bytes the open patch has already.
    bool Contradicts(size_t offset, std::span<const uint8_t> data) const {
        for (size_t i = 0; i < data.size(); ++i)
            if (open->covered.test(offset + i) && open->patch.data[offset + i] != data[i]) return true;
        return false;
    }

    // A patch begun and not finished when another begins or the bytes end.
    void Drop() {
        if (open) ++run.unfinished;
        open.reset();
    }

  private:
    MessageRun& run;
    std::optional<Assembly> open;
    std::bitset<kPatchCount> slotsSeen;
};

} // namespace

MessageRun ReadMessageRun(std::span<const uint8_t> bytes) {
    MessageRun run;
    Assembler assembler(run);
    // The message as the receiver keeps it: real-time bytes inside it pass by and are not part of it.
    std::vector<uint8_t> message;
    bool open = false;
    for (const uint8_t b : bytes) {
        switch (ClassifySysExByte(b, open)) {
        case SysExByte::Start:
            message.assign(1, b);
            open = true;
            break;
        case SysExByte::Data:
            message.push_back(b);
            break;
        case SysExByte::End:
            message.push_back(b);
            assembler.Message(message);
            open = false;
            break;
        case SysExByte::Interrupt:
            open = false;
            break;
        case SysExByte::Skip:
            break;
        }
    }
    assembler.Drop();
    return run;
}
