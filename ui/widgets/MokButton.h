#pragma once
// A flat push button: dark green face, lime frame, white centred text whose box loses its top 2 px
// while pressed, so the text sinks. With the focus from the keyboard, a dotted lime line runs
// 2 px inside the frame. A double-click reports one click and one double-click, as the
// window's buttons expect: owners that count both see two clicks, never three.

#include <QPushButton>

#include "ui/widgets/FocusMark.h"

class MokButton : public QPushButton {
    Q_OBJECT
  public:
    explicit MokButton(const QString& text = {}, QWidget* parent = nullptr);

  signals:
    void doubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    KeyboardFocus* keyboardFocus;
};
