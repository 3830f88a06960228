/*
 * Builds the librarian's drag cursors as 64 by 64 pixel images drawn from rows of characters, and
 * registers a builder for each under its picture name. The Insert, Replace and Swap arrows put the
 * arrow's tip at the centre and hang a framed label beneath it. The scroll cursor centres an
 * up-and-down arrow on the same point. Registration happens once per run.
 */
#include "ui/librarian/DragCursors.h"

#include <QImage>

#include <algorithm>
#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/PixelArt.h"

namespace {

// The canvas is square, and the hot spot is its centre, at 32, 32.
constexpr int kSize = 64;
constexpr int kHotSpot = kSize / 2;

// 'X' outline, '.' fill, ' ' transparent; the first row's first pixel is the tip.
constexpr std::array<const char*, 19> kArrow = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",        "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.........X", "X......XXXXX", "X...X..X", "X..XX..X",
    "X.X  X..X", "XX   X..X", "X     X..X", "      X..X",  "       XX",
};

// Up-and-down arrows; the middle row is the hot spot.
constexpr std::array<const char*, 21> kUpDown = {
    "    X    ", "   X.X   ", "  X...X  ", " X.....X ", "X.......X", "XXXX.XXXX", "   X.X   ",
    "   X.X   ", "   X.X   ", "   X.X   ", "   X.X   ", "   X.X   ", "   X.X   ", "   X.X   ",
    "   X.X   ", "XXXX.XXXX", "X.......X", " X.....X ", "  X...X  ", "   X.X   ", "    X    ",
};

// Rows may have different lengths: each row ends at its terminator. A space, or any character
// other than 'X' and '.', leaves the pixel as it was.
template <size_t N>
void DrawShape(PixelCanvas& canvas, int x, int y, const std::array<const char*, N>& rows) {
    for (size_t row = 0; row < N; ++row)
        for (int col = 0; rows[row][col] != '\0'; ++col) {
            const char c = rows[row][col];
            if (c == 'X') canvas.Plot(x + col, y + static_cast<int>(row), Colours::Black);
            else if (c == '.') canvas.Plot(x + col, y + static_cast<int>(row), Colours::White);
        }
}

// The box is the text size plus 3 each way. It is centred 4 pixels right of the tip and clamped
// inside the canvas, so a box 40 wide starts at x = 32 + 4 - 20 = 16. It starts at y = 32 + 19 + 1
// = 52, one row below the arrow's last row.
QImage LabelledArrow(const QString& label) {
    PixelCanvas canvas(kSize, kSize);
    DrawShape(canvas, kHotSpot, kHotSpot, kArrow);
    // The label hangs below the arrow in the display's colours.
    const QSize text = PixelTextSize(label);
    const int w = text.width() + 3;
    const int h = text.height() + 3;
    const int x = std::clamp(kHotSpot + 4 - w / 2, 0, kSize - w);
    const int y = kHotSpot + static_cast<int>(kArrow.size()) + 1;
    canvas.Fill(x, y, w, h, Colours::Lime);
    canvas.Frame(x, y, w, h, Colours::DarkGreen);
    canvas.Text(x + 2, y + 2, label, Colours::DarkGreen);
    return canvas.Image();
}

// The shape is 9 wide and 21 tall, so it starts at 28, 22, which puts its middle row, row 10, on y
// = 32.
QImage ScrollArrows() {
    PixelCanvas canvas(kSize, kSize);
    const int w = static_cast<int>(std::char_traits<char>::length(kUpDown[0]));
    DrawShape(canvas, kHotSpot - w / 2, kHotSpot - static_cast<int>(kUpDown.size()) / 2, kUpDown);
    return canvas.Image();
}

} // namespace

// The static flag makes repeated calls register nothing more.
void RegisterDragCursors() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterPicture(Pictures::InsertCursor, [] { return LabelledArrow(QStringLiteral("Insert")); });
    RegisterPicture(Pictures::ReplaceCursor, [] { return LabelledArrow(QStringLiteral("Replace")); });
    RegisterPicture(Pictures::SwapCursor, [] { return LabelledArrow(QStringLiteral("Swap")); });
    RegisterPicture(Pictures::ScrollCursor, ScrollArrows);
}
