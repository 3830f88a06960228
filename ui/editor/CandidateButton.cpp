/*
 * Draws one candidate as a button: a header with its number and name, then its block pictures in
 * rows, and a frame that is thicker once it has been auditioned. SetCandidate and SetAuditioned
 * store state, rebuild the accessible description from Summary and schedule a repaint. paintEvent
 * lays the pictures out with Flow at twice their size and falls back to their normal size when
 * they do not fit.
 */
#include "ui/editor/CandidateButton.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include "ui/editor/LcdPictures.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/FocusMark.h"
#include "ui/widgets/PixelArt.h"

namespace {

constexpr int kMargin = 5;
constexpr int kGap = 3;
constexpr int kHeaderHeight = 15;

// The block pictures laid out in rows across width, each enlarged factor times: their top-left
// points, or none when they don't fit into height.
std::vector<QPoint> Flow(const std::vector<QPixmap>& pictures, int width, int height) {
    std::vector<QPoint> points;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QPixmap& picture : pictures) {
        // Wraps only when the row already holds a picture, so a picture wider than the area still
        // gets a row of its own. For example, with a width of 100 and pictures 40 wide, they start
        // at x 0, 43 and 86; the third wraps, because 86 + 40 exceeds 100.
        if (x > 0 && x + picture.width() > width) {
            x = 0;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        points.emplace_back(x, y);
        x += picture.width() + kGap;
        rowHeight = std::max(rowHeight, picture.height());
    }
    // An empty list means the pictures do not fit. No pictures also gives an empty list, and then
    // nothing is drawn.
    if (y + rowHeight > height) return {};
    return points;
}

} // namespace

CandidateButton::CandidateButton(QWidget* parent) : QAbstractButton(parent), keyboardFocus(new KeyboardFocus(this)) {
    RegisterLcdPictures();
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CandidateButton::SetCandidate(int number_, const QString& name_, std::vector<Block> blocks_) {
    number = number_;
    name = name_;
    blocks = std::move(blocks_);
    setText(QStringLiteral("Candidate %1").arg(number));
    Describe();
    update();
}

void CandidateButton::SetAuditioned(bool auditioned_) {
    // An unchanged value sends no accessibility event and causes no repaint.
    if (auditioned_ == auditioned) return;
    auditioned = auditioned_;
    Describe();
    update();
}

QString CandidateButton::Summary() const {
    QStringList changed;
    for (const Block& block : blocks)
        if (block.changed) changed << block.name;
    // For example, no name, auditioned, with blocks A and B changed, gives "no name, auditioned,
    // changed: A, B".
    QString summary = name.isEmpty() ? QStringLiteral("no name") : name;
    if (auditioned) summary += QStringLiteral(", auditioned");
    summary += changed.isEmpty() ? QStringLiteral(", as the patch it started from")
                                 : QStringLiteral(", changed: ") + changed.join(QStringLiteral(", "));
    return summary;
}

void CandidateButton::Describe() {
    setAccessibleDescription(Summary());
    // Screen readers are told only while accessibility is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void CandidateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, Colours::Lime);
    // Each pass insets the rectangle by one more pixel, so the auditioned frame is three nested
    // one-pixel lines.
    const int frame = auditioned ? 3 : 1;
    for (int i = 0; i < frame; ++i) {
        painter.setPen(Colours::DarkGreen);
        painter.drawRect(all.adjusted(i, i, -1 - i, -1 - i));
    }

    painter.setPen(Colours::DarkGreen);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const QRect header(kMargin, kMargin - 1, width() - 2 * kMargin, kHeaderHeight);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("%1  %2").arg(number).arg(name));

    // The diagram's own pictures, twice their size where they fit, else as the display has them.
    const QRect area(kMargin, kMargin + kHeaderHeight + 2, width() - 2 * kMargin,
                     height() - 2 * kMargin - kHeaderHeight - 2);
    std::vector<QPoint> points;
    std::vector<QPixmap> pictures;
    for (const int factor : {2, 1}) {
        pictures.clear();
        for (const Block& block : blocks) {
            // The changed state picks the selected picture set; a block that is off adds one to
            // choose that set's off picture.
            const int state = (block.changed ? kBlockSelOn : kBlockOn) + (block.on ? 0 : 1);
            pictures.push_back(Picture(BlockButtonPicture(block.baseName, state), factor));
        }
        points = Flow(pictures, area.width(), area.height());
        // When even the normal size does not fit, points stays empty and no pictures are drawn.
        if (!points.empty()) break;
    }
    for (size_t i = 0; i < points.size(); ++i) painter.drawPixmap(area.topLeft() + points[i], pictures[i]);

    // The keyboard's place: the program's dotted line inside the frame.
    if (keyboardFocus->Shows())
        DrawFocusMark(painter, all.adjusted(frame + 1, frame + 1, -frame - 1, -frame - 1), Colours::DarkGreen,
                      Colours::Lime);
}

void CandidateButton::keyPressEvent(QKeyEvent* event) {
    // Return auditions the focused candidate, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click emits the same signals that a Space press and release would.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
