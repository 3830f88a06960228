#pragma once
// What a mapping moves: a parameter named by its block and its name as the panel shows them
// ("Delay: FB Lvl"), found again in whatever patch is open, and how a controller's position or
// turn becomes one of the parameter's values.

#include <string>
#include <string_view>

class VF1Algorithm;
class VF1Param;

// A name as mappings compare it: lower case, without the blanks around it and with one blank for
// each run of blanks inside it.
std::string LooseName(std::string_view text);

// Whether a controller can move the parameter: one with a list of values (not reserved space, not
// a control assign's target, whose list is the Master's).
bool Mappable(const VF1Param& param);

// The name a mapping gives a parameter of patch: "Delay (Single/Tap): Fdbck", "[COMP] Sustain"
// with the module it belongs to; the second block of a name in a patch is "EQ 2". Empty when the
// parameter is not one of the patch's live ones.
std::string TargetName(VF1Algorithm& patch, const VF1Param& param);

// The live, mappable parameter of patch that target names, or null. The block is named by its
// name, or by the part before a blank and a parenthesis ("Delay" for "Delay (Single/Tap)"), with
// " 2" for the second of a name; the parameter by its name as the panel shows it, with or without
// the module's label. Letter case and runs of blanks don't count.
VF1Param* FindTarget(VF1Algorithm& patch, std::string_view target);

// Whether some algorithm has a parameter of that name, in any of its blocks' modules.
bool KnownTarget(std::string_view target);

// The number of values the parameter steps through: its list's entries.
int StepCount(const VF1Param& param);

// The entry a controller's position takes: position 0..full spread over the parameter's steps, the
// nearest one.
int StepAtPosition(int position, int full, int steps);

// The entry a turn of ticks (signed) leads to from index, within the list. A turn that comes less
// than 40 ms after the last one moves faster on long lists, so that a quick spin crosses them.
int StepAfterTurn(int index, int ticks, int steps, int msSinceLastTurn);
