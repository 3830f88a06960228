#pragma once
// Where the keyboard is, for the widgets that draw themselves: a dotted line of alternating
// pixels in two of the program's colours, drawn while a widget has the focus from the keyboard
// (Tab, a shortcut, or a key it took). Focus that follows the mouse (a click, or the pointer
// passing over a slider) needs no mark: the pointer shows where it is.

#include <QColor>
#include <QRect>

class QFocusEvent;
class QPainter;
class QWidget;

class KeyboardFocus {
  public:
    // Call from focusInEvent; the reason tells keyboard from mouse, other reasons (the window
    // coming back, a program's own move) keep what was.
    void FocusIn(const QFocusEvent& event, const QWidget& widget);
    // The mouse pressed the widget: the pointer shows where the user is.
    void MousePressed() { fromKeyboard = false; }
    // The widget took a key: the user works it from the keyboard.
    void KeyTaken() { fromKeyboard = true; }
    // The mark is to be drawn now.
    bool Shows(const QWidget& widget) const;

  private:
    bool fromKeyboard = false;
};

// One pixel wide along the inside of rect: ink on the even pixels, paper on the odd ones, so it
// shows on any colour beneath.
void DrawFocusMark(QPainter& painter, const QRect& rect, const QColor& ink, const QColor& paper);
