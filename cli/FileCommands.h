#pragma once
// The tool's file commands: patches and banks on disk, no MIDI port involved.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliSupport.h"

class VF1Algorithm;

// A patch as show prints it, in text and as JSON.
void PrintPatchText(VF1Algorithm& algorithm);
nlohmann::ordered_json PatchJson(VF1Algorithm& algorithm);

struct NewOptions {
    int algorithm = -1;
    std::string name;
    int category = -1; // -1: the algorithm's default category
    int deviceId = 0;
    std::string output;
};
int RunNew(const NewOptions& options);

int RunShow(const std::string& path, int slot, bool json, Damaged damaged);

struct SetOptions {
    std::string input;
    std::string output;
    int slot = -1;
    int deviceId = 0;
    std::vector<std::string> assignments;
    Damaged damaged = Damaged::Refuse;
};
int RunSet(const SetOptions& options);

int RunDiff(const std::string& pathA, int slotA, const std::string& pathB, int slotB, Damaged damaged);

// Lists every slot, a damaged one marked; exit 1 when one is damaged and damage is refused.
int RunBankList(const std::string& path, bool json, Damaged damaged);
int RunBankExtract(const std::string& path, int slot, const std::string& output, int deviceId,
                   Damaged damaged);
int RunBankPut(const std::string& path, int slot, const std::string& patchPath, const std::string& output,
               int deviceId, Damaged damaged);
// Slots whose checksums are wrong count as empty here, whatever damaged says: that applies to the
// patch that fills them.
int RunBankRepair(const std::string& path, const std::string& output, const std::string& fillPath,
                  int deviceId, Damaged damaged);
