#pragma once
// A label that acts when clicked ("About", "Help", a link): a tab stop like a button, pressed by
// the left button, Enter or Space, with the focus mark of the program's widgets while it has the
// focus from the keyboard. To assistive technology it is a push button named by its text.

#include <QLabel>

#include "ui/widgets/FocusMark.h"

class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

    // What a click does; assistive technology presses so.
    void Click();

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    KeyboardFocus* keyboardFocus;
    bool pressed = false;
};
