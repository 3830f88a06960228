#include "ui/widgets/MokAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QWidget>

#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

namespace {

// The text without its mnemonic marks: "&&" is a literal ampersand.
QString WithoutMnemonics(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 >= text.size()) break;
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

class CheckBoxAccessible : public QAccessibleWidget {
  public:
    explicit CheckBoxAccessible(MokCheckBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QAccessible::Role role() const override {
        return Box()->IsRadio() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text t) const override {
        // Named by its text; a set accessible name or, for a box without text, its label's buddy
        // link comes first, as for Qt's own widgets.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && !Box()->text().isEmpty())
            return WithoutMnemonics(Box()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Box()->GetCheck() == 1;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction()) Box()->Press();
        else QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() || action == toggleAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    MokCheckBox* Box() const { return static_cast<MokCheckBox*>(widget()); }
};

// A slider. One whose owner gives its values as texts ("120 Hz", "SUPER FLAT") reads them out as
// its value: its value text, and the text it shows to a screen reader. This platform's bridge to
// the screen readers carries no value text for a slider (it has no object attributes and names
// no new text in its change events), and they would speak the bare position ("slider 12" for
// 120 Hz); a spin button's value they speak from its text. So such a slider reports itself as a
// spin button, which it works like from the keyboard: its name, then "120 Hz", and each new text
// as the value changes.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public ReadOnlyLine {
  public:
    explicit SliderAccessible(MokSliderCtrl* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QAccessible::Role role() const override {
        return Slider()->ValueText().isEmpty() ? QAccessible::Slider : QAccessible::SpinBox;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface && !Slider()->ValueText().isEmpty())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Slider()->ValueText().isEmpty() ? QString::number(Slider()->GetPos())
                                                   : Slider()->ValueText();
        return QAccessibleWidget::text(t);
    }
    QString Line() const override { return Slider()->ValueText(); }
    QWidget* LineWidget() const override { return widget(); }

    QVariant currentValue() const override { return Slider()->GetPos(); }
    // Stored and sent as a notch of the wheel would.
    void setCurrentValue(const QVariant& value) override { Slider()->MoveTo(value.toInt()); }
    QVariant maximumValue() const override { return Slider()->Max(); }
    QVariant minimumValue() const override { return Slider()->Min(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    MokSliderCtrl* Slider() const { return static_cast<MokSliderCtrl*>(widget()); }
};

// A label that acts when clicked: a push button named by its text.
class ClickLabelAccessible : public QAccessibleWidget {
  public:
    explicit ClickLabelAccessible(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutMnemonics(static_cast<ClickLabel*>(widget())->text());
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<ClickLabel*>(widget())->Click();
        else QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

// Asked once per class name on the object's class chain, Qt's factory first; a subclass with its
// own meta-object reaches these names further up the chain.
QAccessibleInterface* MokFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("MokCheckBox"))
        if (auto* box = qobject_cast<MokCheckBox*>(object)) return new CheckBoxAccessible(box);
    if (className == QLatin1String("ClickLabel"))
        if (auto* label = qobject_cast<ClickLabel*>(object)) return new ClickLabelAccessible(label);
    if (className == QLatin1String("MokSliderCtrl"))
        if (auto* slider = qobject_cast<MokSliderCtrl*>(object)) return new SliderAccessible(slider);
    return nullptr;
}

} // namespace

QString ReadOnlyLine::text(int startOffset, int endOffset) const {
    return Line().mid(startOffset, endOffset - startOffset);
}

QRect ReadOnlyLine::characterRect(int offset) const {
    // The text is centred: a character's box from the width of what comes before it.
    const QWidget* w = LineWidget();
    const QFontMetrics metrics(w->font());
    const QString line = Line();
    const int left = (w->width() - metrics.horizontalAdvance(line)) / 2;
    const int x = left + metrics.horizontalAdvance(line.left(offset));
    const int width = offset < line.size() ? metrics.horizontalAdvance(line.at(offset)) : 0;
    const QRect inWidget(x, (w->height() - metrics.height()) / 2, width, metrics.height());
    return QRect(w->mapToGlobal(inWidget.topLeft()), inWidget.size());
}

int ReadOnlyLine::offsetAtPoint(const QPoint& point) const {
    for (int i = 0; i < characterCount(); ++i)
        if (characterRect(i).contains(point)) return i;
    return -1;
}

QString ReadOnlyLine::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

void InstallMokAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&MokFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
