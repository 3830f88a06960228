#pragma once
// The one bank reader: the bytes of a bank file, a bulk dump received from the unit, or a bank
// the window hands to the archive, into 202 slots, each with what reading it found. The bank
// manager, the tool and the archive all read banks here, so that the same bytes give the same
// slots everywhere; what each does with a damaged slot (leave it empty, keep it marked, record it
// as damaged) is its own decision, taken on the same findings. Bytes in, slots out; nothing is
// shown.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/PatchLayout.h"

// What reading found in a slot.
enum class SlotFinding {
    Whole,    // the slot's three messages where a bank holds them, frames and checksums right
    Salvaged, // rebuilt from its second and third messages (message 1's checksum computed anew)
    Damaged,  // its frames are right but checksums are wrong: its bytes can't be trusted
    Lost,     // no image could be found or rebuilt for the slot: it reads as empty
};

struct BankSlot {
    SlotFinding finding = SlotFinding::Lost;
    // The image as it was found, or as salvage rebuilt it; for a lost slot the bytes that stood
    // where its image was expected (its frame is broken), or all zeros when none did.
    PatchImage image{};
    // For Damaged: the messages (0..2) whose checksums are wrong.
    std::vector<int> wrongChecksums;
    // Found by salvage rather than where a bank holds it (also for a rebuilt slot that is damaged,
    // and for one whose salvage failed).
    bool searched = false;
};

// The bulk dump's end message after the last slot (F0 41 dev 00 23 12 70 00 00 00 00 10 F7).
enum class BankEnd {
    Whole,     // there, its frame, data and checksum right
    Missing,   // the bytes end with the last slot: a dump may end so, a bank file may not
    Damaged,   // there, but cut short or not what it must be
    NotJudged, // the last slot was lost, so where the end message begins can't be told
};

struct BankRead {
    // False when the bytes are no bank at all (empty, or the first byte isn't F0): nothing else is
    // filled in then.
    bool readable = false;
    std::array<BankSlot, kPatchCount> slots{};
    BankEnd end = BankEnd::NotJudged;
    // Offsets (in the bytes) of the end message's bytes that are not what they must be; empty for
    // a message that is whole, or right as far as it goes and cut short.
    std::vector<int> endOffsets;

    // The slots with that finding, in order.
    std::vector<int> SlotsFound(SlotFinding finding) const;
};

// Reads the bytes slot by slot: each slot's messages are searched for by the slot's address, taken
// whole where they stand as a bank holds them, otherwise rebuilt from the slot's 255- and 155-byte
// messages; a slot that can be neither is lost, and the next slot is searched for from the same
// place, so that every patch found keeps its slot.
BankRead ReadBank(std::span<const uint8_t> bytes);

// "the end message of the bank is missing", "... is cut short", "... is damaged: offset 118181
// (11H)": for Missing and Damaged (empty for the others).
std::string BankEndText(const BankRead& read, std::span<const uint8_t> bytes);
