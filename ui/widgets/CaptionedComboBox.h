#pragma once
// The windows' drop-down lists. On this platform Qt names a list to assistive technology by its
// current item and leaves the caption to a label relation; a list given a name of its own (its
// caption) reports that name instead. Either way the current item is its value and its text (a
// screen reader reads a list's current item from its text), its open list its one child, and
// opening it its action, as with Qt's own lists; taking the focus is an action too.

#include <QAccessibleWidget>
#include <QComboBox>

#include "ui/widgets/MokAccessible.h"

class CaptionedComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CaptionedComboBox(QWidget* parent = nullptr);
};

// The current item is also the list's text (read-only), where a screen reader reads what a
// list shows.
class CaptionedComboBoxAccessible : public QAccessibleWidget, public ReadOnlyLine {
  public:
    explicit CaptionedComboBoxAccessible(CaptionedComboBox* box);
    void* interface_cast(QAccessible::InterfaceType type) override;
    QString Line() const override;
    QWidget* LineWidget() const override;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

  private:
    QComboBox* Box() const;
};
