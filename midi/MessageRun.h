#pragma once
// Patches in any run of the unit's exclusive messages: a .syx file holding a few patches in a row,
// the edit buffer, user slots or a bank dump cut into pieces, or the exclusive bytes of a MIDI
// file. Bytes in, patches out.

#include <cstdint>
#include <span>
#include <vector>

#include "midi/SysExMessages.h"
#include "model/PatchLayout.h"

// Where a patch found in a run was addressed: a memory slot 0..201, or the edit buffer (as a
// PatchTarget numbers it).
inline constexpr int kEditBufferSlot = PatchTarget::kEditBuffer;

struct RunPatch {
    PatchData data{};
    int slot = kEditBufferSlot;
    // Whether every message that carried the patch had the checksum its address and data give.
    bool checksumsRight = true;
};

struct MessageRun {
    std::vector<RunPatch> patches;
    int messages = 0;     // whole exclusive messages (F0 to F7) in the bytes
    int unitMessages = 0; // of them, the unit's DT1 messages
    int unfinished = 0;   // patches begun and not carried whole: a dump cut short, a piece lost
    int memorySlots = 0;  // memory slots (not the edit buffer) at which a message began a patch
};

// Splits the bytes into exclusive messages as the program's receiver does (ClassifySysExByte: a
// status byte inside a message ends it unfinished, and it is dropped), keeps the unit's DT1
// messages and puts together every patch whose 388 bytes they carry, at the edit buffer's address
// or a memory slot's, in whatever pieces: the three messages of a patch image, the unit's
// two-message answer, the header and stream halves of a patch sent to the unit. A patch is made
// only of messages that follow one another and agree: a later message for bytes the patch has
// already repeats them (message 2 repeats message 1's header half) or, where both checksums are
// right and it carries them otherwise, begins another patch, the first left unfinished (a
// message whose checksum is wrong overwrites them, and the patch is marked). Other messages
// (closing messages, other models, other addresses) are passed over.
MessageRun ReadMessageRun(std::span<const uint8_t> bytes);
