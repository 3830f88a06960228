#pragma once
// Test doubles shared by the core tests: a message recorder standing in for the message box, a
// recording observer of a patch standing in for the unit, a scripted random source, and generators
// for patch images and bank files.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "model/RealTime.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Patch.h"

// Installs itself as the program's message handler for its lifetime and records every text.
class MessageRecorder {
  public:
    explicit MessageRecorder(int answer = 1);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<std::string>& Messages() const { return messages; }
    void Clear() { messages.clear(); }

  private:
    std::vector<std::string> messages;
    MessageHandler previous;
};

// Records what the unit would hear of a patch's edits with real-time edits on: single values and
// whole blocks.
class RecordingSink : public PatchEditObserver {
  public:
    struct Sent {
        int address;
        int value;
        int width;
        bool operator==(const Sent&) const = default;
    };

    // Not observing anything until handed to a patch or a patch list.
    RecordingSink() = default;
    // Observes patch while it lives, as a session with real-time edits on would.
    explicit RecordingSink(VF1Algorithm& patch);
    ~RecordingSink() override;
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void OnParamEdited(VF1Param&, int, bool) override {}
    void OnTargetEdited(VF1TargetParam&, int, int, int) override {}
    void OnUnitValue(int address, int value, int width) override;
    void OnUnitBlock(VF1Effect& block) override;

    std::vector<Sent> parameters;
    std::vector<VF1Effect*> blocks;

  private:
    VF1Algorithm* patch = nullptr;
    PatchEditObserver* previous = nullptr;
};

// Replaces the randomiser's generator with the given draws (0..32767) for its lifetime; once
// they run out it repeats the last one.
class ScriptedRandom {
  public:
    explicit ScriptedRandom(std::vector<int> draws);
    ~ScriptedRandom();
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    int Used() const { return used; }

  private:
    std::deque<int> pending;
    int last = 0;
    int used = 0;
};

// The image the program writes for a fresh patch of an algorithm with a name, addressed to memory
// slot slot, device ID 0.
PatchImage FreshPatchImage(int algorithmNumber, const std::string& name, int slot);
// The image of a new patch of the algorithm in row slot % 37, named "Patch <slot>", in slot slot.
PatchImage MakePatchImage(int slot);

// A bank file as the program writes it: 202 fresh images and the end-of-bulk message; slot i
// holds a patch of the algorithm and name that patchOf(i) gives.
struct FreshPatch {
    int algorithm;
    std::string name;
};
std::vector<uint8_t> MakeBankFile(const std::function<FreshPatch(int slot)>& patchOf);
// The bank of MakePatchImage's patches.
const std::vector<uint8_t>& MakeBankFile();

// Patch data of a patch made from a seed: an algorithm, a name and parameter values drawn from it
// (every parameter set to an entry of its own list), the same for the same seed. For archives of
// many different patches.
PatchData GeneratedPatchData(uint32_t seed);

// The bytes written as hex pairs, blanks between them allowed: Hex("F0 41 10").
std::vector<uint8_t> Hex(const char* text);
