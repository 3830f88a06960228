/*
 * An owner-drawn check box or radio button whose checked state changes when it goes down, not at
 * release. Toggle records stateBeforePress; a completed click clears it to -1, while a release off
 * the box or a loss of focus puts the old state back through CancelPress. Radio boxes with the
 * same parent and radioGroup form a group ordered by position: arrow keys move and press within
 * it, and only the checked box, or every box when none is checked, keeps a Tab stop. Layout caches
 * the box and text rectangles for the current size.
 */
#include "ui/widgets/MokCheckBox.h"

#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/MokAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

MokCheckBox::MokCheckBox(const QString& text, bool textOnLeft, bool multiLine, QWidget* parent)
    : QAbstractButton(parent), multiLine(multiLine), font(NamedFont("Arial", 7.5)), textOnLeft(textOnLeft),
      keyboardFocus(new KeyboardFocus(this)) {
    // Before the text is set: setting it reports to assistive technology, which then remembers
    // whatever interface answered first.
    InstallMokAccessibility();
    setText(text);
    // Moving over the box takes the keyboard focus, so the mouse has to be followed unpressed too.
    setMouseTracking(true);
    Layout();
}

void MokCheckBox::SetCheck(int state) {
    // Only a crossing to or from 1 counts as a change: any other value reads as unchecked, so a
    // move between two such values reports nothing.
    const bool changed = (state == 1) != (checkedState == 1);
    checkedState = state;
    update();
    if (changed && radio) UpdateTabStops();
    if (changed && QAccessible::isActive()) {
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent event(this, checked);
        QAccessible::updateAccessibility(&event);
    }
}

void MokCheckBox::Press() {
    if (!isEnabled()) return;
    Toggle();
    // The press is complete here, so stateBeforePress is cleared before click() and no later
    // release or loss of focus undoes the toggle.
    stateBeforePress = -1;
    click();
}

void MokCheckBox::SetColours(const QColor& textBack, const QColor& unchecked, const QColor& checked,
                             const QColor& text, const QColor& spare) {
    if (textBack.isValid()) textBackColour = textBack;
    if (unchecked.isValid()) uncheckedColour = unchecked;
    if (checked.isValid()) checkedColour = checked;
    if (text.isValid()) textColour = text;
    spareColour = spare;
    update();
}

Qt::Alignment MokCheckBox::TextAlignment() const {
    return textOnLeft ? Qt::AlignRight : Qt::AlignLeft;
}

QRect MokCheckBox::BoxRect() const {
    Layout();
    return boxRect;
}

QRect MokCheckBox::TextRect() const {
    Layout();
    return textRect;
}

void MokCheckBox::Layout() const {
    // Recomputed only when the size has changed or nothing is laid out yet; the cached rectangles
    // are assigned from const methods, so they are mutable.
    if (clientRect == rect() && !boxRect.isNull()) return;
    clientRect = rect();
    boxRect = textRect = clientRect;
    boxRect.setTop(boxRect.top() + 1);
    if (textOnLeft) {
        // Text on the left: a 12 px box at the right edge, then a 4 px gap. For a widget 100 px
        // wide the box spans x 88 to 99 and the text ends at 83.
        boxRect.setLeft(clientRect.right() + 1 - 12);
        textRect.setRight(boxRect.left() - 4 - 1);
    } else {
        boxRect.setWidth(12);
        textRect.setLeft(boxRect.left() + 12 + 4);
    }
    boxRect.setHeight(12);
}

void MokCheckBox::Toggle() {
    stateBeforePress = checkedState;
    SetCheck(checkedState != 1 ? 1 : 0);
}

void MokCheckBox::CancelPress() {
    if (stateBeforePress < 0) return;
    SetCheck(stateBeforePress);
    stateBeforePress = -1;
}

void MokCheckBox::paintEvent(QPaintEvent*) {
    // Only the mark and the text's own lines are painted; the rest shows the window behind.
    Layout();
    QPainter painter(this);
    painter.fillRect(boxRect, frameColour);
    painter.fillRect(boxRect.adjusted(1, 1, -1, -1), checkedState == 1 ? checkedColour : uncheckedColour);

    painter.setFont(font);
    painter.setClipRect(textRect);
    const int flags = int(TextAlignment()) | Qt::AlignTop | Qt::TextShowMnemonic |
                      (multiLine ? Qt::TextWordWrap : Qt::TextSingleLine);
    const QRect textBounds = painter.boundingRect(textRect, flags, text());
    painter.fillRect(textBounds, textBackColour);
    painter.setPen(textColour);
    painter.drawText(textRect, flags, text());

    if (keyboardFocus->Shows()) {
        painter.setClipping(false);
        // A box without text marks its square; otherwise the mark goes around the text's bounds,
        // widened 2 px on each side and 1 px below, and kept inside the widget.
        const QRect around = text().isEmpty() ? boxRect : textBounds.adjusted(-2, 0, 2, 1) & rect();
        DrawFocusMark(painter, around, textColour, textBackColour);
    }
}

