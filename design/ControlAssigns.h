#pragma once
// The four control assigns of a patch as the design functions see them: each names a parameter by
// its number in the Master's target table, and the table follows the modules the blocks show. A
// module swap that takes an assign's parameter out of the table would leave a patch that loading
// has to repair, so the design functions check and keep them.

#include <vector>

class VF1Algorithm;
class VF1TargetParam;

// The Targets of the patch's control assigns, assign 1 first.
std::vector<VF1TargetParam*> AssignTargets(VF1Algorithm& patch);

// Whether every assign names an entry of the table, with a range inside its parameter's: the patch
// loads without a word.
bool AssignsHold(VF1Algorithm& patch);

// After the table was rebuilt: every Target points at the parameter its entry now names.
void RepointAssigns(VF1Algorithm& patch);

// The index of the block whose parameter the assign moves; -1 when it moves one of the Master's own
// or a global switch, or names no entry.
int AssignedBlock(VF1Algorithm& patch, const VF1TargetParam& target);
