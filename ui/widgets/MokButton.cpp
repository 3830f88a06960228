/*
 * Paints a flat button by hand, showing the focus mark only while its KeyboardFocus watcher says
 * the focus came from the keyboard.
 */
#include "ui/widgets/MokButton.h"

#include "ui/widgets/Colours.h"

#include <QPainter>

MokButton::MokButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), keyboardFocus(new KeyboardFocus(this)) {
    // Return in a dialog belongs to the dialog; it must not press the first panel button.
    setAutoDefault(false);
    // Every pixel is painted below, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MokButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect item = rect();
    painter.fillRect(item, Colours::DarkGreen);
    painter.setPen(Colours::Lime);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the frame's right and bottom lines fall inside the widget.
    painter.drawRect(item.adjusted(0, 0, -1, -1));

    QRect textRect = item;
    if (isDown()) textRect.setTop(textRect.top() + 2);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    if (keyboardFocus->Shows())
        DrawFocusMark(painter, item.adjusted(2, 2, -2, -2), Colours::Lime, Colours::DarkGreen);
}
