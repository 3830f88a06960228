#include "midi/PatchFile.h"

#include <algorithm>
#include <vector>

#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/Report.h"

namespace {

constexpr const char* kFormattingError = "SysEx formatting error - unable to load.";

// Why an image was refused: its frame, or, in an image whose frame is right, the bytes the unit
// would take as the end of a message.
void ShowParseError(std::span<const uint8_t, kPatchImageSize> image) {
    const std::vector<int> stray = ImageFramesOk(image) ? StrayStatusBytes(image) : std::vector<int>{};
    if (stray.empty()) ShowMessage(kFormattingError, MessageStyle::Error);
    else
        ShowMessage(Format("%s\n\nData bytes are 00H to 7FH; these are not: %s.", kFormattingError,
                           StrayBytesText(image, stray).c_str()),
                    MessageStyle::Error);
}

} // namespace

PatchRead PatchFromImage(std::span<const uint8_t, kPatchImageSize> image) {
    // Parsing checks the frames only: message 1's checksum is left as it is, so a copy serves.
    PatchImage copy{};
    std::ranges::copy(image, copy.begin());
    PatchData data{};
    if (!ParseImageData(copy, ChecksumRepair::None, data)) {
        ShowParseError(image);
        return PatchFault::BadFrame;
    }
    PatchRead read(data);
    read.wrongChecksums = MessagesWithWrongChecksum(image);
    return read;
}

PatchFault CheckPatchFile(const PatchFileBytes& bytes) {
    const std::span<const uint8_t, kPatchFileSize> file(bytes);
    if (!PatchFromImage(file.first<kPatchImageSize>())) return PatchFault::BadFrame;
    if (!IsClosingMessage(file.subspan<kPatchImageSize, kTerminatorSize>())) {
        ShowMessage(kFormattingError, MessageStyle::Error);
        return PatchFault::BadClosing;
    }
    return PatchFault::None;
}

PatchResult<PatchFileBytes> ReadCheckedPatchFile(const std::string& path, FileKinds kinds) {
    PatchFileBytes bytes{};
    if (!ReadPatchFile(path, bytes, kinds)) return PatchFault::Unreadable;
    if (const PatchFault fault = CheckPatchFile(bytes); fault != PatchFault::None) return fault;
    PatchResult<PatchFileBytes> file(bytes);
    file.wrongChecksums =
        MessagesWithWrongChecksum(std::span<const uint8_t, kPatchFileSize>(bytes).first<kPatchImageSize>());
    return file;
}

PatchRead LoadPatchFile(const std::string& path, FileKinds kinds) {
    const PatchResult<PatchFileBytes> file = ReadCheckedPatchFile(path, kinds);
    if (!file) return file.fault;
    return PatchFromImage(std::span<const uint8_t, kPatchFileSize>(*file).first<kPatchImageSize>());
}

bool TakeDamagedPatchFile(const std::string& path, const std::vector<int>& wrongChecksums) {
    if (wrongChecksums.empty()) return true;
    return ShowMessage(Format("The patch file \"%s\" is damaged: %s.  Do you want to load it anyway?",
                              path.c_str(), WrongChecksumText(wrongChecksums).c_str()),
                       MessageStyle::Question) == 1;
}

PatchImage EditBufferImage(const PatchData& data, int deviceId) {
    return PatchImageMessages(data, kEditBufferAddress, deviceId);
}

bool SavePatchFile(const PatchData& data, int deviceId, const std::string& path) {
    return WriteFileReplacing(path, PatchFileMessages(data, deviceId));
}
