/*
 * Paints a label's pixmap itself, not through the style, so the pixmap is never tinted as
 * disabled. A label without a pixmap paints as usual.
 */
#include "ui/widgets/PictureLabel.h"

#include <QPainter>
#include <QStyle>

void PictureLabel::paintEvent(QPaintEvent* event) {
    const QPixmap picture = pixmap();
    if (picture.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    const QRect at = hasScaledContents()
                         ? area
                         : QStyle::alignedRect(layoutDirection(), alignment(),
                                               picture.deviceIndependentSize().toSize(), area);
    painter.drawPixmap(at, picture);
}
