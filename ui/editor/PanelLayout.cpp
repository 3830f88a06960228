#include "ui/editor/PanelLayout.h"

#include <algorithm>

#include "model/TypeCodes.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "model/tables/CatalogueTable.h"

namespace PanelLayout {

namespace {
// Wider than this, the rest of a row of the twenty-tap delay holds no whole tap.
constexpr int kTapRowLimit = 275;
// Where the first control of a panel goes: its border lies just outside the panel's edges.
constexpr int kFirstRowTop = -1;
// The width a row may fill, with and without room for the scroll bar.
constexpr int kFullWidth = 551;
constexpr int kScrollingWidth = 540;

int RowsAt(VF1Effect& block, bool scrolls) {
    Cursor cursor(block, scrolls);
    int y = kFirstRowTop;
    for (const VF1Param* param : ShownParams(block))
        y = cursor.Place(ControlWidth(*param), param->GetType()).y();
    return RowAt(y) + 1;
}
} // namespace

int KindWidth(ParamControlKind kind) {
    switch (kind) {
    case ParamControlKind::Check:
        return 55;
    case ParamControlKind::Toggle:
        return 65;
    case ParamControlKind::SelSlider:
        return 70;
    case ParamControlKind::Target:
        return 160;
    case ParamControlKind::Slider:
    case ParamControlKind::RangeSlider:
    case ParamControlKind::None:
        break;
    }
    return 52;
}

std::vector<VF1Param*> ShownParams(VF1Effect& block) {
    std::vector<VF1Param*> shown;
    const std::vector<VF1Param*> live = block.LiveParams();
    for (size_t i = block.IsMaster() ? 0 : 1; i < live.size(); ++i)
        if (!live[i]->IsDummy()) shown.push_back(live[i]);
    return shown;
}

int ControlWidth(const VF1Param& param) {
    const int hint = param.GetControlWidth();
    return hint != -1 ? hint : KindWidth(param.GetControlKind());
}

Cursor::Cursor(const VF1Effect& block, bool scrolls, QPoint start)
    : availableWidth(scrolls ? kScrollingWidth : kFullWidth),
      multiTapDelay(block.GetId() == kMultiTapDelayId), x(start.x()), y(start.y()) {}

QPoint Cursor::Place(int width, int type) {
    // A new row when the control would not fit, for each control assign's Target, and in the
    // twenty-tap delay so that a row holds two taps. A row never starts empty.
    const bool rowStarted = x > -1;
    if (rowStarted && (x >= availableWidth - width || type == TypeCode::kTarget ||
                       (multiTapDelay && type == TypeCode::kTapDelayTime && x > kTapRowLimit))) {
        x = -1;
        y += kRowPitch;
    }
    const QPoint at(x, y);
    x += width - 1;
    return at;
}

bool Scrolls(VF1Effect& block) {
    // Room for the bar takes width from every row, which can only add rows: a panel whose rows fit
    // without the bar never needs one.
    return RowsAt(block, false) > kVisibleRows;
}

std::vector<QPoint> Placement(VF1Effect& block) {
    Cursor cursor(block, Scrolls(block), QPoint(-1, kFirstRowTop));
    std::vector<QPoint> placed;
    for (const VF1Param* param : ShownParams(block))
        placed.push_back(cursor.Place(ControlWidth(*param), param->GetType()));
    return placed;
}

int RowAt(int y) {
    return (y - kFirstRowTop) / kRowPitch;
}

int RowCount(VF1Effect& block) {
    return RowsAt(block, Scrolls(block));
}

int LastTopRow(VF1Effect& block) {
    return std::max(0, RowCount(block) - kVisibleRows);
}

} // namespace PanelLayout
