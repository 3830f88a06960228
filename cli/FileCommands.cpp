/*
 * Implements the tool's file commands: new, show, set and diff on single patches, and list,
 * extract, put and repair on bank files. A patch command loads its patch with LoadPatch into a
 * VF1AlgorithmList it keeps for the whole command, then reads, edits or compares it through the
 * algorithm's blocks and each block's LiveParams, and saves with SavePatchFile. The bank commands
 * load with LoadBankFile, name wrong checksums with NameDamage and let StopOnDamage or
 * CheckBankDamage decide from the Damaged setting, and write through WriteBank. JSON uses
 * ordered_json, so keys come out in the order they are set.
 */
#include "cli/FileCommands.h"

#include <cstdio>
#include <cstring>

#include "cli/CliSupport.h"
#include "library/BankFile.h"
#include "midi/PatchFile.h"
#include "midi/SysExMessages.h"
#include "model/PatchImage.h"
#include "model/PatchName.h"
#include "model/PatchText.h"
#include "model/Report.h"
#include "model/VF1MasterEffect.h"
#include "model/VF1ValueType.h"
#include "model/tables/AlgorithmInfo.h"

using nlohmann::ordered_json;

namespace {

bool IsTarget(const VF1Param& p) {
    return p.IsTarget();
}

// One live parameter as JSON. A dummy gets only its index and its type, width and offset, with no
// label, name or value. A Target also gets its stored min and max.
ordered_json ParamJson(int index, VF1Param& p) {
    ordered_json j;
    j["index"] = index;
    if (p.IsDummy()) {
        j["dummy"] = true;
        j["type"] = p.GetType();
        j["width"] = p.GetWidth();
        j["offset"] = p.GetOffset();
        return j;
    }
    j["label"] = p.GetLabel();
    j["name"] = p.GetName();
    j["type"] = p.GetType();
    j["width"] = p.GetWidth();
    j["offset"] = p.GetOffset();
    j["target"] = p.GetTarget();
    j["value"] = p.GetValue();
    // The display text of the value the parameter holds now.
    j["text"] = p.GetTextForValue(p.GetValue());
    if (IsTarget(p)) {
        const auto& t = static_cast<const VF1TargetParam&>(p);
        j["min"] = t.GetTargetMin();
        j["max"] = t.GetTargetMax();
    }
    return j;
}

} // namespace

// The indices under "params" are positions in the block's LiveParams, the same P that set takes in
// B:P=V. algorithmName is empty when GetDisplayName returns null.
ordered_json PatchJson(VF1Algorithm& algorithm) {
    ordered_json j;
    j["algorithm"] = algorithm.GetNumber();
    const char* display = algorithm.GetDisplayName();
    j["algorithmName"] = display ? display : "";
    j["category"] = algorithm.GetCategory();
    j["categoryName"] = CategoryName(algorithm.GetCategory());
    j["name"] = algorithm.GetName();
    ordered_json blocks = ordered_json::array();
    for (int b = 0; b < algorithm.GetBlockCount(); ++b) {
        VF1Effect& block = *algorithm.GetBlock(b);
        ordered_json jb;
        jb["id"] = BlockIdText(block.GetId());
        jb["name"] = block.GetName();
        // Four hexadecimal digits with leading zeros, so an address of 0x120 shows as "0120".
        jb["address"] = Format("%04X", block.GetAddress());
        jb["targetBase"] = block.GetTargetBase();
        ordered_json params = ordered_json::array();
        const auto live = block.LiveParams();
        for (size_t i = 0; i < live.size(); ++i) params.push_back(ParamJson(static_cast<int>(i), *live[i]));
        jb["params"] = std::move(params);
        blocks.push_back(std::move(jb));
    }
    j["blocks"] = std::move(blocks);
    return j;
}

void PrintPatchText(VF1Algorithm& algorithm) {
    for (const std::string& line : PatchTextLines(algorithm)) std::printf("%s\n", line.c_str());
}

namespace {

// The entry index of a parameter's list that a value names: a decimal stored value, or a display
// text in double quotes ("\n" in it stands for a line break). -1 when the list has no such entry.
int EntryIndexFor(VF1Param& p, const std::string& value) {
    // Quoted text: the two-character sequence backslash-n becomes a real line break before
    // matching. So "Hall\nRoom" on the command line matches an entry whose text has a break
    // between the two words.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string text = value.substr(1, value.size() - 2);
        for (size_t pos; (pos = text.find("\\n")) != std::string::npos;) text.replace(pos, 2, "\n");
        // A Target's entries run from 0 to GetMax. Any other parameter has its value type's count
        // of entries, and none without a value type, so no text can match.
        const int count = IsTarget(p) ? p.GetMax() + 1 : (p.GetValueType() ? p.GetValueType()->Count() : 0);
        for (int i = 0; i < count; ++i)
            if (p.GetEntryText(i) == text) return i;
        return -1;
    }
    // Only plain digits and at most nine of them, so std::stoi can't overflow. A sign is refused,
    // so no negative stored value can be named by number.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int v = std::stoi(value);
    // A number goes to an entry index through the Target's own FindEntry, or else through the
    // value type's IndexOf.
    if (IsTarget(p)) return static_cast<VF1TargetParam&>(p).FindEntry(v);
    return p.GetValueType() ? p.GetValueType()->IndexOf(v) : -1;
}

