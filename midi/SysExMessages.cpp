/*
 * Builds each exclusive message as bytes, always through SysExMessage, which wraps an address and
 * a body in the header, the checksum and F7. The patch image is filled from the kImageMessages
 * table: each message is copied to its own start offset in a fixed array. The file, the reply and
 * a patch send are cut from that image or built the same way, and the file and a send end with a
 * ClosingMessage at an end address. Received bytes are checked here too, by recomputing the
 * checksum and by matching the global reply's fixed shape.
 */
#include "midi/SysExMessages.h"

#include <algorithm>

namespace {

// The two-byte body of a closing message: 9 header bytes, these 2, the checksum and F7 make its 13
// bytes.
constexpr uint8_t kNoData[2] = {0x00, 0x00};

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The caller must keep from + size within the patch data, since subspan is given no bounds check.
std::span<const uint8_t> Run(const PatchData& data, int from, int size) {
    return std::span<const uint8_t>(data).subspan(static_cast<size_t>(from), static_cast<size_t>(size));
}

} // namespace

std::vector<uint8_t> SysExMessage(int deviceId, uint8_t command, const PatchAddressBytes& address,
                                  std::span<const uint8_t> body) {
    // Only the low byte of deviceId is kept. The three address bytes also go into the checksum
    // below.
    std::vector<uint8_t> message{kSysExStart, kManufacturerId, static_cast<uint8_t>(deviceId & 0xFF),
                                 kModelId1,   kModelId2,       command,
                                 address[0],  address[1],      address[2]};
    // The list above already holds 9 bytes. Reserving the full size here means the body, checksum
    // and F7 are added without reallocating.
    message.reserve(kMessageOverhead + body.size());
    message.insert(message.end(), body.begin(), body.end());
    message.push_back(SysExChecksum(address, body));
    message.push_back(kSysExEnd);
    return message;
}

PatchAddressBytes PatchStartAddress(PatchTarget target) {
    return target.ToMemory() ? PatchAddress(target.slot) : kEditBufferAddress;
}

PatchImage PatchImageMessages(const PatchData& data, const PatchAddressBytes& base, int deviceId) {
    PatchImage image{};
    for (const ImageMessage& m : kImageMessages) {
        const auto message = SysExMessage(deviceId, kCommandDT1, AddressPlus(base, m.addressOffset),
                                          Run(data, m.dataFrom, m.dataSize));
        // Each message lands at its table offset, so the table's starts and sizes must match the
        // lengths these messages come out at.
        std::copy(message.begin(), message.end(), image.begin() + m.start);
    }
    return image;
}

std::vector<uint8_t> PatchReplyMessages(const PatchData& data, const PatchAddressBytes& base, int deviceId) {
    const PatchImage image = PatchImageMessages(data, base, deviceId);
    // The part from message 2's start to the end is messages 2 and 3; message 1 is left out.
    return std::vector<uint8_t>(image.begin() + kImageMessage2.start, image.end());
}

std::array<uint8_t, kPatchFileSize> PatchFileMessages(const PatchData& data, int deviceId) {
    std::array<uint8_t, kPatchFileSize> file{};
    const PatchImage image = PatchImageMessages(data, kEditBufferAddress, deviceId);
    const ClosingMessageBytes closing = ClosingMessage(kEditBufferEndAddress, deviceId);
    std::copy(image.begin(), image.end(), file.begin());
    // The closing message follows the 585-byte image, making 585 + 13 = 598 bytes.
    std::copy(closing.begin(), closing.end(), file.begin() + kPatchImageSize);
    return file;
}

std::vector<uint8_t> PatchSendMessages(const PatchData& data, PatchTarget target, int deviceId) {
    const PatchAddressBytes start = PatchStartAddress(target);
    std::vector<uint8_t> out;
    out.reserve(kPatchSendSize);
    Append(out, SysExMessage(deviceId, kCommandDT1, start, Run(data, 0, kHeaderHalfSize)));
    // The stream half goes to start plus the header half's size, right after the header half in
    // the unit's address space.
    Append(out, SysExMessage(deviceId, kCommandDT1, AddressPlus(start, kHeaderHalfSize),
                             Run(data, kHeaderHalfSize, kStreamHalfSize)));
    const ClosingMessageBytes closing =
        ClosingMessage(target.ToMemory() ? kBulkEndAddress : kEditBufferEndAddress, deviceId);
    out.insert(out.end(), closing.begin(), closing.end());
    return out;
}

