/*
 * Builds the Mutate panel from a control table and keeps it in step with the main window through
 * DesignSubject. Refresh runs at construction, after each scope choice and on every subject
 * change. It rewrites the scope label, the list of locked blocks, the switches box and whether
 * Apply is enabled. The two scope radios are set only through ChooseScope, which checks one and
 * clears the other. Apply gathers the amount, scope, the window's locks and a fresh seed into
 * MutateOptions, runs Mutate on the current patch's data and hands a successful result to
 * PutDesigned under the name "Mutate".
 */
#include "ui/editor/VF1MutateDlg.h"

#include <QLabel>
#include <QPushButton>

#include <array>

#include "design/Mutate.h"
#include "model/VF1Algorithm.h"
#include "session/BlockLocks.h"
#include "ui/editor/DesignEdits.h"
#include "ui/editor/DesignSubject.h"
#include "ui/editor/DesignWindows.h"
#include "ui/editor/VF1ValueBox.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

namespace {

using Id = VF1MutateDlg::ControlId;

// Size of the panel's template, in the units of the control rows below.
constexpr QSize kTemplateSize(176, 84);
// The amount in percent the panel opens with.
constexpr int kDefaultAmount = 20;

constexpr std::array kControls = {
    ControlSpec{Id::kAmountLabel, DialogItemKind::Label, "Amount", 7, 9, 28, 8},
    ControlSpec{Id::kAmountSlider, DialogItemKind::Custom, nullptr, 38, 8, 96, 10},
    ControlSpec{Id::kAmountBox, DialogItemKind::Custom, nullptr, 138, 7, 31, 12},
    ControlSpec{Id::kSelectedBlock, DialogItemKind::MokRadio, "Selected block", 7, 25, 162, 10},
    ControlSpec{Id::kWholePatch, DialogItemKind::MokRadio, "Whole patch", 7, 37, 162, 10},
    ControlSpec{Id::kSwitches, DialogItemKind::MokCheckBox, "Change FX On/Off too", 7, 49, 162, 10},
    ControlSpec{Id::kLocksLabel, DialogItemKind::Label, nullptr, 7, 64, 100, 16},
    ControlSpec{Id::kApply, DialogItemKind::MokButton, "Apply", 110, 66, 28, 12},
    ControlSpec{Id::kClose, DialogItemKind::MokButton, "Close", 142, 66, 28, 12},
};

} // namespace

VF1MutateDlg::VF1MutateDlg(DesignSubject& window_) : QDialog(window_.DesignParent()), window(window_) {
    MakeDesignWindow(this, QStringLiteral("Mutate"), kTemplateSize);
    // The amount row gets a percent slider; every other row the factory is asked for gets a value
    // box.
    controls = BuildControls(this, kControls, [](const ControlSpec& row, QWidget* parent) -> QWidget* {
        if (row.id == Id::kAmountSlider) return MakePercentSlider(parent);
        return MakeValueBox(parent);
    });
    amountSlider = Control<MokSliderCtrl>(controls, kAmountSlider);
    amountBox = qobject_cast<VF1ValueBox*>(controls.at(kAmountBox));
    selectedBlock = Control<MokCheckBox>(controls, kSelectedBlock);
    wholePatch = Control<MokCheckBox>(controls, kWholePatch);
    switches = Control<MokCheckBox>(controls, kSwitches);
    locksLabel = Control<QLabel>(controls, kLocksLabel);
    apply = Control<QPushButton>(controls, kApply);
    // Return applies; it is what the panel is for.
    apply->setDefault(true);

    SetUpAmount(amountSlider, amountBox);
    locksLabel->setTextFormat(Qt::PlainText);
    ApplyDesignLook(this, controls);
    SetAmount(kDefaultAmount);
    // The panel opens on the selected block; ChooseScope also runs a first Refresh.
    ChooseScope(false);

    connect(selectedBlock, &QAbstractButton::clicked, this, [this] { ChooseScope(false); });
    connect(wholePatch, &QAbstractButton::clicked, this, [this] { ChooseScope(true); });
    // The box writes straight to the window's locks, and Refresh reads the setting back from
    // there, so the box always shows the shared setting rather than its own click.
    connect(switches, &QAbstractButton::clicked, this,
            [this] { window.Locks().SetSwitchesUnlocked(switches->GetCheck() != 0); });
    connect(apply, &QPushButton::clicked, this, &VF1MutateDlg::Apply);
    connect(Control<QPushButton>(controls, kClose), &QPushButton::clicked, this, &QDialog::close);
    window.WhenSubjectChanges(this, [this] { Refresh(); });
    // Undo and redo: the main window's keys reach it from here too (a tool window leaves its
    // parent's shortcuts working), so one can apply, listen and take it back without leaving.
    Refresh();
}

