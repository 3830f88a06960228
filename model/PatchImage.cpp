/*
 * Checks, takes apart and rewrites the 585-byte patch image and the 13-byte closing message,
 * walking kImageMessages for every per-message step. Each check comes as a yes/no test
 * (ImageFramesOk, IsClosingMessage) or as a list of message indexes or byte offsets, which the
 * text functions turn into what the user reads. ParseImageData runs the frame and stray-byte
 * checks before it writes anything, so a refused image leaves both image and data as they were.
 * AddressPatchImage and SetImageDeviceId change the image in place, and AddressPatchImage
 * recomputes each checksum after writing that message's address.
 */
#include "model/PatchImage.h"

#include <algorithm>
#include <cstring>

#include "model/FileIO.h"
#include "model/Report.h"

namespace {

// The checksum a message of the image should carry: over the address and data it holds.
uint8_t ChecksumOf(std::span<const uint8_t, kPatchImageSize> image, const ImageMessage& m) {
    // The three address bytes are taken from the image itself, so the checksum follows whatever
    // address the message now holds.
    const PatchAddressBytes address{image[m.Address()], image[m.Address() + 1], image[m.Address() + 2]};
    // Covers the address and the message's dataSize data bytes; the checksum byte itself sits
    // right after them, at Checksum() = Data() + dataSize.
    return SysExChecksum(address,
                         image.subspan(static_cast<size_t>(m.Data()), static_cast<size_t>(m.dataSize)));
}

} // namespace

// Indexes are 0, 1, 2 in kImageMessages order.
std::vector<int> MessagesWithWrongChecksum(std::span<const uint8_t, kPatchImageSize> image) {
    std::vector<int> wrong;
    for (size_t i = 0; i < kImageMessages.size(); ++i)
        if (image[static_cast<size_t>(kImageMessages[i].Checksum())] != ChecksumOf(image, kImageMessages[i]))
            wrong.push_back(static_cast<int>(i));
    return wrong;
}

std::string MessageList(const std::vector<int>& messages) {
    std::string text = messages.size() == 1 ? "message " : "messages ";
    for (size_t i = 0; i < messages.size(); ++i) {
        // The last pair is joined by " and ", the others by ", ": {0, 2} gives "messages 1 and 3",
        // and {0, 1, 2} gives "messages 1, 2 and 3".
        if (i > 0) text += i + 1 == messages.size() ? " and " : ", ";
        text += std::to_string(messages[i] + 1);
    }
    return text;
}

std::string WrongChecksumText(const std::vector<int>& messages) {
    // The count picks singular or plural in both the verb and the noun.
    return Format(messages.size() == 1 ? "the checksum of %s is wrong" : "the checksums of %s are wrong",
                  MessageList(messages).c_str());
}

bool ImageFramesOk(std::span<const uint8_t, kPatchImageSize> image) {
    for (const ImageMessage& m : kImageMessages)
        if (!IsUnitFrame(image.data() + m.start, image[static_cast<size_t>(m.End())])) return false;
    return true;
}

std::vector<int> StrayStatusBytes(std::span<const uint8_t, kPatchImageSize> image) {
    std::vector<int> offsets;
    for (const ImageMessage& m : kImageMessages)
        for (int i = m.start + 1; i < m.End(); ++i)
            if (!IsDataByte(image[static_cast<size_t>(i)])) offsets.push_back(i);
    return offsets;
}

std::string OffsetsText(std::span<const uint8_t> bytes, const std::vector<int>& offsets) {
    // At most eight offsets are named; with 11 offsets, eight are listed and then " and 3 more".
    constexpr size_t kShown = 8;
    std::string text = offsets.size() == 1 ? "offset" : "offsets";
    for (size_t i = 0; i < offsets.size() && i < kShown; ++i)
        text +=
            Format("%s %d (%02XH)", i == 0 ? "" : ",", offsets[i], bytes[static_cast<size_t>(offsets[i])]);
    if (offsets.size() > kShown) text += Format(" and %zu more", offsets.size() - kShown);
    return text;
}

std::string StrayBytesText(std::span<const uint8_t, kPatchImageSize> image, const std::vector<int>& offsets) {
    return OffsetsText(image, offsets);
}

namespace {

// The frame bytes of one message at start whose end byte is at end, as IsUnitFrame checks them.
void AddFrameFaults(std::span<const uint8_t> bytes, int start, int end, int base, std::vector<int>& faults) {
    // Offsets within a message. Offset 2, the device ID, is left out on purpose, since it may hold
    // any value.
    const std::pair<int, uint8_t> frame[] = {
        {0, kSysExStart}, {1, kManufacturerId}, {3, kModelId1}, {4, kModelId2}};
    for (const auto& [at, value] : frame)
        if (bytes[static_cast<size_t>(start + at)] != value) faults.push_back(base + start + at);
    // base moves the offsets into the caller's frame of reference: 0 for the image,
    // kPatchImageSize for a file's closing message.
    if (bytes[static_cast<size_t>(end)] != kSysExEnd) faults.push_back(base + end);
}

} // namespace

std::vector<int> FrameFaults(std::span<const uint8_t, kPatchImageSize> image) {
    std::vector<int> faults;
    for (const ImageMessage& m : kImageMessages) AddFrameFaults(image, m.start, m.End(), 0, faults);
    return faults;
}

std::vector<int> ClosingFaults(std::span<const uint8_t, kTerminatorSize> message) {
    std::vector<int> faults;
    AddFrameFaults(message, 0, kTerminatorSize - 1, kPatchImageSize, faults);
    // The closing message's two data bytes must both be zero.
    for (const int at : {kMessageHeaderSize, kMessageHeaderSize + 1})
        if (message[static_cast<size_t>(at)] != 0) faults.push_back(kPatchImageSize + at);
    // The data-byte faults were added after the end byte's fault, though they lie before it, so
    // sorting restores ascending order.
    std::sort(faults.begin(), faults.end());
    return faults;
}

