/*
 * Builds the layer over the LCD picture: two picture labels for the algorithm's flow and name,
 * hidden until the diagram shows them, a Compare sign placed by its right edge, and the mouse
 * handling of the MIDI spot. Mouse tracking lets moves with no button pressed reach
 * mouseMoveEvent, which swaps the cursor only when the pointer crosses the spot's edge. A left
 * press inside the spot emits openMidiSettings and is not handed on.
 */
#include "ui/editor/VF1FXButtonWnd.h"

#include <QLabel>
#include <QMouseEvent>

#include "ui/editor/LcdPictures.h"
#include "ui/widgets/PictureLabel.h"
#include "ui/widgets/PixelArt.h"

namespace {
constexpr QPoint kFlowAt(81, 75);
constexpr QPoint kNameAt(84, 51);
// The compare sign in the glass's top-right corner, level with the MIDI spot.
constexpr int kCompareTagRight = 444;
constexpr int kCompareTagTop = 7;
} // namespace

VF1FXButtonWnd::VF1FXButtonWnd(QWidget* lcdPicture)
    : QWidget(lcdPicture), flowPicture(new PictureLabel(this)), namePicture(new PictureLabel(this)),
      compareTag(new PictureLabel(this)) {
    setWindowTitle(QStringLiteral("FXButtonWnd"));
    setGeometry(QRect(QPoint(0, 0), kSize));
    setMouseTracking(true);
    flowPicture->setWindowTitle(QStringLiteral("LCDAlg"));
    namePicture->setWindowTitle(QStringLiteral("FX name"));
    flowPicture->hide();
    namePicture->hide();
    compareTag->setPixmap(Picture(QString::fromLatin1(Pictures::CompareTag)));
    // The left edge is 444 minus the picture's width, so a wider sign grows to the left and its
    // right edge stays put.
    compareTag->setGeometry(QRect(QPoint(kCompareTagRight - compareTag->pixmap().width(), kCompareTagTop),
                                  compareTag->pixmap().size()));
    compareTag->setAccessibleName(QStringLiteral("Comparing: the patch as stored"));
    compareTag->hide();
    // The whole window stays hidden until the diagram shows it.
    hide();
}

void VF1FXButtonWnd::ShowComparing(bool comparing) {
    compareTag->setVisible(comparing);
}

void VF1FXButtonWnd::SetPictures(const QString& flow, const QString& name, const QString& displayName) {
    RegisterLcdPictures();
    flowPicture->setPixmap(Picture(flow, kLcdEnlargement));
    // Each label's size follows its new pixmap, so a picture of another size is not cut off.
    flowPicture->setGeometry(QRect(kFlowAt, flowPicture->pixmap().size()));
    flowPicture->setAccessibleName(QStringLiteral("Signal flow"));
    flowPicture->setAccessibleDescription(displayName);
    namePicture->setPixmap(Picture(name, kLcdEnlargement));
    namePicture->setGeometry(QRect(kNameAt, namePicture->pixmap().size()));
    namePicture->setAccessibleName(displayName);
    // Behind the buttons that lie on them.
    flowPicture->lower();
    namePicture->lower();
}

void VF1FXButtonWnd::mouseMoveEvent(QMouseEvent* event) {
    const bool over = kMidiHotSpot.contains(event->position().toPoint());
    // The cursor is set or reset only on crossing the spot's edge; moves that stay inside or
    // outside it change nothing.
    if (over != overHotSpot) {
        overHotSpot = over;
        if (over) setCursor(MidiSpotCursor());
        else unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void VF1FXButtonWnd::mousePressEvent(QMouseEvent* event) {
    // QRect::contains counts the edge pixels, which matches the inclusive corners the spot is
    // defined by.
    if (event->button() == Qt::LeftButton && kMidiHotSpot.contains(event->position().toPoint())) {
        emit openMidiSettings();
        // Returning before the base handler keeps the press from going on to the parent widget.
        return;
    }
    QWidget::mousePressEvent(event);
}
