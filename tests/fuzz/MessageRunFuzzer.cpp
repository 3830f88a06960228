// Any bytes as a run of exclusive messages, read as the archive's import reads a .syx file: every
// patch it puts together holds data bytes only, and written again as an image at its slot it reads
// back the same, its checksums right.

#include <vector>

#include "midi/MessageRun.h"
#include "midi/SysExMessages.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilenceMessages();
    const MessageRun run = ReadMessageRun(std::span<const uint8_t>(data, size));
    FUZZ_CHECK(run.unitMessages <= run.messages);
    FUZZ_CHECK(run.patches.size() <= static_cast<size_t>(run.unitMessages));
    for (const RunPatch& patch : run.patches) {
        for (const uint8_t b : patch.data) FUZZ_CHECK(IsDataByte(b));
        FUZZ_CHECK(patch.slot == kEditBufferSlot || (patch.slot >= 0 && patch.slot < kPatchCount));
        const PatchAddressBytes base =
            patch.slot == kEditBufferSlot ? kEditBufferAddress : PatchAddress(patch.slot);
        const PatchImage image = PatchImageMessages(patch.data, base, 0);
        const MessageRun again = ReadMessageRun(image);
        FUZZ_CHECK(again.patches.size() == 1);
        FUZZ_CHECK(again.patches[0].data == patch.data);
        FUZZ_CHECK(again.patches[0].slot == patch.slot);
        FUZZ_CHECK(again.patches[0].checksumsRight);
    }
    return 0;
}
