/*
 * Draws the padlock that marks a locked block, in the top-right corner of its button. DrawPadlock
 * paints the 7 x 7 kPadlock pattern inset by kRing on a canvas filled with the ground colour, so
 * the lock sits inside a one-pixel ring of ground. Padlock registers both variants, plain and
 * selected, on its first call and then fetches one by name. DrawLockMark paints that pixmap flush
 * with the button's top and right edges.
 */
#include "ui/editor/LockMark.h"

#include <QPainter>
#include <QRect>

#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/PixelArt.h"

namespace {

// The padlock in screen pixels, drawn at the screen's resolution: the button's letters begin
// nine pixels down, below it.
constexpr std::array<const char*, 7> kPadlock = {{
    "..###..",
    ".#...#.",
    ".#...#.",
    "#######",
    "###.###",
    "###.###",
    "#######",
}};
constexpr int kRing = 1;

QImage DrawPadlock(bool selected) {
    const QColor& ink = selected ? Colours::Lime : Colours::DarkGreen;
    const QColor& ground = selected ? Colours::DarkGreen : Colours::Lime;
    // With kRing 1 the canvas is 9 x 9: seven pattern pixels plus one ring pixel on each side.
    const int w = 7 + 2 * kRing;
    const int h = static_cast<int>(kPadlock.size()) + 2 * kRing;
    PixelCanvas canvas(w, h, ground);
    for (int y = 0; y < static_cast<int>(kPadlock.size()); ++y)
        for (int x = 0; kPadlock[static_cast<size_t>(y)][x] != '\0'; ++x)
            if (kPadlock[static_cast<size_t>(y)][x] == '#') canvas.Plot(x + kRing, y + kRing, ink);
    return canvas.Image();
}

QPixmap Padlock(bool selected) {
    static const bool registered = [] {
        RegisterPicture(QStringLiteral("LockMark"), [] { return DrawPadlock(false); });
        RegisterPicture(QStringLiteral("LockMarkSel"), [] { return DrawPadlock(true); });
        return true;
    }();
    Q_UNUSED(registered);
    return Picture(selected ? QStringLiteral("LockMarkSel") : QStringLiteral("LockMark"));
}

} // namespace

void DrawLockMark(QPainter& painter, const QRect& button, bool selected) {
    const QPixmap mark = Padlock(selected);
    // QRect::right() is the last column, left + width - 1, so adding 1 and subtracting the mark's
    // width puts the mark's last column on the button's last column; a button at x 0 and 40 wide
    // gets the mark on columns 31 to 39.
    painter.drawPixmap(button.right() + 1 - mark.width(), button.top(), mark);
}
