// The main window's part in controllers mapped to parameters: the context menu's entries over a
// control or a block button, the marks that say what a controller does, and the values a
// controller changes shown at once.

#include <QContextMenuEvent>
#include <QMenu>

#include "controllers/ControllerTargets.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "ui/editor/ControllerMapper.h"
#include "ui/editor/ControllerMappingsDlg.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1control.h"
#include "ui/editor/VF1main.h"

// Disconnects the previous mapper's signals first, so a replaced mapper no longer refreshes this
// window. A null mapper leaves the window without controllers. The edited patch is passed as a
// callback, so the mapper reads whichever patch is current when it asks. The marks are redrawn at
// once so they match the new mapper.
void VF1main::UseControllers(ControllerMapper* mapper) {
    if (controllers) disconnect(controllers, nullptr, this, nullptr);
    controllers = mapper;
    if (!controllers) return;
    controllers->SetEditedPatch([this] { return patchList.GetCurrent(); });
    connect(controllers, &ControllerMapper::edited, this, &VF1main::ShowParamValue);
    connect(controllers, &ControllerMapper::mappingsChanged, this, &VF1main::ShowControllerMarks);
    ShowControllerMarks();
}

VF1control* VF1main::ParamControlAt(QContextMenuEvent* event) const {
    // A menu opened from the keyboard has no pointer position to use, so the focused widget stands
    // in. The loop climbs its parents up to the window and returns the first VF1control, or null
    // if there is none.
    QWidget* under = event->reason() == QContextMenuEvent::Keyboard ? focusWidget() : childAt(event->pos());
    for (QWidget* w = under; w && w != this; w = w->parentWidget())
        if (auto* control = qobject_cast<VF1control*>(w)) return control;
    return nullptr;
}

void VF1main::AddControllerActions(QMenu& menu, QContextMenuEvent* event) {
    if (!controllers || !diagram) return;
    VF1Param* param = nullptr;
    if (VF1control* control = ParamControlAt(event)) param = control->GetParam();
    else if (VF1FXButton* button = BlockButtonAt(event); button && !button->IsMaster())
        param = button->GetBlock()->GetParam(0);
    VF1Algorithm* patch = patchList.GetCurrent();
    // Adds nothing to the menu when there is no parameter or current patch, the parameter is not
    // mappable, or it has no target name.
    if (!param || !patch || !Mappable(*param)) return;
    const std::string target = TargetName(*patch, *param);
    if (target.empty()) return;
    menu.addAction(QStringLiteral("Learn controller"), this, [this, target] { controllers->Learn(target); });
    menu.addAction(QStringLiteral("Forget controller"), this, [this, target] { controllers->Forget(target); })
        ->setEnabled(controllers->Setup().ForTarget(target) != nullptr);
    menu.addAction(QStringLiteral("Controller mappings..."), this, &VF1main::OpenControllerMappings);
    menu.addSeparator();
}

void VF1main::ShowControllerMarks() {
    if (!diagram) return;
    VF1Algorithm* patch = patchList.GetCurrent();
    for (const auto& pair : diagram->GetPairs()) {
        VF1FXButton* button = pair->button.get();
        if (!button->IsMaster()) {
            const VF1Param* onOff = button->GetBlock()->GetParam(0);
            // Without a mapper, every note is set to an empty string, which clears the old marks.
            button->SetControllerNote(controllers && onOff ? controllers->NoteFor(TargetName(*patch, *onOff)) : QString());
        }
        for (const auto& control : pair->panel->GetControls()) {
            const VF1Param* param = control->GetParam();
            control->SetControllerNote(controllers && param ? controllers->NoteFor(TargetName(*patch, *param))
                                                            : QString());
        }
    }
}

// Connected to the mapper's edited signal. Widgets are matched by parameter pointer, so only those
// showing the changed parameter redraw; a block's parameter 0 updates its button's switch.
void VF1main::ShowParamValue(VF1Param* param) {
    if (!diagram) return;
    for (const auto& pair : diagram->GetPairs()) {
        if (pair->button->GetBlock()->GetParam(0) == param) pair->button->ShowSwitch();
        for (const auto& control : pair->panel->GetControls())
            if (control->GetParam() == param) control->Refresh();
    }
}

void VF1main::OpenControllerMappings() {
    if (!controllers) return;
    ControllerMappingsDlg dialog(controllers->Setup(), this);
    // Cancelling leaves the mappings and the pass-through setting unchanged.
    if (dialog.exec() != QDialog::Accepted) return;
    controllers->SetMappings(dialog.Mappings());
    controllers->SetPassThrough(dialog.PassThrough());
}