// Same rule as the numbers in EntryIndexFor: up to nine digits, no sign. On failure out is left as
// it was.
bool ParseInt(const std::string& text, int& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return true;
}

// One KEY=VALUE of set, split at the first '=', so a name may itself hold '='. Any failure throws
// UsageError naming the assignment. Assignments already applied have changed only the patch in
// memory, because RunSet saves after the loop.
void ApplyAssignment(VF1Algorithm& algorithm, const std::string& assignment) {
    const auto eq = assignment.find('=');
    if (eq == std::string::npos) throw UsageError("not an assignment: " + assignment);
    const std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    if (key == "name") {
        algorithm.SetName(NameFromText(value));
        return;
    }
    if (key == "category") {
        int c = -1;
        // ParseInt takes no sign, so only the upper bound needs a check.
        if (!ParseInt(value, c) || c >= kCategoryCount)
            throw UsageError("category must be 0 to 13: " + assignment);
        algorithm.SetCategory(c);
        return;
    }
    const auto colon = key.find(':');
    int b = -1;
    int index = -1;
    if (colon == std::string::npos || !ParseInt(key.substr(0, colon), b) ||
        !ParseInt(key.substr(colon + 1), index))
        throw UsageError("expected B:P=V, name=TEXT or category=C: " + assignment);
    // GetBlock gives null for a block number the algorithm lacks.
    VF1Effect* block = algorithm.GetBlock(b);
    if (block == nullptr) throw UsageError("no block " + std::to_string(b) + ": " + assignment);
    const auto live = block->LiveParams();
    // ParseInt never yields a negative index, so comparing against the size is the only bound
    // needed.
    if (static_cast<size_t>(index) >= live.size())
        throw UsageError("block " + std::to_string(b) + " has no parameter " + std::to_string(index) + ": " +
                         assignment);
    VF1Param& p = *live[static_cast<size_t>(index)];
    if (p.IsDummy()) throw UsageError("parameter " + key + " is reserved space: " + assignment);
    const int entry = EntryIndexFor(p, value);
    if (entry < 0) throw UsageError("value not in the parameter's list: " + assignment);
    // The parameter's own setter: a Target takes the entry's number and keeps its stored range.
    if (IsTarget(p)) p.SetValueIndex(entry);
    else p.SetValue(p.ValueAt(entry));
}

// A Target's text carries its range, so a diff also shows a change of min or max, which SameStored
// counts as a difference.
std::string DiffText(VF1Param& p) {
    std::string text = ParamValueText(p);
    if (IsTarget(p)) {
        const auto& t = static_cast<const VF1TargetParam&>(p);
        text += Format(" (min %d, max %d)", t.GetTargetMin(), t.GetTargetMax());
    }
    return text;
}

// Two live parameters at the same place are one parameter only while their blocks show the same
// module; after a selector differs, a place holds unrelated parameters that can't be compared.
bool SameParameter(const VF1Param& a, const VF1Param& b) {
    return a.GetType() == b.GetType() && a.GetOffset() == b.GetOffset() && a.GetLabel() == b.GetLabel() &&
           a.GetName() == b.GetName();
}

// Equal stored values. For two Targets the min and max must also match.
bool SameStored(VF1Param& a, VF1Param& b) {
    if (a.GetValue() != b.GetValue()) return false;
    if (IsTarget(a) && IsTarget(b)) {
        const auto& ta = static_cast<const VF1TargetParam&>(a);
        const auto& tb = static_cast<const VF1TargetParam&>(b);
        return ta.GetTargetMin() == tb.GetTargetMin() && ta.GetTargetMax() == tb.GetTargetMax();
    }
    return true;
}

// What show --json and bank list --json say of a patch whose checksums are wrong: "damaged":
// "checksum" and the messages, counted from 1.
void AddDamage(ordered_json& j, const std::vector<int>& wrongChecksums) {
    // A sound patch gets no keys at all. The indices are 0-based, so wrong messages {0, 2} are
    // reported as [1, 3].
    if (wrongChecksums.empty()) return;
    j["damaged"] = "checksum";
    ordered_json messages = ordered_json::array();
    for (const int m : wrongChecksums) messages.push_back(m + 1);
    j["messages"] = std::move(messages);
}