void MokCheckBox::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    Layout();
}

void MokCheckBox::mousePressEvent(QMouseEvent* event) {
    const bool wasDown = isDown();
    QAbstractButton::mousePressEvent(event);
    // Toggles only on the left-button press that puts the button down, not on a press while it is
    // already down.
    if (event->button() == Qt::LeftButton && !wasDown && isDown()) Toggle();
}

std::vector<MokCheckBox*> MokCheckBox::RadioGroup() const {
    std::vector<MokCheckBox*> group;
    // A check box or an unparented box has no group; a radio box with a parent always finds at
    // least itself.
    if (!radio || parentWidget() == nullptr) return group;
    for (QObject* child : parentWidget()->children())
        if (auto* box = qobject_cast<MokCheckBox*>(child); box && box->radio && box->radioGroup == radioGroup)
            group.push_back(box);
    // Top to bottom, then left to right; the stable sort keeps boxes at the same position in child
    // order.
    std::stable_sort(group.begin(), group.end(), [](const MokCheckBox* a, const MokCheckBox* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return group;
}

void MokCheckBox::UpdateTabStops() const {
    const std::vector<MokCheckBox*> group = RadioGroup();
    const bool anyChecked = std::any_of(group.begin(), group.end(),
                                        [](const MokCheckBox* box) { return box->checkedState == 1; });
    for (MokCheckBox* box : group) {
        // A button the keyboard never reaches stays so.
        if (!(box->focusPolicy() & Qt::ClickFocus)) continue;
        // With none checked, every box stays a Tab stop, so the group can still be reached from
        // the keyboard.
        const bool stop = !anyChecked || box->checkedState == 1;
        const int policy = stop ? box->focusPolicy() | Qt::TabFocus : box->focusPolicy() & ~Qt::TabFocus;
        box->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy));
    }
}

bool MokCheckBox::MoveInGroup(int step) {
    const std::vector<MokCheckBox*> group = RadioGroup();
    if (group.size() < 2) return false;
    const auto at = std::find(group.begin(), group.end(), this);
    if (at == group.end()) return false;
    const auto count = static_cast<long>(group.size());
    // Around the group, past the buttons that cannot be used now.
    for (long i = 1; i < count; ++i) {
        MokCheckBox* next =
            group[static_cast<size_t>(((at - group.begin()) + step * i % count + count) % count)];
        if (!next->isEnabled() || !next->isVisible()) continue;
        next->setFocus(Qt::TabFocusReason);
        // Arrow keys check as well as move the focus: the box reached is pressed unless it is
        // already checked.
        if (next->checkedState != 1) next->Press();
        return true;
    }
    return false;
}

void MokCheckBox::keyPressEvent(QKeyEvent* event) {
    // Only unmodified arrow keys move within a radio group; when no other box can be reached, the
    // key goes on to the button's own handling.
    if (radio && event->modifiers() == Qt::NoModifier) {
        const int key = event->key();
        const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                         : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                     : 0;
        if (step != 0 && MoveInGroup(step)) {
            event->accept();
            return;
        }
    }
    const bool wasDown = isDown();
    QAbstractButton::keyPressEvent(event);
    if (!wasDown && isDown()) Toggle();
}

void MokCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && stateBeforePress >= 0) {
        // Released on the box while it is down, the click stands; otherwise the toggle made at the
        // press is undone.
        const bool clicks = isDown() && hitButton(event->position().toPoint());
        if (clicks) stateBeforePress = -1;
        else CancelPress();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void MokCheckBox::keyReleaseEvent(QKeyEvent* event) {
    const bool wasDown = isDown();
    QAbstractButton::keyReleaseEvent(event);
    // Released down by the key: that was the click.
    if (wasDown && !isDown()) stateBeforePress = -1;
}

void MokCheckBox::mouseMoveEvent(QMouseEvent* event) {
    // Hovering takes the focus, marked as coming from the mouse, so KeyboardFocus draws no mark.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    QAbstractButton::mouseMoveEvent(event);
}

void MokCheckBox::focusInEvent(QFocusEvent* event) {
    focused = true;
    QAbstractButton::focusInEvent(event);
}

void MokCheckBox::focusOutEvent(QFocusEvent* event) {
    focused = false;
    QAbstractButton::focusOutEvent(event);
    // Losing the focus ends a press without a click.
    if (!isDown()) CancelPress();
}

// The whole widget, text included, counts as the button.
bool MokCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}
