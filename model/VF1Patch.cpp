/*
 * Holds one patch image and keeps its derived state in step with the bytes. SetImage copies the
 * bytes in, and Check parses them: on success it notes the wrong checksums and decodes the name
 * and algorithm name, and on failure it resets through Clear. The readdressing and device-id
 * setters change only the bytes and do not check again.
 */
#include "model/VF1Patch.h"

#include <cstring>

#include "model/PatchImage.h"
#include "model/tables/AlgorithmInfo.h"

namespace {
constexpr const char* kNoAlgorithm = "";
} // namespace

VF1Patch::VF1Patch() {
    // Clear gives algorithmName, which has no default initializer, a value before anything reads
    // it.
    Clear();
}

bool VF1Patch::SetImage(std::span<const uint8_t, kPatchImageSize> bytes, ChecksumRepair repair) {
    std::memcpy(image.data(), bytes.data(), kPatchImageSize);
    Check(repair);
    return valid;
}

void VF1Patch::Revalidate() {
    Check(ChecksumRepair::None);
}

void VF1Patch::Check(ChecksumRepair repair) {
    // Receives the parsed data, which is then discarded; only the returned result decides
    // validity.
    PatchData scratch{};
    valid = ParseImageData(image, repair, scratch);
    if (valid) {
        wrongChecksums = MessagesWithWrongChecksum(image);
        DecodeName();
        DecodeAlgorithm();
    } else {
        // Leaves the image bytes as they are; only the flag and the decoded fields are reset.
        Clear();
    }
}

void VF1Patch::DecodeName() {
    name = ImageName(image);
}

void VF1Patch::DecodeAlgorithm() {
    const int a = ImageAlgorithm(image);
    const char* display = a < kAlgorithmCount ? AlgorithmDisplayName(a) : nullptr;
    algorithmName = display ? display : kNoAlgorithm;
}

void VF1Patch::SetPatchNumber(int patchNumber) {
    SetBaseAddress(PatchAddress(patchNumber));
}

void VF1Patch::SetBaseAddress(const PatchAddressBytes& base) {
    AddressPatchImage(image, base);
}

void VF1Patch::SetDeviceId(int deviceId) {
    SetImageDeviceId(image, deviceId);
}

void VF1Patch::CopyFrom(const VF1Patch& other) {
    image = other.image;
    valid = other.valid;
    wrongChecksums = other.wrongChecksums;
    name = other.name;
    algorithmName = other.algorithmName;
}

void VF1Patch::Clear() {
    valid = false;
    wrongChecksums.clear();
    name = kEmptyPatchName;
    algorithmName = kNoAlgorithm;
}
