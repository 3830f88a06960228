/*
 * Builds the printable lines of a patch. Three heading lines come first. Then, for each block,
 * there is a blank line, a line with its index, name, id and hex address, and one line per live
 * parameter that is not a dummy. Names and value texts pass through OneLine, so that a line break
 * inside them cannot split a parameter across lines.
 */
#include "model/PatchText.h"

#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

} // namespace

std::string ParamDisplayName(const std::string& label, const std::string& name) {
    std::string text = label;
    // A space is added only between a non-empty label and the name, and only when the label does
    // not already end in one: "Dly" and "Time 1" give "Dly Time 1".
    if (!text.empty() && text.back() != ' ') text += ' ';
    return OneLine(text + name);
}

std::string ParamValueText(VF1Param& param) {
    return OneLine(param.GetTextForValue(param.GetValue()));
}

std::vector<std::string> PatchTextLines(VF1Algorithm& algorithm) {
    std::vector<std::string> lines;
    const char* display = algorithm.GetDisplayName();
    // A block without a display name still prints, with an empty name.
    lines.push_back(Format("Algorithm: %d %s", algorithm.GetNumber(), display ? display : ""));
    lines.push_back(Format("Category:  %d %s", algorithm.GetCategory(), CategoryName(algorithm.GetCategory())));
    lines.push_back(Format("Name:      %s", algorithm.GetName().c_str()));
    for (int b = 0; b < algorithm.GetBlockCount(); ++b) {
        VF1Effect& block = *algorithm.GetBlock(b);
        lines.emplace_back();
        lines.push_back(Format("%d  %s  (%s at %04X)", b, block.GetName().c_str(), BlockIdText(block.GetId()).c_str(),
                               block.GetAddress()));
        const auto live = block.LiveParams();
        for (size_t i = 0; i < live.size(); ++i) {
            VF1Param& p = *live[i];
            // Skipped dummies still advance i, so the printed index stays that parameter's
            // position in LiveParams.
            if (p.IsDummy()) continue;
            std::string text = ParamValueText(p);
            if (p.IsTarget()) {
                const auto& t = static_cast<const VF1TargetParam&>(p);
                text += Format("  (min %d, max %d)", t.GetTargetMin(), t.GetTargetMax());
            }
            // The columns are index width 3, name padded to 28 and stored value width 6.
            lines.push_back(Format("  %3zu  %-28s %6d  %s", i, ParamDisplayName(p.GetLabel(), p.GetName()).c_str(),
                                   p.GetValue(), text.c_str()));
        }
    }
    return lines;
}
