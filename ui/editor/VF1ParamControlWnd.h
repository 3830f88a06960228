#pragma once
// The parameters of one effect block as a grid of parameter controls. The diagram makes one
// panel per block and shows only the selected block's. A panel whose controls need more rows than
// it shows scrolls by whole rows, down to the position that shows the last row whole; the control
// that takes the keyboard focus is scrolled into view. A selector change rebuilds every control
// but the selector's own.

#include <QWidget>

#include <memory>
#include <vector>

#include "ui/editor/VF1control.h"

class QScrollBar;
class VF1Effect;

class VF1ParamControlWnd : public QWidget {
    Q_OBJECT
  public:
    VF1ParamControlWnd(VF1Effect* block, QWidget* frame);
    ~VF1ParamControlWnd() override;

    // Builds the controls of the block's present parameter set (hidden until shown).
    void Create();
    // Rebuilds every control after the first for the block's present parameter set; with show,
    // the panel is hidden meanwhile and shown again, which refreshes every control.
    void Rebuild(bool show);

    VF1Effect* GetBlock() const { return block; }
    const std::vector<std::unique_ptr<VF1control>>& GetControls() const { return controls; }
    // The scroll bar, shown while the panel scrolls; its value is the first row shown.
    QScrollBar* GetScrollBar() const { return scrollBar; }
    // The first row shown at the top, 0 to the last scroll position.
    int GetTopRow() const { return topRow; }
    void ScrollToRow(int row);
    // Scrolls as little as shows the control's row whole.
    void ScrollIntoView(const VF1control& control);

  protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls(const std::vector<VF1Param*>& params, QPoint start);
    // Fits the scroll bar to the present parameter set: its range, whether it shows.
    void SetUpScrolling();
    void OnFocusChanged(QWidget* now);
    void Wheel(QWheelEvent* event);

    VF1Effect* block;
    std::vector<std::unique_ptr<VF1control>> controls;
    int topRow = 0;
    int lastTopRow = 0;
    int wheelRemainder = 0; // eighths of a degree not yet a whole notch
    QScrollBar* scrollBar = nullptr;
};
