#include "library/BankReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "midi/SysExMessages.h"
#include "model/PatchImage.h"
#include "model/Report.h"

namespace {

// The lengths of the image's three messages (175, 255 and 155 bytes).
constexpr size_t kFirstLength = kImageMessage1.Size();
constexpr size_t kSecondLength = kImageMessage2.Size();
constexpr size_t kThirdLength = kImageMessage3.Size();

// Searches stay inside the data: a position whose message would run past the end is not found.
std::optional<size_t> FindByte(std::span<const uint8_t> data, size_t from, uint8_t value) {
    for (size_t i = from; i < data.size(); ++i)
        if (data[i] == value) return i;
    return std::nullopt;
}

std::optional<size_t> FindEither(std::span<const uint8_t> data, size_t from, uint8_t a, uint8_t b) {
    for (size_t i = from; i < data.size(); ++i)
        if (data[i] == a || data[i] == b) return i;
    return std::nullopt;
}

// An image taken in: its frames decide whether it is a patch at all, its checksums whether it can
// be trusted. repair recomputes message 1's checksum (a rebuilt message 1 has none of its own).
void Take(BankSlot& slot, std::span<const uint8_t, kPatchImageSize> image, ChecksumRepair repair) {
    std::copy(image.begin(), image.end(), slot.image.begin());
    PatchData scratch{};
    if (!ParseImageData(slot.image, repair, scratch)) {
        slot.finding = SlotFinding::Lost;
        return;
    }
    slot.wrongChecksums = MessagesWithWrongChecksum(slot.image);
    if (!slot.wrongChecksums.empty()) slot.finding = SlotFinding::Damaged;
    else slot.finding = slot.searched ? SlotFinding::Salvaged : SlotFinding::Whole;
}

class SlotReader {
  public:
    explicit SlotReader(std::span<const uint8_t> data) : data(data) {}

    // Reads slot number n from position p on; p moves past a slot found where a bank holds it and
    // stays for the next slot's search otherwise. Gives the position after the slot's last
    // message, or nothing when the slot was lost.
    std::optional<size_t> Read(int n, size_t& p, BankSlot& slot) const {
        const PatchAddressBytes a = PatchAddress(n);
        const size_t length = data.size();
        auto at = [&](size_t i) -> int { return i < length ? data[i] : -1; };
        auto addressed = [&](size_t i) {
            return i + kAddressByte + 2 < length && at(i + kAddressByte) == a[0] &&
                   at(i + kAddressByte + 1) == a[1] && at(i + kAddressByte + 2) == a[2];
        };

        // The slot's first message, by its address.
        while (!(data[p] == kSysExStart && addressed(p)) && p < length - 1) ++p;

        const bool clean =
            p + kPatchImageSize <= length && at(p + kImageMessage1.End()) == kSysExEnd &&
            at(p + kImageMessage2.start) == kSysExStart && at(p + kImageMessage2.End()) == kSysExEnd &&
            at(p + kImageMessage3.start) == kSysExStart && at(p + kImageMessage3.End()) == kSysExEnd;
        if (clean) {
            Take(slot, data.subspan(p).first<kPatchImageSize>(), ChecksumRepair::None);
            p += kPatchImageSize;
            return slot.finding == SlotFinding::Lost ? std::nullopt : std::optional(p);
        }

        // Salvage: look for the 255-byte and the 155-byte message of this slot behind p.
        slot.searched = true;
        std::optional<size_t> m2, m3;
        bool bad = false;
        auto fits = [&](size_t start, size_t n) { return start + n <= length; };
        std::optional<size_t> e = FindByte(data, p + 1, kSysExEnd);
        bool firstOk = false;
        if (!e) {
            bad = true;
        } else {
            const size_t len = *e - p + 1;
            firstOk = len == kFirstLength || len == kSecondLength;
            if (len == kSecondLength) m2 = p;
        }
        std::optional<size_t> s;
        if (!bad) {
            s = FindByte(data, *e + 1, kSysExStart);
            if (!s || *s + kAddressByte + 2 >= length || at(*s + kAddressByte) != a[0] ||
                at(*s + kAddressByte + 1) > a[1] + 1)
                bad = true;
        }
        if (!bad) {
            e = FindByte(data, *e + 2, kSysExEnd);
            if (!e) {
                bad = true;
            } else {
                // An F7 before the message's F0 gives a length that fits no message.
                const auto len = static_cast<long long>(*e) - static_cast<long long>(*s) + 1;
                const auto first = static_cast<long long>(kFirstLength);
                const auto second = static_cast<long long>(kSecondLength);
                if (!firstOk && len != first && len != second) bad = true;
                else if (len == second) m2 = s;
                else if (len == static_cast<long long>(kThirdLength)) m3 = s;
            }
        }
        if (!bad && !m3) {
            s = FindByte(data, *e + 1, kSysExStart);
            if (!s || *s + kAddressByte + 2 >= length || at(*s + kAddressByte) != a[0] ||
                at(*s + kAddressByte + 1) > a[1] + 1) {
                bad = true;
            } else {
                e = FindEither(data, *e + 2, kSysExEnd, kSysExStart);
                if (!e || data[*e] == kSysExStart) bad = true;
                else if (*e - *s + 1 == kThirdLength) m3 = s;
            }
        }
        if (bad || !m2 || !m3 || !fits(*m2, kSecondLength) || !fits(*m3, kThirdLength)) {
            slot.finding = SlotFinding::Lost;
            return std::nullopt;
        }
        // Message 1 is rebuilt from message 2, whose first 164 data bytes it repeats; its checksum
        // is computed as the image is taken.
        PatchImage image{};
        std::memcpy(image.data() + kImageMessage1.start, data.data() + *m2, kFirstLength);
        image[kImageMessage1.End()] = kSysExEnd;
        std::memcpy(image.data() + kImageMessage2.start, data.data() + *m2, kSecondLength);
        std::memcpy(image.data() + kImageMessage3.start, data.data() + *m3, kThirdLength);
        Take(slot, image, ChecksumRepair::MessageOne);
        if (slot.finding == SlotFinding::Lost) return std::nullopt;
        return std::max(*m2 + kSecondLength, *m3 + kThirdLength);
    }

