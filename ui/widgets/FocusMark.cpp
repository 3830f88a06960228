#include "ui/widgets/FocusMark.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

KeyboardFocus::KeyboardFocus(QWidget* widget_) : QObject(widget_), widget(widget_) {
    widget->installEventFilter(this);
}

bool KeyboardFocus::Shows() const {
    return fromKeyboard && widget->hasFocus() && widget->isEnabled();
}

void KeyboardFocus::Set(bool keyboard) {
    if (keyboard == fromKeyboard) return;
    fromKeyboard = keyboard;
    widget->update();
}

bool KeyboardFocus::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            Set(true);
            break;
        case Qt::MouseFocusReason:
            Set(false);
            break;
        case Qt::OtherFocusReason:
            // Moved by the program (a dialog handing its default button the focus, a box with a
            // wrong number getting it back): marked when the window was last worked from the keyboard.
            Set(widget->window()->testAttribute(Qt::WA_KeyboardFocusChange));
            break;
        default: // the window coming back, a popup closing: as it was
            break;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        Set(false);
        break;
    case QEvent::KeyPress:
        Set(true);
        break;
    default:
        break;
    }
    return false;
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
