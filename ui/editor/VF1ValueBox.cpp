/*
 * Draws a parameter's value text in a box and passes each text on to the slider it shows, if any.
 * setText only repaints and tells assistive technology when the text actually changes.
 */
#include "ui/editor/VF1ValueBox.h"

#include <QAccessible>
#include <QPainter>

#include "ui/editor/EditorAccessible.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/MokSliderCtrl.h"

VF1ValueBox::VF1ValueBox(QWidget* parent) : QWidget(parent) {
    InstallEditorAccessibility();
    // paintEvent fills the whole rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pointer's movements go on to the control, which hands its slider the wheel.
    setMouseTracking(true);
}

void VF1ValueBox::SpeakFor(MokSliderCtrl* slider_) {
    slider = slider_;
    if (slider) slider->SetValueText(value);
}

void VF1ValueBox::setText(const QString& text) {
    // The slider is told even when the text is unchanged; only the repaint and the accessibility
    // event are skipped.
    if (slider) slider->SetValueText(text);
    if (text == value) return;
    const QString old = value;
    value = text;
    update();
    if (QAccessible::isActive()) {
        // The event carries both the old and the new text, so assistive technology can report the
        // replacement.
        QAccessibleTextUpdateEvent event(this, 0, old, value);
        QAccessible::updateAccessibility(&event);
    }
}

void VF1ValueBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::DarkGreen);
    painter.setPen(Colours::Lime);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, value);
}
