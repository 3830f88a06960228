#include "ui/widgets/FocusMark.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

void KeyboardFocus::FocusIn(const QFocusEvent& event, const QWidget& widget) {
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        fromKeyboard = true;
        break;
    case Qt::MouseFocusReason:
        fromKeyboard = false;
        break;
    case Qt::OtherFocusReason:
        // Moved by the program (a dialog handing its default button the focus, a box with a wrong
        // number getting it back): marked when the window was last worked from the keyboard.
        fromKeyboard = widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
        break;
    default:
        break;
    }
}

bool KeyboardFocus::Shows(const QWidget& widget) const {
    return fromKeyboard && widget.hasFocus() && widget.isEnabled();
}

void DrawFocusMark(QPainter& painter, const QRect& rect, const QColor& ink, const QColor& paper) {
    if (rect.width() < 1 || rect.height() < 1) return;
    // The perimeter walked once, clockwise from the top-left corner: every pixel alternates.
    int i = 0;
    const auto dot = [&](int x, int y) { painter.fillRect(x, y, 1, 1, (i++ % 2) == 0 ? ink : paper); };
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    for (int x = left; x <= right; ++x) dot(x, top);
    for (int y = top + 1; y <= bottom; ++y) dot(right, y);
    if (bottom > top)
        for (int x = right - 1; x >= left; --x) dot(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y) dot(left, y);
}
