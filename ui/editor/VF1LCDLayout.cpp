/*
 * Maps an algorithm number to an LCD picture name, a button width and a placement rule, and turns
 * a rule and a block index into the point where that block's button goes. The constructor copies
 * one row of a fixed table and derives the row step from its rule; ButtonPoint then passes the
 * stored width and step to PlacementPoint. The same rule can serve several algorithms with
 * different widths, since the rules compute x from w.
 */
#include "ui/editor/VF1LCDLayout.h"

#include <array>

namespace {

using enum PlacementRule;

struct LayoutRow {
    int algorithm;
    const char* picture;
    int buttonWidth; // 0: the rule uses no width (algorithm 18)
    PlacementRule rule;
};

// One row per algorithm number, in number order.
constexpr std::array<LayoutRow, 37> kLayouts = {{
    {0, "LCDGuitarMulti", 63, FiveAboveRestBelow},
    {1, "LCDGuitarMulti", 63, FiveAboveRestBelow},
    {2, "LCDBassMulti", 63, FiveAboveRestBelow},
    {3, "LCDAcousticMulti", 63, AcousticMulti},
    {4, "LCDStereoDual", 63, FiveAboveRestBelow},
    {5, "LCDRotaryMulti", 63, OneThenTwoAboveRestBelow},
    {6, "LCDGuitarMulti", 63, FiveAboveRestBelow},
    {7, "LCDVocoder", 63, WideRow},
    {8, "LCDVoiceTransform", 105, OneThenRow},
    {9, "LCDStereoSingle", 63, SpacedRow},
    {10, "LCDStereoSingle", 75, SpacedRow},
    {11, "LCDReverb1", 63, OneThenStackedPair},
    {12, "LCDStereoSingle", 111, ThirdBetween},
    {13, "LCDGateReverb", 63, GateReverb},
    {14, "LCDStereoSingle", 63, SpacedRow},
    {15, "LCDStereoSingle", 63, SpacedRow},
    {16, "LCDStereoSingle", 63, SpacedRow},
    {17, "LCDStereoSingle", 63, SpacedRow},
    {18, "LCDGuitarMulti", 0, TwoAboveOneBelow},
    {19, "LCDStereoSingle", 63, SpacedRow},
    {20, "LCDStereoSingle", 63, SpacedRow},
    {21, "LCDStereoSingle", 63, SpacedRow},
    {22, "LCDMicSimulator", 63, RowsOfFour},
    {23, "LCDStereoSingle", 195, SpacedRow},
    {24, "LCDStereoDual", 219, OneAboveRestBelow},
    {25, "LCDStereoDual", 219, OneAboveRestBelow},
    {26, "LCDStereoDual", 219, OneAboveRestBelow},
    {27, "LCDStereoSingle", 141, SpacedRow},
    {28, "LCDStereoSingle", 63, CloseRow},
    {29, "LCDStereoSingle", 63, CloseRow},
    {30, "LCDStereoSingle", 195, SpacedRow},
    {31, "LCDStereoDual", 63, OneAboveRestBelow},
    {32, "LCDDual", 63, TwoColumns},
    {33, "LCDDual", 63, TwoColumnsRightSwapped},
    {34, "LCDDual", 63, TwoColumns},
    {35, "LCDDual", 63, TwoColumns},
    {36, "LCDSpeakerModeling", 63, TwoAboveRestBelow},
}};

// Gap between the two button rows: 87 + 30 = 117, the y that rules with fixed second rows use
// directly.
constexpr int kRowStep = 30;

} // namespace

VF1LCDLayout::VF1LCDLayout(int algorithmNumber) {
    // Numbers outside 0 to 36 fall back to row 0, so algorithm is then 0, not the number asked
    // for.
    const LayoutRow& row = kLayouts[algorithmNumber >= 0 && algorithmNumber < int(kLayouts.size())
                                        ? static_cast<size_t>(algorithmNumber)
                                        : 0];
    algorithm = row.algorithm;
    buttonWidth = row.buttonWidth;
    // TwoAboveOneBelow places its second row at a fixed 117 and uses no step.
    rowStep = row.rule == TwoAboveOneBelow ? 0 : kRowStep;
    pictureName = row.picture;
    rule = row.rule;
}