// The tool's bank files carry its device ID in every message. A refusal for empty slots names them.
void WriteBank(VF1Bank& bank, const std::string& output, int deviceId) {
    // Every message is rewritten with deviceId. On a refusal the empty slots are named if there
    // are any, and OperationFailed is thrown either way.
    if (SaveBankFile(bank, output, deviceId, ImageDeviceIds::Rewritten)) return;
    if (const auto empty = EmptySlots(bank); !empty.empty())
        ShowMessage(Format("Empty slots: %s.", SlotList(empty).c_str()), MessageStyle::Error);
    throw OperationFailed();
}

} // namespace

// The category is left as the constructor set it unless options.category is 0 or more.
int RunNew(const NewOptions& options) {
    VF1Algorithm algorithm(options.algorithm);
    algorithm.SetName(NameFromText(options.name));
    if (options.category >= 0) algorithm.SetCategory(options.category);
    return SavePatchFile(algorithm.GetPatchData(), options.deviceId, options.output) ? kExitOk : kExitFailed;
}

// wrong receives the messages whose checksums are wrong. Only the JSON output reports them; the
// text output is the patch alone.
int RunShow(const std::string& path, int slot, bool json, Damaged damaged) {
    VF1AlgorithmList list;
    std::vector<int> wrong;
    VF1Algorithm& algorithm = LoadPatch(list, path, slot, damaged, &wrong);
    if (json) {
        ordered_json j = PatchJson(algorithm);
        AddDamage(j, wrong);
        std::printf("%s\n", DumpJson(j).c_str());
    } else {
        PrintPatchText(algorithm);
    }
    return kExitOk;
}

int RunSet(const SetOptions& options) {
    VF1AlgorithmList list;
    VF1Algorithm& algorithm = LoadPatch(list, options.input, options.slot, options.damaged);
    for (const std::string& assignment : options.assignments) ApplyAssignment(algorithm, assignment);
    return SavePatchFile(algorithm.GetPatchData(), options.deviceId, options.output) ? kExitOk : kExitFailed;
}

// Both patches go into one list. The exit status is kExitDifferent as soon as any line is printed,
// even if only the name or category differs.
int RunDiff(const std::string& pathA, int slotA, const std::string& pathB, int slotB, Damaged damaged) {
    VF1AlgorithmList list;
    VF1Algorithm& a = LoadPatch(list, pathA, slotA, damaged);
    VF1Algorithm& b = LoadPatch(list, pathB, slotB, damaged);
    bool different = false;
    auto line = [&](const std::string& text) {
        std::printf("%s\n", text.c_str());
        different = true;
    };
    if (a.GetNumber() != b.GetNumber()) {
        line(Format("algorithm: %s -> %s", a.GetDisplayName(), b.GetDisplayName()));
    }
    if (a.GetName() != b.GetName()) line(Format("name: %s -> %s", a.GetName().c_str(), b.GetName().c_str()));
    if (a.GetCategory() != b.GetCategory())
        line(Format("category: %s -> %s", CategoryName(a.GetCategory()), CategoryName(b.GetCategory())));
    // Parameters are compared place by place only within the same algorithm.
    if (a.GetNumber() == b.GetNumber()) {
        for (int i = 0; i < a.GetBlockCount(); ++i) {
            const auto liveA = a.GetBlock(i)->LiveParams();
            const auto liveB = b.GetBlock(i)->LiveParams();
            // Places past the shorter list are not reported.
            for (size_t k = 0; k < liveA.size() && k < liveB.size(); ++k) {
                VF1Param& pa = *liveA[k];
                VF1Param& pb = *liveB[k];
                // Skips reserved space, places holding unrelated parameters, and parameters whose
                // stored values are equal. Each remaining one prints as "B:P  block / parameter:
                // old -> new".
                if (pa.IsDummy() || pb.IsDummy() || !SameParameter(pa, pb) || SameStored(pa, pb)) continue;
                line(Format("%d:%zu  %s / %s: %s -> %s", i, k, a.GetBlock(i)->GetName().c_str(),
                            DisplayName(pa.GetLabel(), pa.GetName()).c_str(), DiffText(pa).c_str(),
                            DiffText(pb).c_str()));
            }
        }
    }
    return different ? kExitDifferent : kExitOk;
}

