// The bank file and the bank dump: any bytes taken in as the bank manager's Load takes them, with
// salvage. Every slot the parse keeps is a clean image whose checksums agree, and a bank that is
// whole writes a file that loads back the same; read as the tool reads it, a slot kept with wrong
// checksums is marked damaged.

#include <vector>

#include "library/BankFile.h"
#include "library/BankReader.h"
#include "library/VF1Bank.h"
#include "model/PatchImage.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilenceMessages();
    // As much as a bank file is read.
    if (size > kBankReadLimit) size = kBankReadLimit;
    std::unique_ptr<VF1Bank> bank;
    try {
        bank = std::make_unique<VF1Bank>(data, size);
    } catch (const BankParseError&) {
        return 0;
    }
    FUZZ_CHECK(bank->GetCount() == kPatchCount);
    for (int i = 0; i < bank->GetCount(); ++i) {
        const VF1Patch& patch = *bank->GetAt(i);
        if (!patch.IsValid()) continue;
        FUZZ_CHECK(ImageFramesOk(patch.Image()));
        FUZZ_CHECK(StrayStatusBytes(patch.Image()).empty());
        FUZZ_CHECK(ChecksumsAgree(patch.Image()));
    }
    const VF1Bank kept(data, size, {BankReading::Source::File, BankReading::Damaged::Keep});
    // The one bank reader, as the archive takes it: the same slots as either reading of the bank.
    const BankRead read = ReadBank(std::span<const uint8_t>(data, size));
    FUZZ_CHECK(read.readable);
    for (int i = 0; i < kept.GetCount(); ++i) {
        const VF1Patch& patch = *kept.GetAt(i);
        FUZZ_CHECK(patch.IsValid() == (bank->GetAt(i)->IsValid() || patch.IsDamaged()));
        if (patch.IsValid()) FUZZ_CHECK(patch.IsDamaged() != ChecksumsAgree(patch.Image()));
        const BankSlot& slot = read.slots[static_cast<size_t>(i)];
        FUZZ_CHECK(patch.IsValid() == (slot.finding != SlotFinding::Lost));
        FUZZ_CHECK(bank->GetAt(i)->IsValid() ==
                   (slot.finding == SlotFinding::Whole || slot.finding == SlotFinding::Salvaged));
        if (patch.IsValid()) FUZZ_CHECK(patch.Image() == slot.image);
    }
    for (const int at : read.endOffsets) FUZZ_CHECK(at >= 0 && static_cast<size_t>(at) < size);
    FUZZ_CHECK(BankEndText(read, std::span<const uint8_t>(data, size)).empty() ==
               (read.end == BankEnd::Whole || read.end == BankEnd::NotJudged));
    if (!bank->AllValid()) return 0;
    const std::vector<uint8_t> file = BankFileBytes(*bank, 0, ImageDeviceIds::AsTheyAre);
    FUZZ_CHECK(CheckBankImages(std::span<const uint8_t>(file.data(), kBankImagesSize), ""));
    VF1Bank again(file.data(), file.size());
    for (int i = 0; i < kPatchCount; ++i) FUZZ_CHECK(again.GetAt(i)->Image() == bank->GetAt(i)->Image());
    return 0;
}