bool ClosingChecksumRight(std::span<const uint8_t, kTerminatorSize> message) {
    const PatchAddressBytes address{message[kAddressByte], message[kAddressByte + 1],
                                    message[kAddressByte + 2]};
    // The checksum byte is the one just before F7, and it covers the address and the two data
    // bytes.
    return SysExChecksum(address, message.subspan<kMessageHeaderSize, 2>()) == message[kTerminatorSize - 2];
}

int SlotWithStrayBytes(std::span<const uint8_t> images) {
    // Only whole images are counted. Trailing bytes too few for an image, such as a bank file's
    // closing message, are never looked at.
    for (size_t slot = 0; (slot + 1) * kPatchImageSize <= images.size(); ++slot) {
        const auto image = images.subspan(slot * kPatchImageSize).first<kPatchImageSize>();
        if (!StrayStatusBytes(image).empty()) return static_cast<int>(slot);
    }
    return -1;
}

bool CheckBankImages(std::span<const uint8_t> images, const char* consequence) {
    const int slot = SlotWithStrayBytes(images);
    if (slot < 0) return true;
    // The stray bytes are looked up again for the slot that was found, so that the message can
    // name their offsets.
    const auto image = images.subspan(static_cast<size_t>(slot) * kPatchImageSize).first<kPatchImageSize>();
    ShowMessage(Format("The patch in slot %s holds bytes of 80H or more inside its messages (%s).  %s",
                       SlotName(slot), StrayBytesText(image, StrayStatusBytes(image)).c_str(), consequence),
                MessageStyle::Error);
    return false;
}

bool ParseImageData(std::span<uint8_t, kPatchImageSize> image, ChecksumRepair repair, PatchData& data) {
    const bool fixChecksum = repair == ChecksumRepair::MessageOne;
    // Every check comes before the first copy or checksum write, so that a false result changes
    // nothing.
    if (!ImageFramesOk(image)) return false;
    // A checksum that is about to be recomputed doesn't count.
    for (const int offset : StrayStatusBytes(image))
        if (!(fixChecksum && offset == kImageMessage1.Checksum())) return false;
    for (const ImageMessage& m : kImageMessages) {
        // Message 2 also starts at dataFrom 0, so its copy overwrites the header half that message
        // 1 wrote. Message 2's bytes are the ones kept.
        std::memcpy(data.data() + m.dataFrom, image.data() + m.Data(), static_cast<size_t>(m.dataSize));
        // Only message 1 is repaired: it repeats what message 2 carries.
        if (fixChecksum && m.start == kImageMessage1.start)
            image[static_cast<size_t>(m.Checksum())] = ChecksumOf(image, m);
    }
    return true;
}

void ReplyToPatchData(std::span<const uint8_t, kPatchReplySize> reply, PatchData& data) {
    // The reply begins at message 2's start, so subtracting that start turns image offsets into
    // reply offsets. For example, message 3 moves from 430 to 255.
    for (const ImageMessage& m : {kImageMessage2, kImageMessage3})
        std::memcpy(data.data() + m.dataFrom, reply.data() + m.Data() - kImageMessage2.start,
                    static_cast<size_t>(m.dataSize));
}

bool IsClosingMessage(std::span<const uint8_t, kTerminatorSize> message) {
    return IsUnitFrame(message.data(), message[kTerminatorSize - 1]) && message[kMessageHeaderSize] == 0 &&
           message[kMessageHeaderSize + 1] == 0;
}

void AddressPatchImage(std::span<uint8_t, kPatchImageSize> image, const PatchAddressBytes& base) {
    for (const ImageMessage& m : kImageMessages) {
        // Message 3 gets base plus 244, and messages 1 and 2 get base itself.
        const PatchAddressBytes address = AddressPlus(base, m.addressOffset);
        std::copy(address.begin(), address.end(), image.begin() + m.Address());
        // This step must follow the address write, because the checksum covers the address.
        image[static_cast<size_t>(m.Checksum())] = ChecksumOf(image, m);
    }
}

void SetImageDeviceId(std::span<uint8_t, kPatchImageSize> image, int deviceId) {
    for (const ImageMessage& m : kImageMessages)
        image[static_cast<size_t>(m.start + kDeviceIdByte)] = static_cast<uint8_t>(deviceId);
}

std::string ImageName(std::span<const uint8_t, kPatchImageSize> image) {
    std::string name;
    for (int i = 0; i < kPatchNameLength; ++i)
        name += static_cast<char>(NibbleDecode8(image.data() + kImageMessage1.Data() + kNameOffset + 2 * i));
    return name;
}

int ImageAlgorithm(std::span<const uint8_t, kPatchImageSize> image) {
    return NibbleDecode16(image.data() + kImageMessage1.Data() + kAlgorithmOffset);
}

bool ReadPatchFile(const std::string& path, PatchFileBytes& bytes, FileKinds kinds) {
    // One byte past a patch file's size is enough to tell a longer file.
    std::vector<uint8_t> read;
    if (!ReadFileUpTo(path, kPatchFileSize + 1, read, kinds)) return false;
    // Because at most 599 bytes are read, a shorter file and a longer one both fail here with the
    // same message.
    if (read.size() != static_cast<size_t>(kPatchFileSize)) {
        ShowMessage("Incorrect SysEx file size.  A single patch file will be 598 bytes.",
                    MessageStyle::Error);
        return false;
    }
    std::copy(read.begin(), read.end(), bytes.begin());
    return true;
}