  private:
    std::span<const uint8_t> data;
};

// The end message as the bank's last bytes carry it, from `from` on.
void JudgeEnd(std::span<const uint8_t> data, size_t from, BankRead& read) {
    if (from >= data.size()) {
        read.end = BankEnd::Missing;
        return;
    }
    const std::span<const uint8_t> tail = data.subspan(from);
    // Any device ID is the unit's (a dump carries the one it was asked with), as long as it is a
    // data byte; every other byte is the end-of-bulk message's own.
    const ClosingMessageBytes expected = EndOfBulkMessage(0);
    const size_t n = std::min(tail.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const bool right =
            i == static_cast<size_t>(kDeviceIdByte) ? IsDataByte(tail[i]) : tail[i] == expected[i];
        if (!right) read.endOffsets.push_back(static_cast<int>(from + i));
    }
    read.end = read.endOffsets.empty() && tail.size() >= expected.size() ? BankEnd::Whole : BankEnd::Damaged;
}

} // namespace

std::vector<int> BankRead::SlotsFound(SlotFinding finding) const {
    std::vector<int> found;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].finding == finding) found.push_back(static_cast<int>(i));
    return found;
}

BankRead ReadBank(std::span<const uint8_t> bytes) {
    BankRead read;
    if (bytes.empty() || bytes[0] != kSysExStart) return read;
    read.readable = true;
    const SlotReader reader(bytes);
    size_t p = 0;
    std::optional<size_t> after;
    // Slots the data doesn't reach stay lost, so every patch keeps its place.
    for (int n = 0; n < kPatchCount && p < bytes.size(); ++n)
        after = reader.Read(n, p, read.slots[static_cast<size_t>(n)]);
    if (read.slots.back().finding != SlotFinding::Lost && after) JudgeEnd(bytes, *after, read);
    return read;
}

std::string BankEndText(const BankRead& read, std::span<const uint8_t> bytes) {
    switch (read.end) {
    case BankEnd::Whole:
    case BankEnd::NotJudged:
        return "";
    case BankEnd::Missing:
        return "the end message of the bank is missing";
    case BankEnd::Damaged:
        break;
    }
    if (!read.endOffsets.empty()) {
        std::string text = "the end message of the bank is damaged: ";
        text += read.endOffsets.size() == 1 ? "offset" : "offsets";
        constexpr size_t kShown = 8;
        for (size_t i = 0; i < read.endOffsets.size() && i < kShown; ++i) {
            const int at = read.endOffsets[i];
            text += Format("%s %d (%02XH)", i == 0 ? "" : ",", at, bytes[static_cast<size_t>(at)]);
        }
        if (read.endOffsets.size() > kShown) text += Format(" and %zu more", read.endOffsets.size() - kShown);
        return text;
    }
    return "the end message of the bank is cut short";
}
