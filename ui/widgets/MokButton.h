#pragma once
// A flat push button: dark green face, lime frame, white centred text whose box loses its top 2 px
// while pressed, so the text sinks. With the focus from the keyboard, a dotted lime line runs
// 2 px inside the frame. Every press is a click, however fast it follows the one before: the
// second press of a double-click too ("Tap" counts each, "+" adds a patch for each).

#include <QPushButton>

#include "ui/widgets/FocusMark.h"

class MokButton : public QPushButton {
    Q_OBJECT
  public:
    explicit MokButton(const QString& text = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    KeyboardFocus* keyboardFocus;
};
