/*
 * Registers, once per process, an accessibility factory that gives each CaptionedComboBox its own
 * interface, and implements that interface over the box. The box is named by its accessible name
 * when one is set and by its current item otherwise. The current item is also its value and,
 * through the ReadOnlyLine base, its read-only text. The popup view is its only child, and the
 * show-menu and press actions open or close it.
 */
#include "ui/widgets/CaptionedComboBox.h"

#include <QAbstractItemView>

namespace {

// Qt asks each installed factory by class name; returning null for any other class leaves that
// object to the other factories or to Qt's default interface.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className != QLatin1String("CaptionedComboBox")) return nullptr;
    return new CaptionedComboBoxAccessible(static_cast<CaptionedComboBox*>(object));
}

} // namespace

CaptionedComboBox::CaptionedComboBox(QWidget* parent) : QComboBox(parent) {
    // The function-local static runs the lambda only on the first construction, so the factory is
    // installed once however many boxes are made.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

CaptionedComboBoxAccessible::CaptionedComboBoxAccessible(CaptionedComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox* CaptionedComboBoxAccessible::Box() const {
    return static_cast<QComboBox*>(widget());
}

QString CaptionedComboBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return Box()->accessibleName().isEmpty() ? Box()->currentText() : Box()->accessibleName();
    if (t == QAccessible::Value) return Box()->currentText();
    return QAccessibleWidget::text(t);
}

void* CaptionedComboBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The text interface is the ReadOnlyLine base, whose Line and LineWidget below supply the
    // current item and the box.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString CaptionedComboBoxAccessible::Line() const {
    return Box()->currentText();
}

QWidget* CaptionedComboBoxAccessible::LineWidget() const {
    return Box();
}

int CaptionedComboBoxAccessible::childCount() const {
    // There is a child only while the box has a view, and child and indexOfChild make the same
    // test, so index 0 is the only index they accept.
    return Box()->view() ? 1 : 0;
}

QAccessibleInterface* CaptionedComboBoxAccessible::child(int index) const {
    return index == 0 && Box()->view() ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
}

int CaptionedComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child && Box()->view() && child->object() == Box()->view() ? 0 : -1;
}

// Opening the list, and what every widget offers (taking the focus, which a screen reader asks
// for when its user moves to the list).
QStringList CaptionedComboBoxAccessible::actionNames() const {
    return QStringList{QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()} +
           QAccessibleWidget::actionNames();
}

void CaptionedComboBoxAccessible::doAction(const QString& actionName) {
    if (actionName == QAccessibleActionInterface::showMenuAction() ||
        actionName == QAccessibleActionInterface::pressAction()) {
        // Both actions toggle the popup: a visible list is closed, a hidden one opened.
        if (Box()->view()->isVisible()) Box()->hidePopup();
        else Box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList CaptionedComboBoxAccessible::keyBindingsForAction(const QString&) const {
    return {};
}
