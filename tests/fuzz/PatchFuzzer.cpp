// The patch image and the single-patch file: any 585 bytes as an image, any 598 as a file (shorter
// inputs padded with zeros), and all the bytes as what arrives while the unit's answer is awaited,
// each taken as far as the program takes it.

#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "midi/PatchFile.h"
#include "midi/Reception.h"
#include "midi/SysExMessages.h"
#include "model/PatchImage.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Patch.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Loads patch data as the editor does; a patch it loads writes the same bytes again once loaded
// from what it wrote.
void Load(const uint8_t* headerHalf, const uint8_t* streamHalf) {
    VF1AlgorithmList list;
    if (!list.LoadFromPatchData(headerHalf, streamHalf)) return;
    PatchData once{};
    list.GetCurrent()->WritePatchData(once.data());
    VF1AlgorithmList again;
    FUZZ_CHECK(again.LoadFromPatchData(once.data(), once.data() + kHeaderHalfSize));
    PatchData twice{};
    again.GetCurrent()->WritePatchData(twice.data());
    FUZZ_CHECK(once == twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilenceMessages();
    PatchFileBytes file{};
    std::copy_n(data, std::min(size, file.size()), file.begin());

    // The image as the librarian keeps it: a valid one has its frames and only data bytes inside,
    // and is clean only when every checksum agrees with its message (message 1's once repaired).
    for (const ChecksumRepair repair : {ChecksumRepair::None, ChecksumRepair::MessageOne}) {
        PatchImage image{};
        std::copy_n(file.begin(), image.size(), image.begin());
        VF1Patch patch;
        if (patch.SetImage(image, repair)) {
            FUZZ_CHECK(ImageFramesOk(patch.Image()));
            FUZZ_CHECK(StrayStatusBytes(patch.Image()).empty());
            FUZZ_CHECK(patch.GetName().size() == static_cast<size_t>(kPatchNameLength));
            FUZZ_CHECK(patch.IsDamaged() != ChecksumsAgree(patch.Image()));
        }
    }

    // The file as the editor's Load takes it: a patch read as clean has checksums that agree.
    // The archive's reading of the same bytes refuses exactly what the editor's Load refuses.
    const bool taken = CheckPatchFile(file) == PatchFault::None;
    FUZZ_CHECK(PatchFileRefusal(file).empty() == taken);
    if (taken) {
        const auto image = std::span<const uint8_t, kPatchFileSize>(file).first<kPatchImageSize>();
        const PatchRead read = PatchFromImage(image);
        FUZZ_CHECK(read);
        FUZZ_CHECK(read.Damaged() != ChecksumsAgree(image));
        Load(read->data(), read->data() + kHeaderHalfSize);
    }

    // Any bytes arriving while a patch is awaited: what the reception keeps is the answer, whole
    // messages of the unit at the patch's addresses in their order, or nothing of it.
    {
        std::array<uint8_t, kPatchFileSize> kept{};
        std::atomic<int> count{0};
        ReplyGatherer gatherer;
        gatherer.Begin(ReplyGatherer::Awaited::Patch, kEditBufferAddress, 0, kept.data(), kPatchFileSize,
                       count);
        gatherer.Take(std::span<const uint8_t>(data, size));
        const int n = count.load();
        FUZZ_CHECK(n == 0 || n == 175 || n == 255 || n == 410 || n == 430 || n == 585 || n == 598);
        for (int at = 0; at < n;) {
            FUZZ_CHECK(kept[static_cast<size_t>(at)] == kSysExStart);
            FUZZ_CHECK(kept[static_cast<size_t>(at) + 1] == kManufacturerId &&
                       kept[static_cast<size_t>(at) + 2] == 0);
            FUZZ_CHECK(kept[static_cast<size_t>(at) + kCommandByte] == kCommandDT1);
            int end = at + 1;
            for (; end < n && kept[static_cast<size_t>(end)] != kSysExEnd; ++end)
                FUZZ_CHECK(IsDataByte(kept[static_cast<size_t>(end)]));
            FUZZ_CHECK(end < n);
            at = end + 1;
        }
        if (n == kPatchReplySize || n == kPatchFileSize) {
            PatchData reply{};
            ReplyToPatchData(std::span<const uint8_t, kPatchFileSize>(kept)
                                 .subspan(n == kPatchReplySize ? 0 : kImageMessage2.start)
                                 .first<kPatchReplySize>(),
                             reply);
            Load(reply.data(), reply.data() + kHeaderHalfSize);
        }
    }
    return 0;
}
