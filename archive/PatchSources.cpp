#include "archive/PatchSources.h"

#include <cstring>

#include "library/BankFile.h"
#include "library/BankReader.h"
#include "library/VF1Bank.h"
#include "midi/MessageRun.h"
#include "midi/PatchFile.h"
#include "midi/StandardMidiFile.h"
#include "model/PatchImage.h"

namespace {

FoundPatch FromImage(std::span<const uint8_t, kPatchImageSize> image, std::optional<int> slot) {
    FoundPatch found;
    PatchImage copy{};
    std::copy(image.begin(), image.end(), copy.begin());
    ParseImageData(copy, ChecksumRepair::None, found.data);
    found.slot = slot;
    found.checksumsRight = MessagesWithWrongChecksum(image).empty();
    return found;
}

SourceContents FromRun(const MessageRun& run, SourceKind kind) {
    SourceContents contents;
    contents.kind = kind;
    contents.unfinished = run.unfinished;
    for (const RunPatch& p : run.patches) contents.patches.push_back({p.data, p.slot, p.checksumsRight});
    return contents;
}

SourceContents Nothing(std::string reason) {
    SourceContents contents;
    contents.reason = std::move(reason);
    return contents;
}

// A single-patch file is taken as show and the window take it: refused with the damaged bytes
// named, or read, its closing message's wrong checksum noted.
SourceContents FromPatchFile(std::span<const uint8_t, kPatchFileSize> file) {
    if (std::string refusal = PatchFileRefusal(file); !refusal.empty()) return Nothing(std::move(refusal));
    SourceContents contents;
    contents.kind = SourceKind::PatchFile;
    contents.patches.push_back(FromImage(file.first<kPatchImageSize>(), std::nullopt));
    if (std::string notice = PatchFileNotice(file); !notice.empty())
        contents.notes.push_back(std::move(notice));
    return contents;
}

// A bank, as the bank manager and the tool read it: a bank's length (no longer than the bank
// manager reads), or messages for more than one group's slots. A dump that lost pieces on the way
// is shorter than a bank and still a bank.
bool IsBank(std::span<const uint8_t> bytes, const MessageRun& run) {
    if (bytes.size() > kBankReadLimit) return false;
    if (bytes.size() >= static_cast<size_t>(kBankImagesSize)) return true;
    return run.memorySlots > kGroupSize;
}

// The bank reader's slots: whole and salvaged slots are sound, damaged ones are kept marked (never
// taken for sound, left out of searches) or left out, lost ones are counted.
SourceContents FromBank(std::span<const uint8_t> bytes, const BankRead& read, DamagedSlots damagedSlots) {
    const bool keepDamaged = damagedSlots == DamagedSlots::Kept;
    SourceContents contents;
    contents.kind = SourceKind::BankFile;
    for (size_t i = 0; i < read.slots.size(); ++i) {
        const BankSlot& slot = read.slots[i];
        if (slot.finding == SlotFinding::Lost || (slot.finding == SlotFinding::Damaged && !keepDamaged)) {
            ++contents.emptySlots;
            continue;
        }
        contents.patches.push_back(FromImage(slot.image, static_cast<int>(i)));
    }
    if (const std::vector<int> lost = read.SlotsFound(SlotFinding::Lost); !lost.empty())
        contents.notes.push_back("slots that hold no patch: " + SlotRangeList(lost));
    if (const std::vector<int> damaged = read.SlotsFound(SlotFinding::Damaged); !damaged.empty())
        contents.notes.push_back(std::string("slots whose checksums are wrong, ") +
                                 (keepDamaged ? "kept as damaged: " : "left out: ") + SlotRangeList(damaged));
    if (std::string end = BankEndText(read, bytes); !end.empty() && read.end == BankEnd::Damaged)
        contents.notes.push_back(std::move(end));
    return contents;
}

} // namespace

SourceContents ReadPatchSource(std::span<const uint8_t> bytes, DamagedSlots damagedSlots) {
    if (bytes.empty()) return Nothing("empty file");
    if (bytes.size() > kArchiveFileLimit) return Nothing("larger than 16 MiB");

    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0) {
        const SmfContents midi = ReadStandardMidiFile(bytes);
        SourceContents contents = FromRun(ReadMessageRun(midi.exclusive), SourceKind::MidiFile);
        if (!contents.patches.empty()) return contents;
        if (midi.failure != SmfFailure::None) return Nothing(SmfFailureText(midi.failure));
        return Nothing(midi.exclusiveEvents == 0 ? "MIDI file without exclusive messages"
                                                 : "MIDI file without patches of the unit");
    }
    if (bytes[0] != kSysExStart) return Nothing("not a MIDI or exclusive-message file");

    // Every reader takes 598 bytes for a single-patch file.
    if (bytes.size() == static_cast<size_t>(kPatchFileSize))
        return FromPatchFile(bytes.first<kPatchFileSize>());

    const MessageRun run = ReadMessageRun(bytes);
    // A bank in which the bank reader finds no patch at all is read as the messages it holds.
    if (IsBank(bytes, run))
        if (const BankRead bank = ReadBank(bytes);
            bank.SlotsFound(SlotFinding::Lost).size() < static_cast<size_t>(kPatchCount))
            return FromBank(bytes, bank, damagedSlots);
    if (!run.patches.empty()) return FromRun(run, SourceKind::MessageRun);
    if (run.unitMessages > 0) return Nothing("exclusive messages of the unit, but no whole patch");
    return Nothing(run.messages > 0 ? "exclusive messages, none of them the unit's"
                                    : "not a MIDI or exclusive-message file");
}

const char* SourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::PatchFile:
        return "patch file";
    case SourceKind::BankFile:
        return "bank file";
    case SourceKind::MessageRun:
        return "exclusive messages";
    case SourceKind::MidiFile:
        return "MIDI file";
    case SourceKind::Nothing:
        return "nothing";
    }
    return "";
}
