#pragma once
// What the sound-design windows (Mutate, Morph, Hill-climb) share: the main window's look (red,
// with its check boxes and dark green buttons; sliders and value boxes as the parameter panels
// draw them), the amounts they show, and the seeds they draw.

#include <QString>

#include <cstdint>

#include "ui/widgets/DialogTemplate.h"

class MokSliderCtrl;
class QDialog;
class QWidget;
class VF1ValueBox;

// A tool window of the main window: title bar and close box, no help button.
void MakeDesignWindow(QDialog* dialog, const QString& title, const QSize& templateSize);
// The window's colours: red, its labels in black; its check boxes and sliders as the main
// window's.
void ApplyDesignLook(QDialog* dialog, const ControlMap& controls);

// The controls of Custom rows: a horizontal slider from 0 to 100 and the box that shows its value.
MokSliderCtrl* MakePercentSlider(QWidget* parent);
VF1ValueBox* MakeValueBox(QWidget* parent);
// Shows percent on the slider and in the box, and gives a screen reader the slider's value as the
// box shows it ("35%").
void ShowPercent(MokSliderCtrl* slider, VF1ValueBox* box, int percent);
// An amount from 1 to 100 % on the slider and in the box beside it, both named "Amount", the box
// following the slider.
void SetUpAmount(MokSliderCtrl* slider, VF1ValueBox* box);
QString PercentText(int percent);

// A seed for a design function from the program's random generator (seeded at start): 30 bits.
uint32_t DrawDesignSeed();
