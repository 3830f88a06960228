#pragma once
// One patch image as the librarian keeps it: the three DT1 messages, the decoded name and the
// algorithm's display name.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/PatchImage.h"
#include "model/PatchLayout.h"

// VF1Patch: one patch image as a bank keeps it.
class VF1Patch {
  public:
    VF1Patch();

    bool SetImage(std::span<const uint8_t, kPatchImageSize> bytes,
                  ChecksumRepair repair = ChecksumRepair::None);
    void Revalidate();
    uint8_t* GetImage() { return image.data(); }
    const PatchImage& Image() const { return image; }
    // Readdresses the image to memory slot patchNumber (0..201), checksums included.
    void SetPatchNumber(int patchNumber);
    // The same for any base address (the edit buffer's, say).
    void SetBaseAddress(const PatchAddressBytes& base);
    void SetDeviceId(int deviceId);
    bool IsValid() const { return valid; }
    // The messages (0..2) whose checksums were wrong when the image was set: such a patch is valid
    // (its frames are right) but damaged, and it is up to its holder whether to keep it. A message
    // 1 rebuilt by salvage has its checksum computed as it is rebuilt, so it never counts.
    const std::vector<int>& WrongChecksums() const { return wrongChecksums; }
    bool IsDamaged() const { return !wrongChecksums.empty(); }
    std::string GetName() const { return name; }
    const char* GetAlgorithmName() const { return algorithmName; }
    void CopyFrom(const VF1Patch& other);
    void Clear();

  private:
    // Validates the image (repairing message 1's checksum when asked), then decodes or clears.
    void Check(ChecksumRepair repair);
    void DecodeName();
    void DecodeAlgorithm();

    bool valid = false;
    PatchImage image{};
    std::vector<int> wrongChecksums;
    std::string name;
    const char* algorithmName;
};

inline constexpr const char* kEmptyPatchName = "empty        ";