ClosingMessageBytes ClosingMessage(const PatchAddressBytes& address, int deviceId) {
    const auto message = SysExMessage(deviceId, kCommandDT1, address, kNoData);
    ClosingMessageBytes bytes{};
    // The message is 13 bytes with a two-byte body, so it fills the array exactly.
    std::copy(message.begin(), message.end(), bytes.begin());
    return bytes;
}

ClosingMessageBytes EndOfBulkMessage(int deviceId) {
    return ClosingMessage(kBulkEndAddress, deviceId);
}

std::vector<uint8_t> PatchRequestMessage(const PatchAddressBytes& start, int deviceId) {
    // An RQ1's body is the requested size, so the size bytes are part of the checksum.
    return SysExMessage(deviceId, kCommandRQ1, start, kPatchRequestSize);
}

std::vector<uint8_t> GlobalRequestMessage(int deviceId) {
    return SysExMessage(deviceId, kCommandRQ1, kGlobalAddress, kGlobalRequestSize);
}

std::vector<uint8_t> GlobalMessage(std::span<const uint8_t, kGlobalSize> global, int deviceId) {
    return SysExMessage(deviceId, kCommandDT1, kGlobalAddress, global);
}

bool MessageChecksumRight(std::span<const uint8_t> message) {
    if (message.size() < static_cast<size_t>(kMessageOverhead)) return false;
    const PatchAddressBytes address{message[kAddressByte], message[kAddressByte + 1],
                                    message[kAddressByte + 2]};
    // The body lies between the 9-byte header and the last two bytes. For a 35-byte global reply,
    // it is the 24 bytes from index 9, and the checksum is at index 33.
    const auto body = message.subspan(kMessageHeaderSize, message.size() - kMessageOverhead);
    return SysExChecksum(address, body) == message[message.size() - 2];
}

std::optional<int> GlobalReplyDeviceId(std::span<const uint8_t> m) {
    // The size is checked first, so the fixed indices below stay within the message.
    if (m.size() != static_cast<size_t>(kGlobalReplySize) || !IsUnitFrame(m.data(), m.back())) return std::nullopt;
    const PatchAddressBytes address{m[kAddressByte], m[kAddressByte + 1], m[kAddressByte + 2]};
    if (m[kCommandByte] != kCommandDT1 || address != kGlobalAddress) return std::nullopt;
    // Every byte from the device ID to the checksum a data byte, and the checksum the body's.
    if (!std::all_of(m.begin() + 1, m.end() - 1, IsDataByte)) return std::nullopt;
    if (!MessageChecksumRight(m)) return std::nullopt;
    return m[kDeviceIdByte];
}

std::vector<uint8_t> ParameterMessage(int address, int value, int width, int deviceId) {
    // hi is bits 8 to 15 and lo is the full low byte, so address 0x0123 goes to 20 01 23.
    const PatchAddressBytes at{kRealTimeArea, static_cast<uint8_t>((address >> 8) & 0xFF),
                               static_cast<uint8_t>(address & 0xFF)};
    // Any width other than 4 gets the two-nibble form of the low byte.
    if (width == 4) return SysExMessage(deviceId, kCommandDT1, at, NibbleEncode16(value));
    return SysExMessage(deviceId, kCommandDT1, at, NibbleEncode8(value));
}

std::vector<uint8_t> BlockMessage(int address, std::span<const uint8_t> body, int deviceId) {
    // lo keeps 7 bits, so 0x01A5 goes to 20 01 25.
    const PatchAddressBytes at{kRealTimeArea, static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address & 0x7F)};
    return SysExMessage(deviceId, kCommandDT1, at, body);
}
