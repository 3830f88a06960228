#include "library/VF1Bank.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "model/PatchImage.h"
#include "model/PatchLayout.h"
#include "model/Report.h"

namespace {

// The lengths of the image's three messages (175, 255 and 155 bytes).
constexpr long long kFirstLength = kImageMessage1.Size();
constexpr long long kSecondLength = kImageMessage2.Size();
constexpr long long kThirdLength = kImageMessage3.Size();

// Searches stay inside the data: a position whose message would run past the end is not found.
std::optional<size_t> FindByte(const uint8_t* data, size_t length, size_t from, uint8_t value) {
    for (size_t i = from; i < length; ++i)
        if (data[i] == value) return i;
    return std::nullopt;
}

std::optional<size_t> FindEither(const uint8_t* data, size_t length, size_t from, uint8_t a, uint8_t b) {
    for (size_t i = from; i < length; ++i)
        if (data[i] == a || data[i] == b) return i;
    return std::nullopt;
}

constexpr const char* kSkipped =
    "Encountered patches with invalid SysEx formatting/corruption, and they had to be skipped.  I've tried "
    "to preserve the proper patch locations, but there's no guarantee of that.\nYou should fill the empty "
    "patches with valid ones and then save this bank and use it going forward.";
constexpr const char* kSalvaged = "Encountered patches with invalid SysEx formatting, but I think I was able "
                                  "to salvage them.  If anything seems amiss, that's why.";
constexpr const char* kFillAdvice =
    "\nYou should fill the empty patches with valid ones and then save this bank and use it going forward.";

} // namespace

std::string SlotRangeList(const std::vector<int>& slots) {
    std::string text;
    for (size_t i = 0; i < slots.size();) {
        size_t j = i;
        while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::string(SlotName(slots[i]));
        // Two neighbours are named one by one; a longer run by its ends.
        if (j == i + 1) text += std::string(", ") + SlotName(slots[j]);
        else if (j > i) text += std::string(" to ") + SlotName(slots[j]);
        i = j + 1;
    }
    return text;
}

VF1Bank::VF1Bank(int count) : slotCount(count) {
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list.push_back(std::make_unique<VF1Patch>());
}

VF1Bank::VF1Bank(const uint8_t* data, size_t length, BankReading reading) {
    list.reserve(kPatchCount);
    if (length == 0 || data[0] != kSysExStart) {
        ShowMessage("This doesn't appear to be a valid VF-1 patch bank file.  The first byte isn't 0xF0.",
                    MessageStyle::Error);
        throw BankParseError("first byte is not F0");
    }
    size_t p = 0;
    slotCount = 0;
    while (p < length && slotCount < kPatchCount) ParseSlot(data, length, p, reading);
    // Slots the data didn't reach stay empty, so every patch keeps its place.
    while (slotCount < kPatchCount) {
        findings.lost.push_back(slotCount);
        list.push_back(std::make_unique<VF1Patch>());
        ++slotCount;
    }
    ShowFindings(reading);
    slotCount = kPatchCount;
}

void VF1Bank::ShowFindings(BankReading reading) const {
    const bool emptied = reading.damaged == BankReading::Damaged::Empty && !findings.damaged.empty();
    std::string text;
    if (reading.source == BankReading::Source::Dump && (!findings.lost.empty() || emptied)) {
        // What arrived damaged is named, so that those patches can be asked for again one by one.
        std::vector<int> slots = findings.lost;
        if (emptied)
            for (const SlotDamage& d : findings.damaged) slots.push_back(d.slot);
        std::sort(slots.begin(), slots.end());
        text = Format("Some patches of the bank arrived damaged, and their slots had to be left empty: %s.  "
                      "Every other patch arrived whole.",
                      SlotRangeList(slots).c_str());
    } else {
        if (!findings.lost.empty()) text = kSkipped;
        else if (findings.salvaged) text = kSalvaged;
        if (emptied) {
            std::string slots;
            for (const SlotDamage& d : findings.damaged)
                slots += Format("%s%s (%s)", slots.empty() ? "" : ", ", SlotName(d.slot),
                                MessageList(d.messages).c_str());
            text += Format("%sEncountered patches whose checksums are wrong, so that their bytes can't be "
                           "trusted, and they had to be left empty: %s.",
                           text.empty() ? "" : "\n\n", slots.c_str());
            // The skipped patches' text has said what to do with empty slots already.
            if (findings.lost.empty()) text += kFillAdvice;
        }
    }
    if (!text.empty()) ShowMessage(text, MessageStyle::Warning);
}

