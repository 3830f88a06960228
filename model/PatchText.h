#pragma once
// A patch as text, as the tool's show prints it and the archive window previews it: the algorithm,
// category and name, then each block with its id and address and every parameter that is not
// reserved space, with its stored value and the text the unit shows for it.

#include <string>
#include <vector>

class VF1Algorithm;
class VF1Param;

// The label and name of a parameter on one line: "Dly Time 1".
std::string ParamDisplayName(const std::string& label, const std::string& name);

// The text the unit shows for the parameter's value, on one line.
std::string ParamValueText(VF1Param& param);

// The lines, without line ends; an empty line before each block.
std::vector<std::string> PatchTextLines(VF1Algorithm& algorithm);
