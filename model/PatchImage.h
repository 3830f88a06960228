#pragma once
// Taking patch images and single-patch files apart, and readdressing an image: what the MIDI
// object, the librarian and the tool do with the unit's byte forms of one patch.

#include <span>
#include <string>
#include <vector>

#include "model/FileIO.h"
#include "model/PatchLayout.h"

using PatchFileBytes = std::array<uint8_t, kPatchFileSize>;

// Whether taking an image apart recomputes message 1's checksum (which repeats what message 2
// carries) as a bank's salvage does; nothing else is ever re-checksummed.
enum class ChecksumRepair { None, MessageOne };

// Checks the frame of the image's three messages (start, manufacturer, model and end bytes; the
// device ID, command, address and checksums are not examined) and that every byte between a
// message's F0 and F7 is a data byte, then copies their data into data, message 2's header half
// over message 1's. With ChecksumRepair::MessageOne, message 1's checksum is recomputed in the
// image (and is not examined before). False, with image and data untouched, when a check fails.
bool ParseImageData(std::span<uint8_t, kPatchImageSize> image, ChecksumRepair repair, PatchData& data);

// Which of the image's three messages (0, 1, 2) carry a checksum that is not the one their
// address and data give; empty when all three are right. The bytes are only read.
std::vector<int> MessagesWithWrongChecksum(std::span<const uint8_t, kPatchImageSize> image);

// Names those messages, counted from 1 as a user counts them: "the checksum of message 2 is
// wrong", "the checksums of messages 1 and 3 are wrong".
std::string WrongChecksumText(const std::vector<int>& messages);
// The messages alone: "message 2", "messages 1 and 3".
std::string MessageList(const std::vector<int>& messages);

// Whether the frame bytes of the image's three messages are right (what ParseImageData checks
// first).
bool ImageFramesOk(std::span<const uint8_t, kPatchImageSize> image);

// The offsets in the image of the bytes of 80H or more between a message's F0 and its F7. The unit
// takes such a byte as the end of the message, so an image holding one can't be stored or sent.
std::vector<int> StrayStatusBytes(std::span<const uint8_t, kPatchImageSize> image);

// Names those bytes for a message: "offsets 200 (85H), 312 (F0H)", the first few of them.
std::string StrayBytesText(std::span<const uint8_t, kPatchImageSize> image, const std::vector<int>& offsets);
// The same for any bytes: offsets into bytes, each with the byte found there.
std::string OffsetsText(std::span<const uint8_t> bytes, const std::vector<int>& offsets);

// The offsets of the frame bytes of the image's three messages that are not the unit's (F0, 41,
// 00 23, F7; device ID, command, address and checksum are not frame bytes): what ImageFramesOk
// refuses, byte by byte.
std::vector<int> FrameFaults(std::span<const uint8_t, kPatchImageSize> image);
// The same for a single-patch file's closing message, its two data bytes (00 00) included;
// offsets counted from the start of the file (585 on).
std::vector<int> ClosingFaults(std::span<const uint8_t, kTerminatorSize> message);
// Whether the closing message's checksum is the one its address and data give. It carries no
// patch data, so a wrong one is named but refuses nothing.
bool ClosingChecksumRight(std::span<const uint8_t, kTerminatorSize> message);

// The first of a bank's images (back to back, as a bank file holds them) that holds a stray status
// byte: its slot, or -1.
int SlotWithStrayBytes(std::span<const uint8_t> images);

// Whether every image of a bank can go to the unit as it is. If not, shows "The patch in slot %s
// holds bytes of 80H or more inside its messages (offsets ...)." followed by consequence, and
// gives false: the bank is then neither written nor sent.
bool CheckBankImages(std::span<const uint8_t> images, const char* consequence);

// The patch data of the unit's 410-byte answer (messages 2 and 3 of an image), unchecked.
void ReplyToPatchData(std::span<const uint8_t, kPatchReplySize> reply, PatchData& data);

// A single-patch file's closing message: its frame and the two zero data bytes; the address,
// command, device ID and checksum may be anything.
bool IsClosingMessage(std::span<const uint8_t, kTerminatorSize> message);

// Gives the image's three messages the addresses of a patch at base, and the checksums that go
// with them; data bytes and device IDs stay.
void AddressPatchImage(std::span<uint8_t, kPatchImageSize> image, const PatchAddressBytes& base);
// Writes the device ID byte of the image's three messages.
void SetImageDeviceId(std::span<uint8_t, kPatchImageSize> image, int deviceId);

// The name and the algorithm number as message 1 carries them: all 13 characters, blanks kept.
std::string ImageName(std::span<const uint8_t, kPatchImageSize> image);
int ImageAlgorithm(std::span<const uint8_t, kPatchImageSize> image);

// Reads a single-patch file: it must be exactly 598 bytes long ("Incorrect SysEx file size.  A
// single patch file will be 598 bytes."); a file that cannot be opened is reported with the
// system's reason. False once the message has been shown.
bool ReadPatchFile(const std::string& path, PatchFileBytes& bytes, FileKinds kinds = FileKinds::Any);
