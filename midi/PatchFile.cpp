/*
 * Checks patch images and single-patch files, tells the user why bytes are refused, and turns
 * accepted bytes into patch data or writes patch data out. A file goes through
 * ReadCheckedPatchFile, then CheckPatchFile, which runs PatchFromImage on the first
 * kPatchImageSize bytes and then checks the closing message that follows them. LoadPatchFile then
 * passes the checked image through PatchFromImage again to get its data. Wrong checksums in the
 * image do not refuse it: they come back in wrongChecksums, and TakeDamagedPatchFile lets the
 * window ask. PatchFileRefusal and PatchFileNotice give the same kind of verdicts as text, without
 * showing anything.
 */
#include "midi/PatchFile.h"

#include <algorithm>
#include <vector>

#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/Report.h"

namespace {

constexpr const char* kFormattingError = "SysEx formatting error - unable to load.";

std::string FrameFaultSentence(std::span<const uint8_t> bytes, const std::vector<int>& offsets) {
    return Format("Each message starts F0 41 dev 00 23 and ends F7; these bytes do not fit that: %s.",
                  OffsetsText(bytes, offsets).c_str());
}

std::string ClosingFaultSentence(std::span<const uint8_t> bytes, const std::vector<int>& offsets) {
    return Format("The closing message starts F0 41 dev 00 23, carries 00 00 and ends F7; these bytes do "
                  "not fit that: %s.",
                  OffsetsText(bytes, offsets).c_str());
}

// Why an image was refused: its frame, naming the frame bytes that are wrong, or, in an image whose
// frame is right, the bytes the unit would take as the end of a message.
void ShowParseError(std::span<const uint8_t, kPatchImageSize> image) {
    // Frame faults are reported first and alone; stray status bytes are looked for only once every
    // frame fits.
    if (const std::vector<int> frame = FrameFaults(image); !frame.empty()) {
        ShowMessage(Format("%s\n\n%s", kFormattingError, FrameFaultSentence(image, frame).c_str()),
                    MessageStyle::Error);
        return;
    }
    const std::vector<int> stray = StrayStatusBytes(image);
    // A parse failure with neither frame faults nor stray bytes still gets the bare formatting
    // error.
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
        // The error has already been shown, so callers only pass the fault on.
        return PatchFault::BadFrame;
    }
    PatchRead read(data);
    // Checksums are compared on the caller's image after parsing succeeded, so damage is named
    // rather than refused.
    read.wrongChecksums = MessagesWithWrongChecksum(image);
    return read;
}

PatchFault CheckPatchFile(const PatchFileBytes& bytes) {
    const std::span<const uint8_t, kPatchFileSize> file(bytes);
    // PatchFromImage shows its own error and its data is dropped here: only whether it parsed
    // matters.
    if (!PatchFromImage(file.first<kPatchImageSize>())) return PatchFault::BadFrame;
    // The closing message is checked only after the image passes, so a file shows at most one
    // error.
    if (!IsClosingMessage(file.subspan<kPatchImageSize, kTerminatorSize>())) {
        ShowMessage(
            Format("%s\n\n%s", kFormattingError,
                   ClosingFaultSentence(file, ClosingFaults(file.subspan<kPatchImageSize, kTerminatorSize>()))
                       .c_str()),
            MessageStyle::Error);
        return PatchFault::BadClosing;
    }
    return PatchFault::None;
}

// The same order as the shown errors (frames, then stray bytes, then the closing message), but the
// first fault is returned as text instead of shown.
std::string PatchFileRefusal(std::span<const uint8_t, kPatchFileSize> file) {
    const auto image = file.first<kPatchImageSize>();
    if (const std::vector<int> frame = FrameFaults(image); !frame.empty())
        return "patch file with damaged message frames: " + OffsetsText(file, frame);
    if (const std::vector<int> stray = StrayStatusBytes(image); !stray.empty())
        return "patch file with bytes of 80H or more inside its messages: " + OffsetsText(file, stray);
    if (const std::vector<int> closing = ClosingFaults(file.subspan<kPatchImageSize, kTerminatorSize>());
        !closing.empty())
        return "patch file with a damaged closing message: " + OffsetsText(file, closing);
    return "";
}

std::string PatchFileNotice(std::span<const uint8_t, kPatchFileSize> file) {
    // Only the closing message's checksum is judged here; the image's checksums go through
    // wrongChecksums.
    return ClosingChecksumRight(file.subspan<kPatchImageSize, kTerminatorSize>())
               ? ""
               : "the checksum of the closing message is wrong";
}

PatchResult<PatchFileBytes> ReadCheckedPatchFile(const std::string& path, FileKinds kinds) {
    PatchFileBytes bytes{};
    // A read failure gives Unreadable without a check message from this file; kinds lets the
    // window refuse non-regular files.
    if (!ReadPatchFile(path, bytes, kinds)) return PatchFault::Unreadable;
    // CheckPatchFile has already shown why, so the fault is only passed on.
    if (const PatchFault fault = CheckPatchFile(bytes); fault != PatchFault::None) return fault;
    // Named, never refused: the closing message carries no patch data, and files whose closing
    // message is odd have always loaded.
    if (const std::string notice = PatchFileNotice(bytes); !notice.empty())
        ShowMessage(Format("\"%s\": %s.  It carries no patch data, so the patch is read all the same.",
                           path.c_str(), notice.c_str()),
                    MessageStyle::Warning);
    PatchResult<PatchFileBytes> file(bytes);
    // Covers the image's three messages only; the closing message's checksum was handled by the
    // warning above.
    file.wrongChecksums =
        MessagesWithWrongChecksum(std::span<const uint8_t, kPatchFileSize>(bytes).first<kPatchImageSize>());
    return file;
}

PatchRead LoadPatchFile(const std::string& path, FileKinds kinds) {
    const PatchResult<PatchFileBytes> file = ReadCheckedPatchFile(path, kinds);
    if (!file) return file.fault;
    // The checked image is parsed again for its data, and this second pass fills wrongChecksums
    // once more.
    return PatchFromImage(std::span<const uint8_t, kPatchFileSize>(*file).first<kPatchImageSize>());
}

bool TakeDamagedPatchFile(const std::string& path, const std::vector<int>& wrongChecksums) {
    // A whole file is taken without asking.
    if (wrongChecksums.empty()) return true;
    // A ShowMessage result of 1 counts as "Yes"; any other answer refuses the file.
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
