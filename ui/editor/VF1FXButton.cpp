/*
 * Draws and drives one effect block's button, whose state 0 to 3 picks one of four prepared
 * pictures: the low bit means off and the high bit means selected. A click either selects the
 * button and emits picked, or, on an already selected non-Master button, flips the block's switch
 * and its picture together. After construction the state changes only through SetState, so every
 * change repaints and, while assistive technology listens, reports which of checked and selected
 * flipped. ShowSwitch reads the switch back from the block's first parameter after an outside
 * change.
 */
#include "ui/editor/VF1FXButton.h"

#include <QAccessible>
#include <QPainter>

#include "model/VF1Effect.h"
#include "ui/editor/BlockPictureTable.h"
#include "ui/editor/EditorAccessible.h"
#include "ui/editor/LcdPictures.h"
#include "ui/editor/LockMark.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/PixelArt.h"

VF1FXButton::VF1FXButton(VF1Effect* block_, int id_, QWidget* parent)
    : QAbstractButton(parent), id(id_), baseName(BlockBaseName(block_->GetId())), block(block_),
      keyboardFocus(new KeyboardFocus(this)) {
    InstallEditorAccessibility();
    RegisterLcdPictures();
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(BlockButtonCursor());
    // Picture s is the one for state s, so paintEvent can index by the state directly; the first
    // picture also fixes sizeHint.
    for (int s = 0; s < 4; ++s)
        pictures[static_cast<size_t>(s)] = Picture(BlockButtonPicture(baseName, s), kLcdEnlargement);
    // The Master has no switch and keeps state 0; any other block starts on (0) when parameter 0
    // exists and is nonzero, and off (1) otherwise, including when there is no parameter 0.
    if (!IsMaster()) {
        VF1Param* onOff = block->GetParam(0);
        state = onOff && onOff->GetValue() != 0 ? 0 : 1;
    }
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &VF1FXButton::OnClicked);
}

bool VF1FXButton::IsMaster() const {
    return block->IsMaster();
}

QSize VF1FXButton::sizeHint() const {
    return pictures[0].size();
}

void VF1FXButton::SetState(int newState) {
    if (newState == state) return;
    QAccessible::State changed;
    // The two halves are compared apart: going from 0 to 3 flips both checked and selected, while
    // Select's 1 to 3 flips only selected.
    changed.checked = (newState % 2) != (state % 2);
    changed.selected = (newState >= 2) != (state >= 2);
    state = newState;
    update();
    if (QAccessible::isActive()) {
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void VF1FXButton::ShowSwitch() {
    if (IsMaster()) return;
    const VF1Param* onOff = block->GetParam(0);
    const bool on = onOff && onOff->GetValue() != 0;
    // Keeps the selection half and takes the switch half from parameter 0: a selected block that
    // is off gives 2 + 1 = 3.
    SetState((IsSelected() ? 2 : 0) + (on ? 0 : 1));
}

void VF1FXButton::SetControllerNote(const QString& note) {
    if (note == controllerNote) return;
    controllerNote = note;
    setToolTip(note);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void VF1FXButton::Select() {
    if (!IsSelected()) SetState(state + 2);
}

void VF1FXButton::Deselect() {
    if (IsSelected()) SetState(state - 2);
}

void VF1FXButton::SetLocked(bool locked_) {
    if (locked_ == locked) return;
    locked = locked_;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void VF1FXButton::OnClicked() {
    // A first click only selects, so picking a block never switches it; only a later click on the
    // selected button does.
    if (!IsSelected()) {
        Select();
        emit picked(id);
        return;
    }
    if (IsMaster()) return;
    // The block's switch sets its "FX On/Off", which reaches the unit while real-time editing is on.
    if (state == 2) {
        // State 2 is selected and on, so this click shows selected and off before the block is
        // told.
        SetState(3);
        block->SwitchOff();
    } else {
        SetState(2);
        block->SwitchOn();
    }
}

void VF1FXButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, pictures[static_cast<size_t>(state)]);
    if (keyboardFocus->Shows()) {
        // The keyboard's place: a dotted line just inside the picture's frame, in the picture's
        // own two colours.
        const QColor ink = IsSelected() ? Colours::Lime : Colours::DarkGreen;
        const QColor paper = IsSelected() ? Colours::DarkGreen : Colours::Lime;
        DrawFocusMark(painter, rect().adjusted(4, 4, -5, -5), ink, paper);
    }
    // The padlock is drawn last, over both the picture and the focus mark.
    if (locked) DrawLockMark(painter, rect(), IsSelected());
}
