/*
 * Draws the archive list's three 9 by 9 marks from text pictures and hands them out by name
 * through the pixel-art picture registry. Register adds a drawing function for each name on the
 * first request, and every public function goes through Named so that this happens before Picture
 * looks a name up.
 */
#include "ui/archive/ArchivePictures.h"

#include <span>

#include "ui/widgets/Colours.h"
#include "ui/widgets/PixelArt.h"

namespace {

// Nine rows of nine pixels: '#' the picture's colour, '.' the lime of the list behind it.
constexpr const char* kStar[] = {
    "....#....", "....#....", "...###...", "#########", ".#######.",
    "..#####..", "..##.##..", ".##...##.", ".#.....#.",
};
constexpr const char* kDamaged[] = {
    "#########", "##.....##", "#.#...#.#", "#..#.#..#", "#...#...#",
    "#..#.#..#", "#.#...#.#", "##.....##", "#########",
};
constexpr const char* kHidden[] = {
    ".........", ".........", "..#####..", ".#.....#.", "#...#...#",
    ".#.....#.", "..#####..", ".........", "#########",
};

// Only '#' is plotted; every other pixel keeps the canvas's starting state. Each row needs at
// least nine characters.
QImage Draw(std::span<const char* const> rows, const QColor& colour) {
    PixelCanvas canvas(9, 9);
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < 9; ++x)
            if (rows[y][x] == '#') canvas.Plot(x, static_cast<int>(y), colour);
    return canvas.Image();
}

void Register() {
    // The static flag makes each later call return at once.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterPicture(QStringLiteral("ArchiveFavourite"), [] { return Draw(kStar, Colours::DarkGreen); });
    RegisterPicture(QStringLiteral("ArchiveDamaged"), [] { return Draw(kDamaged, Colours::Red); });
    RegisterPicture(QStringLiteral("ArchiveHidden"), [] { return Draw(kHidden, Colours::DarkGreen); });
}

QPixmap Named(const char* name) {
    Register();
    return Picture(QString::fromLatin1(name));
}

} // namespace

QPixmap FavouritePicture() {
    return Named("ArchiveFavourite");
}

QPixmap DamagedPicture() {
    return Named("ArchiveDamaged");
}

QPixmap HiddenPicture() {
    return Named("ArchiveHidden");
}
