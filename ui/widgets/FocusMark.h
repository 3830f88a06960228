#pragma once
// Where the keyboard is, for the widgets that draw themselves: a dotted line of alternating
// pixels in two of the program's colours, drawn while a widget has the focus from the keyboard
// (Tab, a shortcut, or a key it was given). Focus that follows the mouse (a click, or the pointer
// passing over a slider) needs no mark: the pointer shows where it is.

#include <QColor>
#include <QObject>
#include <QRect>

class QPainter;
class QWidget;

// Watches one widget's focus, mouse presses and keys, and repaints it when its mark comes or goes.
class KeyboardFocus : public QObject {
  public:
    explicit KeyboardFocus(QWidget* widget);
    // The mark is to be drawn now.
    bool Shows() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Set(bool keyboard);

    QWidget* widget;
    bool fromKeyboard = false;
};

// One pixel wide along the inside of rect: ink on the even pixels, paper on the odd ones, so it
// shows on any colour beneath.
void DrawFocusMark(QPainter& painter, const QRect& rect, const QColor& ink, const QColor& paper);
