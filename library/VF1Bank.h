#pragma once
// A bank: the unit's 202 patch slots (A1..A101, B1..B101) in list order, as read from a bank
// file or a bulk dump, and written back as one.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/VF1Patch.h"

// A step from a bank's selected slot to the one before or after it ("Bank Patch: -" and "+"),
// wrapping at either end.
enum class SlotStep { Previous, Next };

// Thrown when data cannot be read as a bank at all.
class BankParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A slot whose messages carry wrong checksums, and which of them (0..2).
struct SlotDamage {
    int slot = 0;
    std::vector<int> messages;
    friend bool operator==(const SlotDamage&, const SlotDamage&) = default;
};

// How a bank is read: where its bytes come from, and what becomes of a slot whose checksums are
// wrong.
struct BankReading {
    enum class Source {
        File, // a bank file: damage is told in the bank file's words
        Dump, // a dump the unit sent: the slots that arrived damaged are named
    };
    enum class Damaged {
        Empty, // left empty and named in the loading message (the bank manager, a received bank)
        Keep,  // kept as it is, valid but marked, for the caller to name and decide on (the tool)
    };
    Source source = Source::File;
    Damaged damaged = Damaged::Empty;
};

// What reading a bank found beyond its clean slots.
struct BankFindings {
    std::vector<int> lost;           // left empty: the slot's messages could not be found whole
    bool salvaged = false;           // a slot was rebuilt from its second and third messages
    std::vector<SlotDamage> damaged; // checksums wrong: left empty or kept, as the reading asked
    // The end message after the last slot, when it is there but damaged: "the end message of the
    // bank is cut short". It carries no patch, so nothing else depends on it.
    std::string end;
};

// Slot names with runs joined: "A5, A57 to B101".
std::string SlotRangeList(const std::vector<int>& slots);

// VF1Bank: a bank of 202 patch slots.
class VF1Bank {
  public:
    explicit VF1Bank(int count = kPatchCount);
    // Takes a bank file or dump in as the bank reader (library/BankReader.h) finds it: damaged
    // patches are salvaged or left empty, and what was found is shown in one message; a slot whose
    // checksums are wrong is left empty or kept as reading asks.
    VF1Bank(const uint8_t* data, size_t length, BankReading reading = {});
    VF1Bank(const VF1Bank&) = delete;
    VF1Bank& operator=(const VF1Bank&) = delete;

    bool AllValid() const;
    bool IsModified() const { return modified; }
    void SetModified() { modified = true; }
    void ClearModified() { modified = false; }
    // Renumbers each patch to its list position and copies the images out; returns the byte count.
    int WriteImages(uint8_t* destination);

    // List operations: list position i is slot i. The bank owns its patches: RemoveAt hands one
    // over, InsertBefore and AddTail take one in, so that a patch can move to another bank.
    int GetCount() const { return static_cast<int>(list.size()); }
    VF1Patch* GetAt(int position) const;
    void InsertBefore(int position, std::unique_ptr<VF1Patch> patch);
    std::unique_ptr<VF1Patch> RemoveAt(int position); // null for a position outside the list
    void AddTail(std::unique_ptr<VF1Patch> patch);
    VF1Patch* GetTail() const { return list.empty() ? nullptr : list.back().get(); }
    int Find(const VF1Patch* patch) const;
    int GetSlotCount() const { return slotCount; }
    // What reading the bank found; nothing for a bank made empty.
    const BankFindings& Findings() const { return findings; }

  private:
    // The one message that tells what reading found, if anything.
    void ShowFindings(BankReading reading) const;

    std::vector<std::unique_ptr<VF1Patch>> list;
    int slotCount = 0;
    bool modified = false;
    BankFindings findings;
};
