#include "controllers/ControllerTargets.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "model/PatchText.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

// The name a mapping gives block index of patch: its own, with the ordinal from the second of a
// name on.
std::string BlockName(VF1Algorithm& patch, int index) {
    const std::string& name = patch.GetBlock(index)->GetName();
    int ordinal = 1;
    for (int i = 0; i < index; ++i)
        if (patch.GetBlock(i)->GetName() == name) ++ordinal;
    return ordinal == 1 ? name : name + " " + std::to_string(ordinal);
}

// Whether key names the block: its mapping name, or that name short of its parenthesis.
bool NamesBlock(const std::string& key, VF1Algorithm& patch, int index) {
    const std::string name = BlockName(patch, index);
    if (LooseName(name) == key) return true;
    const size_t paren = name.find(" (");
    if (paren == std::string::npos) return false;
    std::string shorter = name.substr(0, paren);
    // "EQ (x) 2" does not occur; a numbered block keeps its number after the shortened name.
    const std::string& own = patch.GetBlock(index)->GetName();
    if (name.size() > own.size()) shorter += name.substr(own.size());
    return LooseName(shorter) == key;
}

VF1Param* FindInBlock(VF1Effect& block, const std::string& paramKey) {
    const auto live = block.LiveParams();
    for (VF1Param* p : live)
        if (Mappable(*p) && LooseName(ParamDisplayName(p->GetLabel(), p->GetName())) == paramKey) return p;
    for (VF1Param* p : live)
        if (Mappable(*p) && LooseName(ParamDisplayName("", p->GetName())) == paramKey) return p;
    return nullptr;
}

// Whether target names a parameter of the block in any of its modules (the selectors stepped
// through their values; the patch is one of our own and nobody hears it).
bool BlockCanShow(VF1Effect& block, const std::string& paramKey, int depth) {
    if (FindInBlock(block, paramKey)) return true;
    if (depth > 2) return false;
    for (VF1Param* p : block.LiveParams()) {
        if (!p->IsSetSelector() || !p->GetValueType()) continue;
        const int before = p->GetValueIndex();
        for (int i = 0; i < StepCount(*p); ++i) {
            p->SetValueIndex(i);
            if (BlockCanShow(block, paramKey, depth + 1)) return true;
        }
        p->SetValueIndex(before);
    }
    return false;
}

} // namespace

std::string LooseName(std::string_view text) {
    std::string key;
    bool blank = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !key.empty()) key += ' ';
        blank = false;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

bool Mappable(const VF1Param& param) {
    return !param.IsDummy() && !param.IsTarget() && param.GetValueType() && StepCount(param) > 1;
}

std::string TargetName(VF1Algorithm& patch, const VF1Param& param) {
    for (int b = 0; b < patch.GetBlockCount(); ++b)
        for (VF1Param* p : patch.GetBlock(b)->LiveParams())
            if (p == &param) return BlockName(patch, b) + ": " + ParamDisplayName(p->GetLabel(), p->GetName());
    return {};
}

VF1Param* FindTarget(VF1Algorithm& patch, std::string_view target) {
    // The block's name may hold a colon ("Mod:Mod"): every colon is tried as the one between them.
    for (size_t colon = target.find(':'); colon != std::string_view::npos; colon = target.find(':', colon + 1)) {
        const std::string blockKey = LooseName(target.substr(0, colon));
        const std::string paramKey = LooseName(target.substr(colon + 1));
        for (int b = 0; b < patch.GetBlockCount(); ++b)
            if (NamesBlock(blockKey, patch, b))
                if (VF1Param* p = FindInBlock(*patch.GetBlock(b), paramKey)) return p;
    }
    return nullptr;
}

bool KnownTarget(std::string_view target) {
    for (int number = 0; number < kAlgorithmCount; ++number) {
        VF1Algorithm patch(number);
        for (size_t colon = target.find(':'); colon != std::string_view::npos;
             colon = target.find(':', colon + 1)) {
            const std::string blockKey = LooseName(target.substr(0, colon));
            const std::string paramKey = LooseName(target.substr(colon + 1));
            for (int b = 0; b < patch.GetBlockCount(); ++b)
                if (NamesBlock(blockKey, patch, b) && BlockCanShow(*patch.GetBlock(b), paramKey, 0)) return true;
        }
    }
    return false;
}

int StepCount(const VF1Param& param) {
    return param.GetValueType() ? param.GetValueType()->Count() : 0;
}

int StepAtPosition(int position, int full, int steps) {
    if (steps <= 1 || full <= 0) return 0;
    position = std::clamp(position, 0, full);
    // Rounded to the nearest: half a step's span each side of every entry, the ends included.
    const long long scaled = (2LL * position * (steps - 1) + full) / (2LL * full);
    return static_cast<int>(std::clamp<long long>(scaled, 0, steps - 1));
}

int StepAfterTurn(int index, int ticks, int steps, int msSinceLastTurn) {
    if (steps <= 1) return 0;
    int speed = 1;
    // A list longer than a turn of 128 ticks is crossed in about a turn when spun fast.
    if (steps > 128 && msSinceLastTurn >= 0 && msSinceLastTurn < 40)
        speed = std::max(1, std::min(steps / 128, msSinceLastTurn < 15 ? 8 : 4));
    const long long next = static_cast<long long>(index) + static_cast<long long>(ticks) * speed;
    return static_cast<int>(std::clamp<long long>(next, 0, steps - 1));
}
