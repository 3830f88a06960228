#pragma once
// A picture the program draws (the banner, the LCD, the diagram's pictures): shown as it is,
// whether or not its window takes input. A plain label would show it in the style's disabled
// tint while a transfer keeps the window disabled.

#include <QLabel>

class PictureLabel : public QLabel {
    Q_OBJECT
  public:
    explicit PictureLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  protected:
    void paintEvent(QPaintEvent* event) override;
};
