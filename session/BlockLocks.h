#pragma once
// The blocks that Mutate, the hill-climb's rounds and Randomize leave as they are, for each open
// patch: a block is locked from the diagram's menu and stays as it is until it is unlocked. The
// Master block is locked until the user unlocks it. Locks belong to the patch list's rows, and to
// the algorithm they were set on: a patch given another algorithm starts with none.

#include <set>
#include <vector>

#include "design/Mutate.h"

class VF1Algorithm;

class BlockLocks {
  public:
    // The patch list lost its row index (rows are appended only at the end, which needs no word).
    void PatchRemoved(int index);

    bool IsLocked(int index, const VF1Algorithm& patch, int block) const;
    void SetLocked(int index, const VF1Algorithm& patch, int block, bool locked);
    // Whether the tools may switch blocks on and off ("FX On/Off"); one choice for every patch.
    bool SwitchesUnlocked() const { return switchesUnlocked; }
    void SetSwitchesUnlocked(bool unlocked) { switchesUnlocked = unlocked; }

    // The locks of row index as the design functions take them.
    DesignLocks For(int index, const VF1Algorithm& patch) const;

  private:
    struct Row {
        int algorithm = -1;
        std::set<int> blocks; // locked blocks other than the Master
        bool masterUnlocked = false;
    };
    // The row's locks when they were set on the patch's algorithm; else none.
    const Row* Find(int index, const VF1Algorithm& patch) const;

    std::vector<Row> rows;
    bool switchesUnlocked = false;
};
