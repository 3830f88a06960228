#pragma once
// What a file holds for the archive, recognised by its content, not its name: a single-patch
// file (any 598 bytes, checked as show and the window check one), a bank file or dump (read by the
// one bank reader, library/BankReader.h, so that its slots are the bank manager's and the tool's),
// any run of the unit's DT1 messages, or a Standard MIDI File with such messages in its exclusive
// events, merged by time. Bytes in, patches out; what the readers found is named in the result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/PatchLayout.h"

// A file larger than this is passed over without being read whole.
inline constexpr size_t kArchiveFileLimit = 16 * 1024 * 1024;

enum class SourceKind { PatchFile, BankFile, MessageRun, MidiFile, Nothing };

struct FoundPatch {
    PatchData data{};
    std::optional<int> slot; // a bank's or a message's slot (kEditBufferSlot: the edit buffer)
    bool checksumsRight = true;
};

struct SourceContents {
    SourceKind kind = SourceKind::Nothing;
    std::vector<FoundPatch> patches;
    int unfinished = 0; // patches begun and not carried whole (the message and MIDI readers)
    int emptySlots = 0; // a bank's slots that held no patch the salvage could keep, or were left out
    std::string reason; // for Nothing: why ("empty file", "not a MIDI or exclusive-message file", ...)
    // Damage found beside the patches, each in a phrase for a line of its own ("the checksum of
    // the closing message is wrong", "slots that hold no patch: A8, A10").
    std::vector<std::string> notes;
};

// What becomes of a bank's slot whose checksums are wrong: kept marked damaged, as the tool keeps
// it (import), or left out, as the bank manager leaves it empty (what the window hands over, so
// that the archive records the slots the bank manager shows).
enum class DamagedSlots { Kept, LeftOut };

SourceContents ReadPatchSource(std::span<const uint8_t> bytes,
                               DamagedSlots damagedSlots = DamagedSlots::Kept);

// "patch file", "bank file", ...
const char* SourceKindName(SourceKind kind);
