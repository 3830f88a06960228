#pragma once
// A patch's bytes as values: taking a patch image or a single-patch file apart into patch data,
// and writing patch data as a single-patch file. Every reader gives the patch data (or the
// file's checked bytes) or names why not; the message that tells the user has then been shown.
// The window, the bank manager and the tool read and write patch files here and nowhere else.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/PatchImage.h"
#include "model/PatchLayout.h"

// Why a patch's bytes were refused.
enum class PatchFault {
    None,
    Unreadable, // the file could not be read, or is not 598 bytes long
    BadFrame,   // a message's frame is wrong, or a byte of 80H or more stands inside one
    BadClosing, // the file's closing message is not the unit's
};

// What a reader gave: the value, or the fault that stopped it. A value whose messages carry wrong
// checksums is given all the same, with those messages named: its taker decides (the window
// asks, the tool refuses unless told to accept it), and says so, since the reader hasn't.
template <class T> struct PatchResult {
    std::optional<T> value;
    PatchFault fault = PatchFault::None;
    std::vector<int> wrongChecksums; // the image's messages 0..2

    bool Damaged() const { return !wrongChecksums.empty(); }

    PatchResult(T v) : value(std::move(v)) {}
    PatchResult(PatchFault f) : fault(f) {}
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};
using PatchRead = PatchResult<PatchData>;

// The patch data of an image, its frames checked ("SysEx formatting error - unable to load.",
// naming the stray bytes where those are the fault) and its checksums compared. The image is not
// changed.
PatchRead PatchFromImage(std::span<const uint8_t, kPatchImageSize> image);

// A single-patch file's checks on its bytes: the frames of its three messages, then its closing
// message (whose checksum, like its address, refuses nothing: it carries no patch data); with
// the same messages as PatchFromImage, naming the bytes that are wrong.
PatchFault CheckPatchFile(const PatchFileBytes& bytes);
// What CheckPatchFile refuses, in one phrase naming the bytes ("patch file with damaged message
// frames: offset 1 (42H)"), for a reader that says it in a line of its own; empty when it takes
// the file.
std::string PatchFileRefusal(std::span<const uint8_t, kPatchFileSize> file);
// Damage in a file that is taken all the same: "the checksum of the closing message is wrong", or
// empty.
std::string PatchFileNotice(std::span<const uint8_t, kPatchFileSize> file);
// Reads a single-patch file and checks it: its size, then as CheckPatchFile; a closing message
// whose checksum is wrong is named in a warning. The bytes as they are, with the image's messages
// whose checksums are wrong.
// The window reads regular files only (RegularOnly): a pipe or device is refused, never waited on.
PatchResult<PatchFileBytes> ReadCheckedPatchFile(const std::string& path, FileKinds kinds = FileKinds::Any);
// The patch data of a single-patch file, read and checked as ReadCheckedPatchFile does.
PatchRead LoadPatchFile(const std::string& path, FileKinds kinds = FileKinds::Any);
// The window's question before it takes a patch file whose checksums are wrong, naming the file
// and the messages: true for "Yes", and at once for a file that is whole.
bool TakeDamagedPatchFile(const std::string& path, const std::vector<int>& wrongChecksums);

// The patch data at the edit buffer's address, as the editor's "Patch -> Bank" and a single-patch
// file hold it: three DT1 messages with the device ID given.
PatchImage EditBufferImage(const PatchData& data, int deviceId);
// Writes the patch data as a single-patch file through the one safe writer; false once the
// writer has said why.
bool SavePatchFile(const PatchData& data, int deviceId, const std::string& path);
