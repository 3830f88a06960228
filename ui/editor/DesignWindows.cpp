/*
 * Small pieces the design windows share: a tool window of fixed size from a template's dialog
 * units, their colours, sliders and value boxes that show a percent in step, and the seed of a
 * random design.
 */
#include "ui/editor/DesignWindows.h"

#include <QDialog>
#include <QLabel>

#include "model/Random.h"
#include "ui/editor/VF1ValueBox.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"
#include "ui/widgets/Palettes.h"

void MakeDesignWindow(QDialog* dialog, const QString& title, const QSize& templateSize) {
    dialog->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(title);
    dialog->setFixedSize(DialogSizeToPixels(templateSize.width(), templateSize.height()));
}

void ApplyDesignLook(QDialog* dialog, const ControlMap& controls) {
    // Red dialog, then green sliders and red check boxes; labels are fitted last.
    ApplyDialogColours(dialog, Colours::Red, Colours::Red, Qt::black);
    for (const auto& [id, widget] : controls) {
        if (auto* box = qobject_cast<MokCheckBox*>(widget))
            box->SetColours(Colours::Red, Colours::Red, Colours::DarkGreen, Qt::black);
        else if (auto* slider = qobject_cast<MokSliderCtrl*>(widget))
            slider->SetColours(Colours::DarkGreen, Colours::DarkGreen, Colours::Lime, Colours::DarkGreen);
    }
    FitLabels(dialog);
}

// 0..100, one step a percent.
MokSliderCtrl* MakePercentSlider(QWidget* parent) {
    auto* slider = new MokSliderCtrl(false, parent);
    slider->SetRange(0, 100);
    return slider;
}

VF1ValueBox* MakeValueBox(QWidget* parent) {
    return new VF1ValueBox(parent);
}

QString PercentText(int percent) {
    return QString::number(percent) + QLatin1Char('%');
}

void ShowPercent(MokSliderCtrl* slider, VF1ValueBox* box, int percent) {
    slider->SetPos(percent);
    // The text is read back from the slider's position, so box and slider show the same number.
    box->setText(PercentText(slider->GetPos()));
    slider->SetValueText(box->text());
}

void SetUpAmount(MokSliderCtrl* slider, VF1ValueBox* box) {
    // From 1, so an amount is never zero.
    slider->SetRange(1, 100);
    slider->setAccessibleName(QStringLiteral("Amount"));
    box->setAccessibleName(QStringLiteral("Amount"));
    QObject::connect(slider, &MokSliderCtrl::scrolled, box,
                     [slider, box] { ShowPercent(slider, box, slider->GetPos()); });
}

uint32_t DrawDesignSeed() {
    const auto high = static_cast<uint32_t>(RandomDraw());
    // Two draws, the first shifted 15 bits left: draws 3 and 5 give 3 << 15 | 5 = 98309.
    return high << 15 | static_cast<uint32_t>(RandomDraw());
}
