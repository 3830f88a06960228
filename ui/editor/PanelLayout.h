#pragma once
// The parameter panel's rules as plain functions: which of a block's parameters get a control,
// how wide each control is, where each one goes, and how far the panel scrolls. The panel window
// calls them; tests call them without one.

#include <QPoint>

#include <vector>

class VF1Effect;
class VF1Param;
enum class ParamControlKind;

namespace PanelLayout {

inline constexpr int kPanelWidth = 550;
inline constexpr int kPanelHeight = 260;
// Controls are 125 px high and share their border lines with their neighbours.
inline constexpr int kControlHeight = 125;
inline constexpr int kRowPitch = 124;
// The rows a panel shows whole at once; the next one shows only its top.
inline constexpr int kVisibleRows = (kPanelHeight - kControlHeight) / kRowPitch + 1;

// The parameters that get a control, in order: the live ones except Dummies and, but in the
// Master block, the first ("FX On/Off", which the block button switches).
std::vector<VF1Param*> ShownParams(VF1Effect& block);
// The width of a control of the kind when the value type gives none.
int KindWidth(ParamControlKind kind);
// The width of the parameter's control: its value type's width when it gives one, else its
// control kind's own.
int ControlWidth(const VF1Param& param);

// Places controls one after the other from a starting point, as the panel builds its rows; a
// panel that scrolls keeps room for its scroll bar at the right.
class Cursor {
  public:
    Cursor(const VF1Effect& block, bool scrolls, QPoint start = {-1, -1});
    // The top-left point of the next control, of the given width and parameter type code.
    QPoint Place(int width, int type);

  private:
    int availableWidth;
    bool multiTapDelay;
    int x;
    int y;
};

// Whether the panel of the block's present parameter set scrolls: its controls need more rows
// than the panel shows whole. (The Master block's and the twenty-tap delay's always do.)
bool Scrolls(VF1Effect& block);
// Where the control of each of ShownParams goes, in that order, with the panel scrolled to the top.
std::vector<QPoint> Placement(VF1Effect& block);
// The row a control placed at y (scrolled to the top) stands in.
int RowAt(int y);
// The rows the block's present parameter set fills.
int RowCount(VF1Effect& block);
// The first row shown at the last scroll position, where the last row shows whole: 0 for a panel
// that does not scroll.
int LastTopRow(VF1Effect& block);

} // namespace PanelLayout
