#pragma once
// A bank the bank manager holds with changes that no file has, as the kept session carries it
// across a crash or a quit: its name, its slots as they were last loaded or saved, and the slots
// changed since with what they hold now.

#include <string>
#include <utility>
#include <vector>

#include "model/PatchLayout.h"

struct KeptBank {
    int number = 1; // the bank manager's bank, 1 or 2
    std::string name;
    std::vector<PatchImage> saved;
    std::vector<std::pair<int, PatchImage>> changed; // slot, image now
};