QPoint VF1LCDLayout::ButtonPoint(int k) const {
    return PlacementPoint(rule, k, buttonWidth, rowStep);
}

// k is the block's index; a rule not handled below gives (0, 0).
QPoint PlacementPoint(PlacementRule rule, int k, int w, int rowStep) {
    // Second rows lie rowStep below the first row's 87; the Mic Simulator's rows rowStep + 9 apart.
    const int secondRow = 87 + rowStep;
    switch (rule) {
    case FiveAboveRestBelow:
        // With w = 63, blocks 0 to 4 sit at x 87, 156, 225, 294, 363 on y 78, and block 5 starts
        // the second row at x 111.
        return k <= 4 ? QPoint(87 + k * (w + 6), 78) : QPoint(111 + (k - 5) * (w + 6), secondRow);
    case AcousticMulti:
        switch (k) {
        case 0:
            // With w = 63 this is x 156, the second slot of a row of five.
            return {w + 93, 78};
        case 1:
            return {87, secondRow};
        case 2:
            return {87, 78};
        case 3:
            return {w + 93, secondRow};
        case 4:
            return {237, 99};
        case 5:
            return {312, 78};
        default:
            return {312, 114}; // the algorithm has seven blocks besides the Master
        }
    case OneThenTwoAboveRestBelow:
        if (k == 0) return {105, 78};
        if (k <= 2) return {129 + 69 * k, 78};
        // Block 3 lands at x 222 and block 4 at x 324, both on y 117.
        return {102 * k - 84, 117};
    case WideRow:
        return {90 + 111 * k, 78};
    case OneThenRow:
        // With w = 105, block 1 sits at x 165 and block 2 at x 276.
        return k == 0 ? QPoint(96, 96) : QPoint(165 + (k - 1) * (w + 6), 96);
    case SpacedRow:
        return {99 + k * (w + 18), 96};
    case OneThenStackedPair:
        return k == 0 ? QPoint(99, 78) : k == 1 ? QPoint(225, 78) : QPoint(225, 117);
    case ThirdBetween:
        // The third block sits between the first two, at x 177.
        return k == 0 ? QPoint(99, 96) : k == 1 ? QPoint(297, 96) : QPoint(177, 96);
    case GateReverb:
        return k == 0 ? QPoint(129, 78) : k == 1 ? QPoint(228, 78) : QPoint(228, 117);
    case TwoAboveOneBelow:
        return k <= 1 ? QPoint(99 + 72 * k, 78) : QPoint(129, 117);
    case RowsOfFour:
        // With w = 63 and a step of 30, block 5 sits at x 171, y 117.
        return {102 + (k % 4) * (w + 6), 78 + (k / 4) * (rowStep + 9)};
    case OneAboveRestBelow:
        // With w = 219, block 1 sits at x 111 and block 2 at x 348.
        return k == 0 ? QPoint(99, 78) : QPoint(111 + (k - 1) * (w + 18), 117);
    case CloseRow:
        return {87 + k * (w + 6), 96};
    case TwoColumns:
        if (k <= 1) return {93, k == 0 ? 78 : 120};
        return {165, k == 2 ? 78 : 120};
    case TwoColumnsRightSwapped:
        if (k <= 1) return {93, k == 0 ? 78 : 120};
        // Same as TwoColumns, but block 3 goes on top of the right column and block 2 below it.
        return {165, k == 3 ? 78 : 120};
    case TwoAboveRestBelow:
        // With w = 63, block 2 sits at x 153 and block 3 at x 228 on y 117.
        return k <= 1 ? QPoint(93 + 141 * k, 78) : QPoint(153 + (k - 2) * (w + 12), 117);
    }
    return {};
}
