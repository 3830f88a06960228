#include "cli/DesignCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "cli/CliSupport.h"
#include "cli/NumberOptions.h"
#include "design/Breed.h"
#include "design/Morph.h"
#include "design/Mutate.h"
#include "design/PatchWork.h"
#include "midi/PatchFile.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

// A patch file as the design functions take it: the patch data of the patch as loaded, its damage
// repaired and said as the editor's Load says it; one whose checksums are wrong is taken only
// when the command line accepts damage.
struct LoadedPatch {
    PatchData data;
    int algorithm;
    std::string path;
};

LoadedPatch Load(const std::string& path, int slot, bool acceptDamaged) {
    VF1AlgorithmList list;
    VF1Algorithm& patch = LoadPatch(list, path, slot, acceptDamaged ? Damaged::Accept : Damaged::Refuse);
    return {patch.GetPatchData(), patch.GetNumber(), path};
}

void Save(const PatchData& data, int deviceId, const std::string& path) {
    if (!SavePatchFile(data, deviceId, path)) throw OperationFailed();
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The blocks of the patch as the messages list them: "0 Comp/Lim, 1 Wah/Auto-Wah, ..."
std::string BlockList(VF1Algorithm& patch) {
    std::string text;
    for (int b = 0; b < patch.GetBlockCount(); ++b)
        text += (b ? ", " : "") + std::to_string(b) + " " + patch.GetBlock(b)->GetName();
    return text;
}

// The block that K names: its number, or the one block with that name or id (letters in either
// case). A usage error names the blocks there are.
int BlockNamed(VF1Algorithm& patch, const std::string& k) {
    if (const auto number = ParseWholeNumber(k, 0, patch.GetBlockCount() - 1); number && k.size() < 6)
        return *number;
    std::vector<int> found;
    for (int b = 0; b < patch.GetBlockCount(); ++b) {
        const VF1Effect& block = *patch.GetBlock(b);
        if (Lower(block.GetName()) == Lower(k) || Lower(BlockIdText(block.GetId())) == Lower(k))
            found.push_back(b);
    }
    if (found.size() == 1) return found[0];
    if (found.empty())
        throw UsageError("no block \"" + k + "\" in this " + patch.GetDisplayName() +
                         " patch; its blocks are " + BlockList(patch));
    std::string numbers;
    for (const int b : found) numbers += (numbers.empty() ? "" : " and ") + std::to_string(b);
    throw UsageError("\"" + k + "\" names blocks " + numbers + " of this patch: give the block's number");
}

DesignLocks Locks(VF1Algorithm& patch, const LockOptions& options) {
    DesignLocks locks;
    for (const std::string& k : options.blocks) locks.blocks.push_back(BlockNamed(patch, k));
    for (const std::string& what : options.unlocks) {
        if (what == "master") locks.masterUnlocked = true;
        if (what == "fx-on-off") locks.switchesUnlocked = true;
    }
    return locks;
}

// The seed given, or one drawn now and printed, so that the result can be made again.
uint32_t Seed(const std::optional<int>& given) {
    if (given) return static_cast<uint32_t>(*given);
    std::random_device device;
    const int seed = static_cast<int>(device() & static_cast<uint32_t>(kMaxSeed));
    std::printf("seed %d\n", seed);
    return static_cast<uint32_t>(seed);
}

// The patches' algorithms must be one: "Gtr Multi 1 (a.syx) and Delay (b.syx)".
void SameAlgorithm(const std::vector<LoadedPatch>& patches, const char* what) {
    for (const LoadedPatch& p : patches) {
        if (p.algorithm == patches.front().algorithm) continue;
        ShowMessage(Format("The patches are of different algorithms: %s (\"%s\") and %s (\"%s\").  %s",
                           AlgorithmDisplayName(patches.front().algorithm), patches.front().path.c_str(),
                           AlgorithmDisplayName(p.algorithm), p.path.c_str(), what),
                    MessageStyle::Error);
        throw OperationFailed();
    }
}

PatchData Designed(const DesignResult& result) {
    // The command line was checked against the patch before: a failure here is the program's own.
    if (!result.Ok()) throw std::logic_error("a sound-design function refused what the tool checked");
    return result.data;
}

} // namespace

int RunMutate(const MutateCommandOptions& options) {
    const LoadedPatch source = Load(options.input, options.slot, options.acceptDamaged);
    VF1Algorithm patch(source.algorithm);
    MutateOptions mutation;
    mutation.amount = options.amount;
    mutation.locks = Locks(patch, options.locks);
    if (!options.block.empty()) {
        mutation.block = BlockNamed(patch, options.block);
        const std::string named =
            std::to_string(mutation.block) + " (" + patch.GetBlock(mutation.block)->GetName() + ")";
        if (patch.GetBlock(mutation.block)->IsMaster() && !mutation.locks.masterUnlocked)
            throw UsageError("the Master block is locked: give --unlock master to mutate it");
        const auto& locked = mutation.locks.blocks;
        if (std::find(locked.begin(), locked.end(), mutation.block) != locked.end())
            throw UsageError("block " + named + " is both the one to mutate and locked");
    }
    mutation.seed = Seed(options.seed);
    Save(Designed(Mutate(source.data, mutation)), options.deviceId, options.output);
    return kExitOk;
}

int RunMorph(const MorphCommandOptions& options) {
    const std::vector<LoadedPatch> patches = {Load(options.a, options.slotA, options.acceptDamaged),
                                              Load(options.b, options.slotB, options.acceptDamaged)};
    SameAlgorithm(patches, "A morph goes between two patches of one algorithm.");
    Save(Designed(Morph(patches[0].data, patches[1].data, options.at)), options.deviceId, options.output);
    return kExitOk;
}

int RunBreed(const BreedCommandOptions& options) {
    std::vector<LoadedPatch> parents;
    for (const std::string& path : options.parents) parents.push_back(Load(path, -1, options.acceptDamaged));
    SameAlgorithm(parents, "Parents are patches of one algorithm.");
    VF1Algorithm patch(parents.front().algorithm);
    BreedOptions breed;
    breed.amount = options.amount;
    breed.locks = Locks(patch, options.locks);
    breed.seed = Seed(options.seed);
    std::vector<PatchData> data;
    for (const LoadedPatch& p : parents) data.push_back(p.data);
    Save(Designed(Breed(data, breed)), options.deviceId, options.output);
    return kExitOk;
}
