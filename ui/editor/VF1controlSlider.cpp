/*
 * Default control: one vertical slider over the parameter's full range and a value box.
 * FollowSlider stores and shows its moves.
 */
#include "ui/editor/VF1controlSlider.h"

#include "model/VF1Param.h"
#include "ui/editor/VF1ValueBox.h"
#include "ui/widgets/MokSliderCtrl.h"

void VF1controlSlider::CreateChildren() {
    VF1control::CreateChildren();
    // Centre column, for example width 60 gives c 29, so the slider spans x 20 to 38 and is 18 px
    // wide.
    const int c = GetWidth() / 2 - 1;
    slider = MakeSlider(true, Span(c - 9, 28, c + 9, 100));
    slider->SetRange(param->GetMin(), param->GetMax());
    slider->SetPos(param->GetValue());
    valueBox = MakeValueBox(Span(1, 102, GetWidth() - 3, 121), slider);
}

void VF1controlSlider::Refresh() {
    slider->SetPos(param->GetValue());
    SetBoxText(valueBox, param->GetTextForValue(param->GetValue()));
}

void VF1controlSlider::OnVerticalSlider(int code, int pos, MokSliderCtrl*) {
    // Selectors switch modules and positions re-order blocks at once, as the unit does.
    FollowSlider(code, pos, slider, valueBox, param->IsSetSelector() || param->IsPositionParam());
}
