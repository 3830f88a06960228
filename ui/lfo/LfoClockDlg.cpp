/*
 * Lets the user pick where the LFO takes its tempo from: the BPM box or the MIDI clock on one In
 * device. The constructor builds the controls from a template in dialog units, fills the device
 * list and preselects the source and row from clockIn. Update keeps the device list and OK enabled
 * to match the source. Choose runs the dialog modally and turns the result into a device index,
 * kBpmBox or kCancelled.
 */
#include "ui/lfo/LfoClockDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/Palettes.h"

namespace {

enum ControlId { kOk = 1, kCancel = 2, kSourceLabel = 1201, kSource = 1202, kDevicesLabel = 1203, kDevices = 1204 };

constexpr int kWidth = 160;
constexpr int kHeight = 130;

constexpr std::array kControls = {
    ControlSpec{kSourceLabel, DialogItemKind::Label, "Tempo from", 7, 9, 40, 9},
    ControlSpec{kSource, DialogItemKind::DropDownList, nullptr, 50, 7, 103, 40},
    ControlSpec{kDevicesLabel, DialogItemKind::Label, "MIDI clock In Device", 7, 25, 100, 9},
    ControlSpec{kDevices, DialogItemKind::ListBox, nullptr, 7, 36, 146, 67},
    ControlSpec{kCancel, DialogItemKind::PushButton, "Cancel", 49, 110, 50, 14},
    ControlSpec{kOk, DialogItemKind::DefaultButton, "OK", 103, 110, 50, 14},
};

// Indices into the source combo; they must match the order of the items added in the constructor.
constexpr int kFromBox = 0;
constexpr int kFromClock = 1;

} // namespace

LfoClockDlg::LfoClockDlg(const std::vector<std::string>& inNames, std::optional<unsigned> clockIn, QWidget* parent)
    : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("LFO Tempo"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    FitLabels(this);
    source = Control<QComboBox>(controls, kSource);
    devices = Control<QListWidget>(controls, kDevices);
    source->addItems({QStringLiteral("the BPM box"), QStringLiteral("MIDI clock")});
    source->setAccessibleName(Control<QLabel>(controls, kSourceLabel)->text());
    devices->setAccessibleName(Control<QLabel>(controls, kDevicesLabel)->text());
    for (const std::string& name : inNames) devices->addItem(QString::fromStdString(name));
    source->setCurrentIndex(clockIn ? kFromClock : kFromBox);
    // A clockIn past the list's end falls back to row 0. For example, clockIn 3 with two devices
    // selects row 0 while the source still reads MIDI clock.
    if (clockIn && *clockIn < static_cast<unsigned>(devices->count())) devices->setCurrentRow(static_cast<int>(*clockIn));
    else if (devices->count() > 0) devices->setCurrentRow(0);
    // As the program's other settings: a lime dialog, the lists and the buttons on red.
    SetControlBackground(this, Colours::Lime);
    setAutoFillBackground(true);
    for (QWidget* control : {static_cast<QWidget*>(source), static_cast<QWidget*>(devices), controls.at(kOk),
                             controls.at(kCancel)})
        SetControlBackground(control, Colours::Red);
    connect(source, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(controls, kCancel), &QPushButton::clicked, this, &QDialog::reject);
    // The source index was set before the signal was connected, so the enabled states are set here
    // once by hand.
    Update();
}

void LfoClockDlg::Update() {
    // The device list matters only for the clock.
    devices->setEnabled(source->currentIndex() == kFromClock);
    // With the clock chosen but no devices listed, OK stays disabled, since there is no row to
    // return.
    controls.at(kOk)->setEnabled(source->currentIndex() == kFromBox || devices->count() > 0);
}

int LfoClockDlg::Choose() {
    if (exec() != QDialog::Accepted) return kCancelled;
    // A clock choice with no row selected (currentRow is -1) is treated as the BPM box.
    if (source->currentIndex() != kFromClock || devices->currentRow() < 0) return kBpmBox;
    return devices->currentRow();
}
