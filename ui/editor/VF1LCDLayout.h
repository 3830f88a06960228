#pragma once
// Where the diagram puts its block buttons for one algorithm: the flow picture behind them, the
// width a button slot takes, and the placement rule that turns a button's place in the diagram
// order into its top-left point in the button window (pixels, after the pictures are enlarged
// three times). No window is needed to ask it.

#include <QPoint>

// The sixteen ways the unit's display arranges blocks along a flow picture, named after where they
// put the buttons (in diagram order).
enum class PlacementRule {
    FiveAboveRestBelow,       // five on the upper row, the rest on the lower one, set in a little
    AcousticMulti,            // the Acoustic Multi's seven places around its flow
    OneThenTwoAboveRestBelow, // one, two more on the upper row, the rest on the lower one
    WideRow,                  // one row on the upper line, far apart
    OneThenRow,               // one, then a row beside it on the middle line
    SpacedRow,                // one row on the middle line, the slot width plus 18 apart
    OneThenStackedPair,       // one on the upper row, then two stacked at the middle
    ThirdBetween,             // three on the middle line, the third between the first two
    GateReverb,               // one on the upper row, then two stacked, as the Gate Reverb's flow has them
    TwoAboveOneBelow,         // two on the upper row, the third below, rows a fixed step apart
    RowsOfFour,               // rows of four, the Mic Simulator's rows 9 pixels further apart
    OneAboveRestBelow,        // one on the upper row, the rest on the lower one
    CloseRow,                 // one row on the middle line, the slot width plus 6 apart
    TwoColumns,               // two columns of two, each from the top
    TwoColumnsRightSwapped,   // two columns of two, the right one from the bottom
    TwoAboveRestBelow,        // two on the upper row, the rest on the lower one
};

// VF1LCDLayout: where one algorithm's diagram puts its block buttons.
class VF1LCDLayout {
  public:
    // algorithmNumber is 0..36 (loading refuses any other); others get algorithm 0's layout.
    explicit VF1LCDLayout(int algorithmNumber);

    int GetAlgorithm() const { return algorithm; }
    int GetButtonWidth() const { return buttonWidth; }
    int GetRowStep() const { return rowStep; }
    const char* GetPictureName() const { return pictureName; }
    PlacementRule GetRule() const { return rule; }
    // Top-left point of the k-th button in diagram order (k from 0; the Master never asks).
    QPoint ButtonPoint(int k) const;

    // Where the Master block's button goes in every algorithm.
    static constexpr QPoint kMasterPoint{340, 48};

  private:
    int algorithm;
    int buttonWidth;
    int rowStep;
    const char* pictureName;
    PlacementRule rule;
};

// The point a rule gives for button k with slot width w and row step (integer arithmetic).
QPoint PlacementPoint(PlacementRule rule, int k, int w, int rowStep);
