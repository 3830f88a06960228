#include "archive/PatchSources.h"

#include <cstring>

#include "library/BankFile.h"
#include "library/VF1Bank.h"
#include "midi/MessageRun.h"
#include "midi/StandardMidiFile.h"
#include "model/PatchImage.h"
#include "model/Report.h"

namespace {

FoundPatch FromImage(std::span<const uint8_t, kPatchImageSize> image, std::optional<int> slot) {
    FoundPatch found;
    PatchImage copy{};
    std::copy(image.begin(), image.end(), copy.begin());
    ParseImageData(copy, false, found.data);
    found.slot = slot;
    found.checksumsRight = MessagesWithWrongChecksum(image).empty();
    return found;
}

bool IsPatchFile(std::span<const uint8_t> bytes) {
    if (bytes.size() != static_cast<size_t>(kPatchFileSize)) return false;
    return ImageFramesOk(bytes.first<kPatchImageSize>()) &&
           StrayStatusBytes(bytes.first<kPatchImageSize>()).empty() &&
           IsClosingMessage(bytes.subspan<kPatchImageSize, kTerminatorSize>());
}

// A bank file: as long as one (and no longer than the bank manager reads), its first message the
// first slot's message 1.
bool IsBankFile(std::span<const uint8_t> bytes) {
    if (bytes.size() < static_cast<size_t>(kBankFileSize) || bytes.size() > kBankReadLimit) return false;
    const PatchAddressBytes first = PatchAddress(0);
    return IsUnitFrame(bytes.data(), bytes[kImageMessage1.End()]) && bytes[kCommandByte] == kCommandDT1 &&
           std::equal(first.begin(), first.end(), bytes.begin() + kAddressByte);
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

} // namespace

SourceContents ReadPatchSource(std::span<const uint8_t> bytes) {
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

    if (IsPatchFile(bytes)) {
        SourceContents contents;
        contents.kind = SourceKind::PatchFile;
        contents.patches.push_back(FromImage(bytes.first<kPatchImageSize>(), std::nullopt));
        return contents;
    }
    if (IsBankFile(bytes)) {
        // The bank manager's salvage, its messages kept back: what it could not keep is counted.
        const MessageCapture capture;
        std::unique_ptr<VF1Bank> bank;
        try {
            bank = std::make_unique<VF1Bank>(bytes.data(), bytes.size());
        } catch (const BankParseError&) {}
        if (bank) {
            SourceContents contents;
            contents.kind = SourceKind::BankFile;
            for (int i = 0; i < bank->GetCount(); ++i) {
                const VF1Patch& patch = *bank->GetAt(i);
                if (patch.IsValid()) contents.patches.push_back(FromImage(patch.Image(), i));
                else ++contents.emptySlots;
            }
            return contents;
        }
    }
    const MessageRun run = ReadMessageRun(bytes);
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