int RunBankList(const std::string& path, bool json, Damaged damaged) {
    const auto bank = LoadBankFile(path);
    ordered_json rows = ordered_json::array();
    // Every slot is listed, empty ones included; valid says which hold a patch.
    for (int i = 0; i < bank->GetCount(); ++i) {
        const VF1Patch& patch = *bank->GetAt(i);
        if (json) {
            ordered_json row;
            row["slot"] = SlotName(i);
            row["valid"] = patch.IsValid();
            row["name"] = patch.GetName();
            row["algorithm"] = patch.GetAlgorithmName();
            AddDamage(row, patch.WrongChecksums());
            rows.push_back(std::move(row));
        } else {
            std::string text =
                Format("%-4s  %s  %s", SlotName(i), patch.GetName().c_str(), patch.GetAlgorithmName());
            // Drops trailing spaces, such as the padding of the %-4s slot field when both names
            // are empty.
            text.erase(text.find_last_not_of(' ') + 1);
            if (patch.IsDamaged())
                text += Format("  damaged: checksum (%s)", MessageList(patch.WrongChecksums()).c_str());
            std::printf("%s\n", text.c_str());
        }
    }
    if (json) std::printf("%s\n", DumpJson(rows).c_str());
    // The list is the diagnosis, so it is printed whole; the exit status says the bank is damaged.
    std::fflush(stdout);
    // Damage is judged only after the whole list is out; the Damaged setting decides whether it
    // fails the command.
    CheckBankDamage(*bank, path, damaged);
    return kExitOk;
}

int RunBankExtract(const std::string& path, int slot, const std::string& output, int deviceId,
                   Damaged damaged) {
    const auto bank = LoadBankFile(path);
    VF1Patch* patch = bank->GetAt(slot);
    // A slot number the bank lacks gives null and is reported as empty, like an invalid slot.
    if (patch == nullptr || !patch->IsValid()) {
        ShowMessage(Format("Slot %s of \"%s\" is empty.", SlotName(slot), path.c_str()), MessageStyle::Error);
        return kExitFailed;
    }
    // Only the slot taken out counts: the checksums it is written with are computed afresh.
    if (patch->IsDamaged()) {
        NameDamage(path, slot, patch->WrongChecksums());
        StopOnDamage(damaged);
    }
    // The patch's own bytes, addressed to the edit buffer as a single-patch file is.
    VF1Patch extracted;
    extracted.CopyFrom(*patch);
    extracted.SetBaseAddress(kEditBufferAddress);
    extracted.SetDeviceId(deviceId);
    // A single-patch file is the image followed by the closing message at offset kPatchImageSize.
    // Both are written with the new device ID.
    PatchFileBytes file{};
    const PatchImage& image = extracted.Image();
    const ClosingMessageBytes closing = ClosingMessage(kEditBufferEndAddress, deviceId);
    std::copy(image.begin(), image.end(), file.begin());
    std::copy(closing.begin(), closing.end(), file.begin() + kPatchImageSize);
    WriteFileOrFail(output, file);
    return kExitOk;
}

int RunBankPut(const std::string& path, int slot, const std::string& patchPath, const std::string& output,
               int deviceId, Damaged damaged) {
    const auto bank = LoadBankFile(path);
    // Every other slot is written again, with its checksums computed afresh; the one replaced goes.
    CheckBankDamage(*bank, path, damaged, slot);
    const PatchImage image = LoadPatchImage(patchPath, damaged);
    bank->GetAt(slot)->SetImage(image);
    WriteBank(*bank, output, deviceId);
    return kExitOk;
}

int RunBankRepair(const std::string& path, const std::string& output, const std::string& fillPath,
                  int deviceId, Damaged damaged) {
    const auto bank = LoadBankFile(path);
    // A slot whose checksums are wrong is damage to repair, as one the loader had to skip.
    for (const SlotDamage& d : bank->Findings().damaged) {
        NameDamage(path, d.slot, d.messages);
        bank->GetAt(d.slot)->Clear();
    }
    const std::vector<int> empty = EmptySlots(*bank);
    // Without a patch to fill them, the empty slots stop the repair: say what would let it go on.
    if (fillPath.empty() && !empty.empty()) {
        // With empty slots and no fill, WriteBank is expected to refuse and name them. The --fill
        // hint is added before the failure is passed on.
        try {
            WriteBank(*bank, output, deviceId);
        } catch (const OperationFailed&) {
            ShowMessage("--fill PATCH.syx fills every empty slot with that patch.", MessageStyle::Error);
            throw;
        }
    }
    if (!fillPath.empty()) {
        const PatchImage image = LoadPatchImage(fillPath, damaged);
        // Every empty slot, including those just cleared, gets the same patch image.
        for (const int slot : empty) bank->GetAt(slot)->SetImage(image);
    }
    WriteBank(*bank, output, deviceId);
    // What the repair did beyond the loader's own report.
    if (!fillPath.empty() && !empty.empty())
        ShowMessage(Format("Filled %zu empty slot%s with \"%s\": %s.", empty.size(),
                           empty.size() == 1 ? "" : "s", fillPath.c_str(), SlotList(empty).c_str()),
                    MessageStyle::Info);
    return kExitOk;
}
