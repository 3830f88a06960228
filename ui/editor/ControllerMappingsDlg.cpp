/*
 * A dialog that edits a copy of the setup's mappings: each list row stands for the mapping at the
 * same index, but when there is none a single line of advice stands alone, which no row check
 * accepts. The kind list is filled in AllKinds order and read back by that order, while
 * ShowSelected selects a kind at its enum value, so the two agree while AllKinds lists kinds in
 * enum order. A kind chosen or Remove changes the copy and the row's line at once. The caller
 * reads Mappings() and PassThrough() after OK.
 */
#include "ui/editor/ControllerMappingsDlg.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/Palettes.h"

namespace {

// Keys of the ControlMap that BuildControls makes from kControls; kCaptions and the lookups below
// use the same ids.
enum ControlId {
    kOk = 1,
    kCancel = 2,
    kList = 1101,
    kListLabel = 1102,
    kKindLabel = 1103,
    kKind = 1104,
    kRemove = 1105,
    kPassThrough = 1106,
};

// Dialog units, like every position and size in kControls; DialogSizeToPixels converts them.
constexpr int kWidth = 260;
constexpr int kHeight = 160;

constexpr std::array kControls = {
    ControlSpec{kListLabel, DialogItemKind::Label, "Mapped controllers", 7, 7, 150, 9},
    ControlSpec{kList, DialogItemKind::ListBox, nullptr, 7, 18, 246, 86},
    ControlSpec{kKindLabel, DialogItemKind::Label, "Kind", 7, 111, 20, 9},
    ControlSpec{kKind, DialogItemKind::DropDownList, nullptr, 30, 109, 90, 80},
    ControlSpec{kRemove, DialogItemKind::PushButton, "Remove", 203, 108, 50, 14},
    ControlSpec{kPassThrough, DialogItemKind::MokCheckBox, "Pass other controllers on to the unit", 7, 127, 170, 12},
    ControlSpec{kOk, DialogItemKind::DefaultButton, "OK", 147, 142, 50, 14},
    ControlSpec{kCancel, DialogItemKind::PushButton, "Cancel", 203, 142, 50, 14},
};

// Each control paired with the label that names it for NameByLabels.
constexpr Caption kCaptions[] = {{kList, kListLabel}, {kKind, kKindLabel}};

// What each kind is called in the list of kinds.
const char* KindText(ControllerKind kind) {
    // Every kind has its text; a value outside the enum falls through to an empty one.
    switch (kind) {
    case ControllerKind::Absolute:
        return "Knob or fader (CC)";
    case ControllerKind::Relative64:
        return "Encoder (64 +/- n)";
    case ControllerKind::Relative2c:
        return "Encoder (two's complement)";
    case ControllerKind::Cc14:
        return "14-bit CC pair";
    case ControllerKind::Nrpn:
        return "NRPN";
    case ControllerKind::Bend:
        return "Pitch bend";
    }
    return "";
}

// A mapping's line, e.g. "CC 20 on channel 1: Delay: FB Lvl".
QString LineOf(const ControllerMapping& m) {
    return QString::fromStdString(SourceText(m.source) + ": " + m.target);
}

} // namespace

ControllerMappingsDlg::ControllerMappingsDlg(const ControllerSetup& setup, QWidget* parent)
    : QDialog(parent), mappings(setup.mappings) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(this, QStringLiteral("Controller Mappings"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    list = Control<QListWidget>(controls, kList);
    kinds = Control<QComboBox>(controls, kKind);
    passThrough = Control<MokCheckBox>(controls, kPassThrough);
    // The combo's index i is AllKinds()[i], as SetKind reads it.
    for (const ControllerKind kind : AllKinds()) kinds->addItem(QString::fromLatin1(KindText(kind)));
    passThrough->SetCheck(setup.passThrough ? 1 : 0);
    FitLabels(this);
    NameByLabels(controls, kCaptions);
    SetControlBackground(this, Colours::Lime);
    setAutoFillBackground(true);
    // The list, kind list and buttons in red on the lime of the dialog.
    for (QWidget* control : {static_cast<QWidget*>(list), static_cast<QWidget*>(kinds), controls.at(kRemove),
                             controls.at(kOk), controls.at(kCancel)})
        SetControlBackground(control, Colours::Red);

    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(controls, kCancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(Control<QPushButton>(controls, kRemove), &QPushButton::clicked, this, &ControllerMappingsDlg::RemoveSelected);
    // Fill blocks this while refilling and calls ShowSelected itself, once.
    connect(list, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(kinds, &QComboBox::activated, this, &ControllerMappingsDlg::SetKind);
    Fill(0);
}

bool ControllerMappingsDlg::PassThrough() const {
    // Any nonzero check state counts as on.
    return passThrough->GetCheck() != 0;
}

void ControllerMappingsDlg::Fill(int select) {
    {
        const QSignalBlocker blocker(list);
        list->clear();
        for (const ControllerMapping& m : mappings) list->addItem(LineOf(m));
        if (mappings.empty()) list->addItem(QStringLiteral("No controller is mapped: \"Learn controller\" in the menu of "
                                                            "a parameter maps one."));
        // select is clamped to the rows there are: with 3 mappings, 5 selects row 2; with none,
        // nothing is selected.
        list->setCurrentRow(mappings.empty() ? -1 : std::clamp(select, 0, static_cast<int>(mappings.size()) - 1));
    }
    ShowSelected();
}

void ControllerMappingsDlg::ShowSelected() {
    const int row = list->currentRow();
    // False with no selection or on the advice line; the kind list and Remove are then disabled.
    const bool any = row >= 0 && static_cast<size_t>(row) < mappings.size();
    kinds->setEnabled(any);
    controls.at(kRemove)->setEnabled(any);
    const QSignalBlocker blocker(kinds);
    // -1 leaves the kind list with no kind shown.
    kinds->setCurrentIndex(any ? static_cast<int>(mappings[static_cast<size_t>(row)].source.kind) : -1);
}

void ControllerMappingsDlg::SetKind(int index) {
    const int row = list->currentRow();
    // A row outside the mappings or no kind chosen changes nothing.
    if (row < 0 || static_cast<size_t>(row) >= mappings.size() || index < 0) return;
    ControllerSource& source = mappings[static_cast<size_t>(row)].source;
    source.kind = AllKinds()[static_cast<size_t>(index)];
    // A kind whose numbers run shorter keeps what it can: a pair's MSB is below 32, bend has none.
    source.number = std::min(source.number, LargestNumber(source.kind));
    // Only this row's text is rewritten, so the selection stays.
    list->item(row)->setText(LineOf(mappings[static_cast<size_t>(row)]));
}

void ControllerMappingsDlg::RemoveSelected() {
    const int row = list->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= mappings.size()) return;
    mappings.erase(mappings.begin() + row);
    // The same place stays selected: removing row 2 of 3 leaves 2, and the clamp selects row 1,
    // the new last.
    Fill(row);
    // Focus goes back to the list, which keeps it when Remove becomes disabled.
    list->setFocus();
}
