#pragma once
// What the archive keeps beside a patch's 388 bytes: the facts its queries read, taken from the
// bytes once, when the patch is first stored, on whatever thread stores it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/PatchLayout.h"

class VF1Algorithm;
class VF1Param;

// 64-bit FNV-1a: the archive's content hash (a match is always confirmed on the bytes).
uint64_t ContentHash(std::span<const uint8_t> bytes);

// One parameter of a patch as the archive lists them: every live parameter of every block, in the
// order show lists them, reserved space left out.
struct ArchiveParam {
    int block = 0;
    std::string blockName;
    std::string name; // label and name as show prints them: "Dly Time 1"
    VF1Param* param = nullptr;
    int valueIndex = 0;  // where its stored value lies in the patch's values
    bool target = false; // a control assign's Target: its value, minimum and maximum are kept
};

struct PatchFacts {
    std::string name; // the 13 characters, blanks at the end dropped, others than ' '..'}' as '?'
    int algorithm = 0;
    int category = 0;
    uint64_t digest = 0; // ContentHash of the data
    uint64_t sound = 0;  // the same with the name's bytes left out
    bool damaged = false;
    // From the algorithm the data builds; absent when it builds none.
    std::optional<uint64_t> layout;
    std::string words; // the algorithm's name and the blocks' names, for the text search
    std::vector<std::string> blocks;
    std::vector<int> values;
};

// The facts of patch data. checksumsRight: what the messages that carried it said.
PatchFacts FactsOf(const PatchData& data, bool checksumsRight);

// The algorithm patch data builds, with no message shown; null when it builds none. problems is set
// when building reported anything (a target out of its table, both moving blocks at one place).
std::unique_ptr<VF1Algorithm> BuildQuietly(const PatchData& data, bool* problems = nullptr);

// The parameters of an algorithm as the archive lists them.
std::vector<ArchiveParam> ArchiveParams(VF1Algorithm& algorithm);

// The values of a patch in the order of its parameters, packed (zigzag variable-length numbers),
// and back.
std::vector<uint8_t> PackValues(std::span<const int> values);
std::vector<int> UnpackValues(std::span<const uint8_t> packed);

// The name as the archive shows and searches it.
std::string PatchNameOf(const PatchData& data);
