#pragma once
// The tool's sound-design commands: mutate, morph and breed single patches on disk, with the same
// functions the window uses. A block is named as show --json names it: its number in the list
// (0 first, the Master last), its name or its id.

#include <optional>
#include <string>
#include <vector>

// What mutate and breed may not touch, as the command line says it.
struct LockOptions {
    std::vector<std::string> blocks;  // --lock K
    std::vector<std::string> unlocks; // --unlock master, --unlock fx-on-off
};

struct MutateCommandOptions {
    std::string input;
    int slot = -1;
    int amount = 0;
    std::string block; // empty: the whole patch
    LockOptions locks;
    std::optional<int> seed;
    int deviceId = 0;
    std::string output;
    bool acceptDamaged = false; // --accept-damaged
};
int RunMutate(const MutateCommandOptions& options);

struct MorphCommandOptions {
    std::string a, b;
    int slotA = -1;
    int slotB = -1;
    double at = 0;
    int deviceId = 0;
    std::string output;
    bool acceptDamaged = false;
};
int RunMorph(const MorphCommandOptions& options);

struct BreedCommandOptions {
    std::vector<std::string> parents;
    int amount = 0;
    LockOptions locks;
    std::optional<int> seed;
    int deviceId = 0;
    std::string output;
    bool acceptDamaged = false;
};
int RunBreed(const BreedCommandOptions& options);

// Seeds on the command line, and the default amount of breed's mutation.
inline constexpr int kMaxSeed = 2147483647;
inline constexpr int kDefaultBreedAmount = 10;
