/*
 * Test helpers that take over one global hook each (message handler, edit observer, random source)
 * and restore it or clear it when destroyed. Patch images are built by writing a VF1Algorithm's
 * patch data and wrapping it with PatchImageMessages. Bank files chain one image per slot and end
 * with the end-of-bulk message. Generated patch data is drawn from a seeded std::mt19937, so a
 * seed always yields the same bytes.
 */
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <random>

#include "midi/SysExMessages.h"
#include "model/Random.h"
#include "model/VF1Algorithm.h"
#include "model/VF1ValueType.h"
#include "model/tables/AlgorithmInfo.h"

MessageRecorder::MessageRecorder(int answer) {
    // Every message gets the same answer; the previous handler is kept for the destructor.
    previous = SetMessageHandler([this, answer](const std::string& text, MessageStyle) {
        messages.push_back(text);
        return answer;
    });
}

MessageRecorder::~MessageRecorder() {
    SetMessageHandler(previous);
}

// The previous observer is restored on destruction. A default-built sink has no patch, so its
// destructor does nothing.
RecordingSink::RecordingSink(VF1Algorithm& patch_) : patch(&patch_), previous(patch_.EditObserver()) {
    patch->SetEditObserver(this);
}

RecordingSink::~RecordingSink() {
    if (patch) patch->SetEditObserver(previous);
}

void RecordingSink::OnUnitValue(int address, int value, int width) {
    parameters.push_back({address, value, width});
}

void RecordingSink::OnUnitBlock(VF1Effect& block) {
    // Only the pointer is kept, so it is valid only while the patch's block lives.
    blocks.push_back(&block);
}

ScriptedRandom::ScriptedRandom(std::vector<int> draws) : pending(draws.begin(), draws.end()) {
    // Each draw is counted in used. After the script runs out, the last value repeats; with no
    // draws at all it returns 0.
    SetRandomSource([this] {
        ++used;
        if (!pending.empty()) {
            last = pending.front();
            pending.pop_front();
        }
        return last;
    });
}

ScriptedRandom::~ScriptedRandom() {
    SetRandomSource({});
}

PatchImage FreshPatchImage(int algorithmNumber, const std::string& name, int slot) {
    VF1Algorithm algorithm(algorithmNumber);
    algorithm.SetName(name);
    PatchData data{};
    algorithm.WritePatchData(data.data());
    return PatchImageMessages(data, PatchAddress(slot), 0);
}

PatchImage MakePatchImage(int slot) {
    return FreshPatchImage(AlgorithmAtRow(slot % kAlgorithmCount), Format("Patch %d", slot), slot);
}

std::vector<uint8_t> MakeBankFile(const std::function<FreshPatch(int slot)>& patchOf) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kBankFileSize);
    for (int slot = 0; slot < kPatchCount; ++slot) {
        const FreshPatch patch = patchOf(slot);
        const PatchImage image = FreshPatchImage(patch.algorithm, patch.name, slot);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    const ClosingMessageBytes end = EndOfBulkMessage(0);
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

PatchData GeneratedPatchData(uint32_t seed) {
    std::mt19937 draw(seed);
    // The draws come in a fixed order: algorithm, two words, category, then one per settable
    // parameter. Reordering them changes every seed's patch.
    VF1Algorithm algorithm(AlgorithmAtRow(static_cast<int>(draw() % kAlgorithmCount)));
    static const char* const kWords[] = {"Slap",  "Echo",   "Hall",   "Room", "Crunch", "Clean",
                                         "Lead",  "Chorus", "Flange", "Warm", "Dark",   "Bright",
                                         "Space", "Tape",   "Verb",   "Pad"};
    std::string name = std::string(kWords[draw() % 16]) + " " + kWords[draw() % 16];
    // The two words are cut to 8 characters before the seed's last four digits are added: "Flange
    // Warm" with seed 123456 becomes "Flange W 3456".
    name = Format("%.8s %u", name.c_str(), static_cast<unsigned>(seed % 10000));
    algorithm.SetName(name.substr(0, kPatchNameLength));
    algorithm.SetCategory(static_cast<int>(draw() % kCategoryCount));
    for (int b = 0; b < algorithm.GetBlockCount(); ++b)
        for (VF1Param* p : algorithm.GetBlock(b)->LiveParams()) {
            // Skipped parameters keep the algorithm's defaults.
            if (p->IsDummy() || p->IsTarget() || p->IsPositionParam() || p->IsSetSelector()) continue;
            const VF1ValueType* type = p->GetValueType();
            if (type && type->Count() > 0)
                p->SetValue(type->ValueAt(static_cast<int>(draw() % type->Count())));
        }
    PatchData data{};
    algorithm.WritePatchData(data.data());
    return data;
}

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    unsigned byte = 0;
    int consumed = 0;
    // %x skips blanks first and %2x reads at most two digits, so "F0 41" gives 0xF0 then 0x41, and
    // a lone "F" gives 0x0F. Parsing stops at the first character that is not hex.
    while (std::sscanf(text, "%2x%n", &byte, &consumed) == 1) {
        out.push_back(static_cast<uint8_t>(byte));
        text += consumed;
    }
    return out;
}

const std::vector<uint8_t>& MakeBankFile() {
    // The bank is built once on first use and shared by every caller.
    static const std::vector<uint8_t> bank = MakeBankFile([](int slot) {
        return FreshPatch{AlgorithmAtRow(slot % kAlgorithmCount), Format("Patch %d", slot)};
    });
    return bank;
}