void VF1Bank::ParseSlot(const uint8_t* data, size_t length, size_t& p, BankReading reading) {
    auto owned = std::make_unique<VF1Patch>();
    VF1Patch& patch = *owned;
    const PatchAddressBytes a = PatchAddress(slotCount);
    auto at = [&](size_t i) -> int { return i < length ? data[i] : -1; };
    auto addressed = [&](size_t i) {
        return i + kAddressByte + 2 < length && at(i + kAddressByte) == a[0] &&
               at(i + kAddressByte + 1) == a[1] && at(i + kAddressByte + 2) == a[2];
    };

    // Find the slot's first message by its address.
    while (!(data[p] == kSysExStart && addressed(p)) && p < length - 1) ++p;

    const bool clean =
        p + kPatchImageSize <= length && at(p + kImageMessage1.End()) == kSysExEnd &&
        at(p + kImageMessage2.start) == kSysExStart && at(p + kImageMessage2.End()) == kSysExEnd &&
        at(p + kImageMessage3.start) == kSysExStart && at(p + kImageMessage3.End()) == kSysExEnd;
    // A patch taken in: damaged frames leave the slot empty; wrong checksums mark it damaged.
    const auto take = [&](std::span<const uint8_t, kPatchImageSize> image, ChecksumRepair repair) {
        if (!patch.SetImage(image, repair)) {
            findings.lost.push_back(slotCount);
        } else if (patch.IsDamaged()) {
            findings.damaged.push_back({slotCount, patch.WrongChecksums()});
            if (reading.damaged == BankReading::Damaged::Empty) patch.Clear();
        }
        list.push_back(std::move(owned));
        ++slotCount;
    };
    if (clean) {
        take(std::span<const uint8_t, kPatchImageSize>(data + p, kPatchImageSize), ChecksumRepair::None);
        p += kPatchImageSize;
        return;
    }

    // Salvage: look for the 255-byte and the 155-byte message of this slot behind p.
    findings.salvaged = true;
    std::optional<size_t> m2, m3;
    bool bad = false;
    auto fits = [&](size_t start, long long n) { return start + static_cast<size_t>(n) <= length; };
    std::optional<size_t> e = FindByte(data, length, p + 1, kSysExEnd);
    bool firstOk = false;
    if (!e) {
        bad = true;
    } else {
        const auto len = static_cast<long long>(*e - p + 1);
        firstOk = len == kFirstLength || len == kSecondLength;
        if (len == kSecondLength) m2 = p;
    }
    std::optional<size_t> s;
    if (!bad) {
        s = FindByte(data, length, *e + 1, kSysExStart);
        if (!s || *s + kAddressByte + 2 >= length || at(*s + kAddressByte) != a[0] ||
            at(*s + kAddressByte + 1) > a[1] + 1)
            bad = true;
    }
    if (!bad) {
        e = FindByte(data, length, *e + 2, kSysExEnd);
        if (!e) {
            bad = true;
        } else {
            const long long len = static_cast<long long>(*e) - static_cast<long long>(*s) + 1;
            if (!firstOk && len != kFirstLength && len != kSecondLength) bad = true;
            else if (len == kSecondLength) m2 = s;
            else if (len == kThirdLength) m3 = s;
        }
    }
    if (!bad && !m3) {
        s = FindByte(data, length, *e + 1, kSysExStart);
        if (!s || *s + kAddressByte + 2 >= length || at(*s + kAddressByte) != a[0] ||
            at(*s + kAddressByte + 1) > a[1] + 1) {
            bad = true;
        } else {
            e = FindEither(data, length, *e + 2, kSysExEnd, kSysExStart);
            if (!e || data[*e] == kSysExStart) bad = true;
            else if (static_cast<long long>(*e) - static_cast<long long>(*s) + 1 == kThirdLength) m3 = s;
        }
    }
    if (!bad && m2 && m3 && fits(*m2, kSecondLength) && fits(*m3, kThirdLength)) {
        // Message 1 is rebuilt from message 2, whose first 164 data bytes it repeats; its checksum
        // is recomputed as the image is set.
        PatchImage image{};
        std::memcpy(image.data() + kImageMessage1.start, data + *m2, static_cast<size_t>(kFirstLength));
        image[kImageMessage1.End()] = kSysExEnd;
        std::memcpy(image.data() + kImageMessage2.start, data + *m2, static_cast<size_t>(kSecondLength));
        std::memcpy(image.data() + kImageMessage3.start, data + *m3, static_cast<size_t>(kThirdLength));
        take(image, ChecksumRepair::MessageOne);
        return;
    }
    findings.lost.push_back(slotCount);
    list.push_back(std::move(owned));
    ++slotCount;
}

bool VF1Bank::AllValid() const {
    for (const auto& patch : list)
        if (!patch->IsValid()) return false;
    return true;
}

int VF1Bank::WriteImages(uint8_t* destination) {
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->SetPatchNumber(static_cast<int>(i));
        std::memcpy(destination + kPatchImageSize * i, list[i]->GetImage(), kPatchImageSize);
    }
    return static_cast<int>(kPatchImageSize * list.size());
}

VF1Patch* VF1Bank::GetAt(int position) const {
    return position >= 0 && position < GetCount() ? list[static_cast<size_t>(position)].get() : nullptr;
}

void VF1Bank::InsertBefore(int position, std::unique_ptr<VF1Patch> patch) {
    if (!patch) return;
    const auto at = std::clamp(position, 0, GetCount());
    list.insert(list.begin() + at, std::move(patch));
}

std::unique_ptr<VF1Patch> VF1Bank::RemoveAt(int position) {
    if (GetAt(position) == nullptr) return nullptr;
    std::unique_ptr<VF1Patch> patch = std::move(list[static_cast<size_t>(position)]);
    list.erase(list.begin() + position);
    return patch;
}

void VF1Bank::AddTail(std::unique_ptr<VF1Patch> patch) {
    if (patch) list.push_back(std::move(patch));
}

int VF1Bank::Find(const VF1Patch* patch) const {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == patch) return static_cast<int>(i);
    return -1;
}
