/*
 * A left press sets pressed, and a left release inside the label after that press goes through
 * Click, which emits clicked only while the label is enabled. Return, Enter and Space call Click
 * directly. Painting adds the focus mark around the laid-out text only while KeyboardFocus says it
 * shows.
 */
#include "ui/widgets/ClickLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/widgets/MokAccessible.h"

ClickLabel::ClickLabel(const QString& text, QWidget* parent)
    : QLabel(parent), keyboardFocus(new KeyboardFocus(this)) {
    InstallMokAccessibility();
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::Click() {
    if (isEnabled()) emit clicked();
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!keyboardFocus->Shows()) return;
    // Around the text, in its own colour on the window's.
    QPainter painter(this);
    // The same alignment and wrapping as the label's own text; the rectangle is widened 2 pixels
    // left and 1 right, then clipped to the widget.
    const QRect text =
        fontMetrics().boundingRect(contentsRect(), int(alignment()) | Qt::TextWordWrap, this->text());
    DrawFocusMark(painter, text.adjusted(-2, 0, 1, 0) & rect(), palette().color(foregroundRole()),
                  palette().color(backgroundRole()));
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed = event->button() == Qt::LeftButton;
    update();
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release on the label, as a button's is.
    const bool clicks =
        pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clicks) Click();
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Click();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}
