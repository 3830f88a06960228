/*
 * Builds a bank from the bank reader's per-slot findings and gives each slot a VF1Patch whose
 * image is kept even when the slot reads as empty. What was lost, salvaged or damaged is gathered
 * into one warning message. After construction the bank is a list of owned patches: list
 * operations move them in and out by unique_ptr, and WriteImages renumbers them to their positions
 * as it copies their images out for writing.
 */
#include "library/VF1Bank.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "library/BankReader.h"

#include "model/PatchImage.h"
#include "model/PatchLayout.h"
#include "model/Report.h"

namespace {

constexpr const char* kSkipped =
    "Encountered patches with invalid SysEx formatting/corruption, and they had to be skipped.  I've tried "
    "to preserve the proper patch locations, but there's no guarantee of that.\nYou should fill the empty "
    "patches with valid ones and then save this bank and use it going forward.";
constexpr const char* kSalvaged = "Encountered patches with invalid SysEx formatting, but I think I was able "
                                  "to salvage them.  If anything seems amiss, that's why.";
constexpr const char* kFillAdvice =
    "\nYou should fill the empty patches with valid ones and then save this bank and use it going forward.";

} // namespace

// Expects ascending slot numbers, and a run continues only while each next slot is one more than
// the last. For {3, 4, 9, 10, 11} the first run ends at j = 1, so both names are written; the
// second ends at j = 4, giving the name of 9, then "to", then the name of 11.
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
    const std::span<const uint8_t> bytes(data, length);
    const BankRead read = ReadBank(bytes);
    // ReadBank leaves readable false for empty bytes or a first byte other than F0; the throw is
    // caught by TakeBank.
    if (!read.readable) {
        ShowMessage("This doesn't appear to be a valid VF-1 patch bank file.  The first byte isn't 0xF0.",
                    MessageStyle::Error);
        throw BankParseError("first byte is not F0");
    }
    for (size_t i = 0; i < read.slots.size(); ++i) {
        const BankSlot& slot = read.slots[i];
        const int n = static_cast<int>(i);
        auto patch = std::make_unique<VF1Patch>();
        // A lost slot's bytes are kept behind the empty patch, as the bytes that stood there.
        patch->SetImage(slot.image);
        // searched is also set for a slot whose salvage failed, so salvaged can be true with only
        // lost slots; ShowFindings then names the lost slots instead of the salvage.
        findings.salvaged = findings.salvaged || slot.searched;
        switch (slot.finding) {
        case SlotFinding::Whole:
        case SlotFinding::Salvaged:
            break;
        case SlotFinding::Damaged:
            findings.damaged.push_back({n, slot.wrongChecksums});
            // With Keep, the damaged patch stays valid with its bytes, and only findings records
            // it.
            if (reading.damaged == BankReading::Damaged::Empty) patch->Clear();
            break;
        case SlotFinding::Lost:
            findings.lost.push_back(n);
            patch->Clear();
            break;
        }
        list.push_back(std::move(patch));
    }
    // A bank may end without its end message (a dump of 118170 bytes, saved as it came); one that
    // is there and damaged is named.
    if (read.end == BankEnd::Damaged) findings.end = BankEndText(read, bytes);
    // Set after the loop; by then the list holds one patch per slot of the read, kPatchCount in
    // all.
    slotCount = kPatchCount;
    ShowFindings(reading);
}

void VF1Bank::ShowFindings(BankReading reading) const {
    const bool emptied = reading.damaged == BankReading::Damaged::Empty && !findings.damaged.empty();
    std::string text;
    // Only emptied damage counts here: with Keep, damaged slots go unnamed in a dump's message.
    if (reading.source == BankReading::Source::Dump && (!findings.lost.empty() || emptied)) {
        // What arrived damaged is named, so that those patches can be asked for again one by one.
        std::vector<int> slots = findings.lost;
        if (emptied)
            for (const SlotDamage& d : findings.damaged) slots.push_back(d.slot);
        // Lost and damaged slots are each in order, but the joined list needs sorting for
        // SlotRangeList to find runs.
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
    if (!findings.end.empty()) {
        std::string end = findings.end;
        // The reader's text starts in lower case, so its first letter is raised to begin a
        // sentence, e.g. "the end message..." becomes "The end message...".
        end[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(end[0])));
        text +=
            Format("%s%s.  It carries no patch: every patch was read all the same, and a bank written from "
                   "these gets a whole one.",
                   text.empty() ? "" : "\n\n", end.c_str());
    }
    if (!text.empty()) ShowMessage(text, MessageStyle::Warning);
}

bool VF1Bank::AllValid() const {
    for (const auto& patch : list)
        if (!patch->IsValid()) return false;
    return true;
}

int VF1Bank::WriteImages(uint8_t* destination) {
    for (size_t i = 0; i < list.size(); ++i) {
        // Renumbering changes each patch, so a patch moved within the list carries its new slot's
        // number in the written image.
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
    // Out-of-range positions are pulled to the ends: -3 inserts at the front, and a position past
    // GetCount appends.
    const auto at = std::clamp(position, 0, GetCount());
    list.insert(list.begin() + at, std::move(patch));
}

std::unique_ptr<VF1Patch> VF1Bank::RemoveAt(int position) {
    if (GetAt(position) == nullptr) return nullptr;
    std::unique_ptr<VF1Patch> patch = std::move(list[static_cast<size_t>(position)]);
    // Patches after it move down one position; slotCount is left as it was.
    list.erase(list.begin() + position);
    return patch;
}

void VF1Bank::AddTail(std::unique_ptr<VF1Patch> patch) {
    if (patch) list.push_back(std::move(patch));
}

int VF1Bank::Find(const VF1Patch* patch) const {
    // Matches by pointer identity, not by content, so two patches with equal images are told
    // apart.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == patch) return static_cast<int>(i);
    return -1;
}
