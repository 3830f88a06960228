#include "ui/editor/EditorAccessible.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QStringList>

#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1ValueBox.h"
#include "ui/editor/VF1control.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/MokAccessible.h"

namespace {

// What a block button says beside its name: "selected" while it is the selected block, "locked"
// while the sound-design tools and Randomize leave it alone.
QString DescribeBlockButton(const VF1FXButton& button) {
    QStringList words;
    if (button.IsSelected()) words << QStringLiteral("selected");
    if (button.IsLocked()) words << QStringLiteral("locked");
    if (!button.ControllerNote().isEmpty()) words << button.ControllerNote();
    return words.join(QStringLiteral(", "));
}

// A block's switch is on or off and the block selected or not. Screen readers on this platform
// speak the state of a check box and of no kind of button it offers, so a block that can be
// switched reports itself as a check box, checked while on; the Master, which has no switch, is a
// plain push button. Either says "selected" while it is the selected block.
class BlockButtonAccessible : public QAccessibleWidget {
  public:
    explicit BlockButtonAccessible(VF1FXButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        return Button()->IsMaster() ? QAccessible::Button : QAccessible::CheckBox;
    }

    // The block's name, as the patch reports it.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString::fromStdString(Button()->GetBlock()->GetName());
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return DescribeBlockButton(*Button());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The Master block has no switch.
        s.checkable = !Button()->IsMaster();
        s.checked = s.checkable && (Button()->GetState() == 0 || Button()->GetState() == 2);
        s.selectable = true;
        s.selected = Button()->IsSelected();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) Button()->click();
        else QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    VF1FXButton* Button() const { return static_cast<VF1FXButton*>(widget()); }
};

// A parameter control: a group, named after its parameter when its widgets do not carry the name
// themselves (a screen reader would say it twice: "Freq panel. Freq ...").
class ControlAccessible : public QAccessibleWidget {
  public:
    explicit ControlAccessible(VF1control* control) : QAccessibleWidget(control, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        const auto* control = static_cast<VF1control*>(widget());
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && !control->NamedByItsWidget())
            return VF1control::AccessibleName(*control->GetParam());
        return QAccessibleWidget::text(t);
    }
};

// A value box: read-only text, exactly what it shows.
class ValueBoxAccessible : public QAccessibleWidget, public ReadOnlyLine {
  public:
    explicit ValueBoxAccessible(VF1ValueBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Box()->text();
        return QAccessibleWidget::text(t);
    }
    QString Line() const override { return Box()->text(); }
    QWidget* LineWidget() const override { return widget(); }

  private:
    VF1ValueBox* Box() const { return static_cast<VF1ValueBox*>(widget()); }
};

// The main window, a dialog named by its title, with its context menu among its children while
// the menu is open: a menu is a window of its own, which assistive technology finds nowhere else
// (Qt leaves pop-ups out of the application's windows).
class MainWindowAccessible : public QAccessibleWidget {
  public:
    explicit MainWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Dialog) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(OpenMenus().size()); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const QList<QMenu*> menus = OpenMenus();
        return index - own < menus.size() ? QAccessible::queryAccessibleInterface(menus[index - own]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object())
            if (const qsizetype at = OpenMenus().indexOf(qobject_cast<QMenu*>(child->object())); at >= 0)
                return QAccessibleWidget::childCount() + int(at);
        return QAccessibleWidget::indexOfChild(child);
    }

  private:
    QList<QMenu*> OpenMenus() const {
        QList<QMenu*> open;
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) open << menu;
        return open;
    }
};

// Asked once per class name on the object's class chain, Qt's factory first: the six control kinds
// reach "VF1control" further up their chains.
QAccessibleInterface* EditorFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("VF1FXButton"))
        if (auto* button = qobject_cast<VF1FXButton*>(object)) return new BlockButtonAccessible(button);
    if (className == QLatin1String("VF1control"))
        if (auto* control = qobject_cast<VF1control*>(object)) return new ControlAccessible(control);
    if (className == QLatin1String("VF1main") && object && object->isWidgetType())
        return new MainWindowAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("VF1ValueBox"))
        if (auto* box = qobject_cast<VF1ValueBox*>(object)) return new ValueBoxAccessible(box);
    return nullptr;
}

} // namespace

void InstallEditorAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&EditorFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