QWidget* VF1MutateDlg::ControlById(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

int VF1MutateDlg::Amount() const {
    return amountSlider->GetPos();
}

void VF1MutateDlg::SetAmount(int percent) {
    ShowPercent(amountSlider, amountBox, percent);
}

bool VF1MutateDlg::WholePatch() const {
    return wholePatch->GetCheck() != 0;
}

void VF1MutateDlg::SetWholePatch(bool whole) {
    ChooseScope(whole);
}

// Both radios are set by hand: ChooseScope(true) gives selectedBlock 0 and wholePatch 1, and
// WholePatch() then reads true.
void VF1MutateDlg::ChooseScope(bool whole) {
    selectedBlock->SetCheck(whole ? 0 : 1);
    wholePatch->SetCheck(whole ? 1 : 0);
    Refresh();
}

// The switches box is updated before the patch check, so with no current patch only it changes;
// the labels and Apply keep their last state.
void VF1MutateDlg::Refresh() {
    switches->SetCheck(window.Locks().SwitchesUnlocked() ? 1 : 0);
    VF1Algorithm* patch = window.CurrentPatch();
    if (patch == nullptr) return;
    const int block = patch->GetSelectedIndex();
    const VF1Effect* selected = patch->GetBlock(block);
    // A missing selected block counts as unlocked and its name stays empty, so the label reads
    // "Selected block: " and Apply depends on the whole-patch choice alone.
    const bool selectedLocked = selected != nullptr && window.IsBlockLocked(block);
    QString name = selected ? QString::fromStdString(selected->GetName()) : QString();
    if (selectedLocked) name += QStringLiteral(" (locked)");
    selectedBlock->setText(QStringLiteral("Selected block: ") + name);

    QStringList locked;
    // Locked blocks are named in block order: with blocks 1 and 3 locked the label reads "Locked:
    // " and their two names joined by a comma.
    for (int b = 0; b < patch->GetBlockCount(); ++b)
        if (window.IsBlockLocked(b)) locked << QString::fromStdString(patch->GetBlock(b)->GetName());
    locksLabel->setText(locked.isEmpty() ? QStringLiteral("Nothing locked")
                                         : QStringLiteral("Locked: ") + locked.join(QStringLiteral(", ")));
    // A locked block has nothing to mutate.
    apply->setEnabled(WholePatch() || (selected != nullptr && !selectedLocked));
}

// Returns false without mutating when there is no patch or Apply is disabled, so a call from code
// keeps the same lock rule as the button.
bool VF1MutateDlg::Apply() {
    VF1Algorithm* patch = window.CurrentPatch();
    if (patch == nullptr || !apply->isEnabled()) return false;
    MutateOptions options;
    options.amount = Amount();
    // The whole patch is passed as block -1, otherwise the selected block's index.
    options.block = WholePatch() ? -1 : patch->GetSelectedIndex();
    options.locks = window.CurrentLocks();
    // A new seed is drawn for every Apply, so applying twice from the same patch need not give the
    // same result.
    options.seed = DrawDesignSeed();
    const DesignResult mutated = Mutate(patch->GetPatchData(), options);
    // False when Mutate reports failure or PutDesigned refuses the result.
    return mutated.Ok() && window.PutDesigned("Mutate", mutated.data);
}
