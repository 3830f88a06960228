#include "ui/editor/VF1ParamControlWnd.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "model/TypeCodes.h"
#include "model/VF1Effect.h"
#include "ui/editor/PanelLayout.h"
#include "ui/editor/VF1controlRangeSlider.h"
#include "ui/widgets/Colours.h"

namespace {
// A notch of the wheel, in eighths of a degree.
constexpr int kNotch = 120;
} // namespace

VF1ParamControlWnd::VF1ParamControlWnd(VF1Effect* block_, QWidget* frame) : QWidget(frame), block(block_) {
    setWindowTitle(QStringLiteral("ParamControlWnd"));
    setAccessibleName(QString::fromStdString(block->GetName()));
    QPalette lime = palette();
    lime.setColor(QPalette::Window, Colours::Lime);
    setPalette(lime);
    setAutoFillBackground(true);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

VF1ParamControlWnd::~VF1ParamControlWnd() = default;

void VF1ParamControlWnd::Create() {
    setGeometry(0, 0, PanelLayout::kPanelWidth, PanelLayout::kPanelHeight);
    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setAccessibleName(QStringLiteral("Rows"));
    const int barWidth = scrollBar->sizeHint().width();
    scrollBar->setGeometry(PanelLayout::kPanelWidth - barWidth, 0, barWidth, PanelLayout::kPanelHeight);
    // One row a step, a page or a notch of the wheel; the thumb stands for the first row shown.
    scrollBar->setSingleStep(1);
    scrollBar->setPageStep(1);
    scrollBar->installEventFilter(this);
    connect(scrollBar, &QScrollBar::valueChanged, this, &VF1ParamControlWnd::ScrollToRow);
    BuildControls(PanelLayout::ShownParams(*block), QPoint(-1, -1));
    SetUpScrolling();
}

void VF1ParamControlWnd::BuildControls(const std::vector<VF1Param*>& params, QPoint start) {
    PanelLayout::Cursor cursor(*block, PanelLayout::Scrolls(*block), start);
    VF1controlRangeSlider* sourceMin = nullptr;
    for (VF1Param* param : params) {
        std::unique_ptr<VF1control> control = CreateParamControl(param, this);
        VF1control* c = control.get();
        c->setGeometry(
            QRect(cursor.Place(c->GetWidth(), param->GetType()) + QPoint(0, -topRow * PanelLayout::kRowPitch),
                  QSize(c->GetWidth(), VF1control::kHeight)));
        controls.push_back(std::move(control));
        if (param->GetType() == TypeCode::kSourceMin) {
            sourceMin = qobject_cast<VF1controlRangeSlider*>(c);
        } else if (param->GetType() == TypeCode::kSourceMax && sourceMin) {
            if (auto* sourceMax = qobject_cast<VF1controlRangeSlider*>(c))
                VF1controlRangeSlider::Link(*sourceMin, *sourceMax);
        }
        c->CreateChildren();
        c->show();
    }
    // The scroll bar stays above the controls it scrolls past.
    if (scrollBar) scrollBar->raise();
}

void VF1ParamControlWnd::Rebuild(bool show) {
    if (show) hide();
    if (controls.empty()) {
        BuildControls(PanelLayout::ShownParams(*block), QPoint(-1, -1));
    } else {
        // The first control (the selector's) stays; the parameters after its own are built anew
        // to its right.
        controls.erase(controls.begin() + 1, controls.end());
        const VF1control& kept = *controls.front();
        std::vector<VF1Param*> params = PanelLayout::ShownParams(*block);
        const auto keptAt = std::find(params.begin(), params.end(), kept.GetParam());
        params.erase(params.begin(), keptAt == params.end() ? params.begin() + 1 : keptAt + 1);
        BuildControls(params, QPoint(kept.GetWidth() - 2, -1));
    }
    if (scrollBar) SetUpScrolling();
    if (show) this->show();
}

void VF1ParamControlWnd::SetUpScrolling() {
    lastTopRow = PanelLayout::LastTopRow(*block);
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setRange(0, lastTopRow);
    scrollBar->setVisible(lastTopRow > 0);
    ScrollToRow(topRow);
}

void VF1ParamControlWnd::showEvent(QShowEvent* event) {
    // Every showing reads the values again: randomising and real-time changes rely on it.
    for (const auto& control : controls) control->Refresh();
    QWidget::showEvent(event);
}

// Scrolling moves whole rows: the bar's value is the first row shown, from 0 to the position that
// shows the last row whole at the bottom. The content and the bar always agree.

void VF1ParamControlWnd::ScrollToRow(int row) {
    row = std::clamp(row, 0, lastTopRow);
    const int dy = (topRow - row) * PanelLayout::kRowPitch;
    topRow = row;
    if (dy != 0)
        for (const auto& control : controls) control->move(control->pos() + QPoint(0, dy));
    if (scrollBar && scrollBar->value() != row) scrollBar->setValue(row);
}

void VF1ParamControlWnd::ScrollIntoView(const VF1control& control) {
    const int row = PanelLayout::RowAt(control.y() + topRow * PanelLayout::kRowPitch);
    if (row < topRow) ScrollToRow(row);
    else if (row >= topRow + PanelLayout::kVisibleRows) ScrollToRow(row - PanelLayout::kVisibleRows + 1);
}

void VF1ParamControlWnd::OnFocusChanged(QWidget* now) {
    // Nothing that takes the keyboard may stay out of sight: a control reached by Tab (or by any
    // other way the focus moves) is scrolled into view.
    if (!now || lastTopRow == 0 || !isAncestorOf(now)) return;
    for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
        if (auto* control = qobject_cast<VF1control*>(w)) {
            ScrollIntoView(*control);
            return;
        }
    }
}

void VF1ParamControlWnd::Wheel(QWheelEvent* event) {
    // A notch is a row, whatever the desktop's lines per notch; fine-grained wheels add up.
    wheelRemainder += event->angleDelta().y();
    const int notches = wheelRemainder / kNotch;
    wheelRemainder -= notches * kNotch;
    if (notches != 0) ScrollToRow(topRow - notches);
    event->accept();
}

void VF1ParamControlWnd::wheelEvent(QWheelEvent* event) {
    // What reaches the panel went past every control that takes the wheel itself.
    if (lastTopRow == 0 || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    Wheel(event);
}

bool VF1ParamControlWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBar && event->type() == QEvent::Wheel) {
        Wheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
