// What the owner-drawn widgets tell assistive technology, read back through Qt's accessibility
// layer as an AT-SPI client reads it, and the keyboard of the slider.

#include "ui/widgets/CaptionedComboBox.h"
#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/MokButton.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

using Notification = std::pair<int, int>; // scroll code, position
using Notifications = std::vector<Notification>;
// Declares the list of (scroll code, position) pairs as a Qt meta-type so that it can be held in a
// QVariant alongside the test's other values.
Q_DECLARE_METATYPE(Notifications)

namespace {

// Looks the widget up through Qt's accessibility layer, as an assistive-technology client reaches
// it. qFatal ends the whole run when no interface exists, so every caller may dereference the
// result.
QAccessibleInterface* Accessible(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    if (iface == nullptr) qFatal("no accessible interface");
    return iface;
}

// The interface through which the tests press or focus a widget as a screen reader does. The tests
// call through it directly, so they rely on each widget they pass here offering actions.
QAccessibleActionInterface* Actions(QWidget& widget) {
    return Accessible(widget)->actionInterface();
}

// The slider's notifications as its owner hears them, once the posted ones have arrived.
Notifications Heard(MokSliderCtrl& slider, const std::function<void()>& action) {
    Notifications heard;
    // The lambda holds a reference to the local list. The disconnect below runs before the list
    // goes out of scope, so the reference never outlives it.
    const auto connection = QObject::connect(&slider, &MokSliderCtrl::scrolled,
                                             [&heard](int code, int pos) { heard.emplace_back(code, pos); });
    action();
    // Delivers the events posted while the action ran. Notifications the slider posts instead of
    // emitting at once arrive here; without this step they would come after the disconnect and be
    // lost.
    QCoreApplication::sendPostedEvents();
    QObject::disconnect(connection);
    return heard;
}

} // namespace

// QtTest runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void buttonIsAPushButtonThatClicks() {
        MokButton button(QStringLiteral("Get"));
        button.show();
        QAccessibleInterface* iface = Accessible(button);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Get"));
        // A push button is not a toggle, so it must not read as checkable.
        QVERIFY(!iface->state().checkable);
        QVERIFY(iface->state().focusable);

        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        Actions(button)->doAction(QAccessibleActionInterface::pressAction());
        // wait spins the event loop for up to a second, so a click delivered later through events
        // still counts. The count of 1 then shows that one press gives exactly one click.
        QVERIFY(clicked.wait(1000));
        QCOMPARE(clicked.count(), 1);
    }

    void clickLabelIsAPushButtonThatClicks() {
        ClickLabel label(QStringLiteral("About"));
        label.show();
        QAccessibleInterface* iface = Accessible(label);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("About"));
        QVERIFY(iface->state().focusable);
        QSignalSpy clicked(&label, &ClickLabel::clicked);
        Actions(label)->doAction(QAccessibleActionInterface::pressAction());
        // The count is checked straight away, without waiting, so the label's click must arrive
        // synchronously from the press action.
        QCOMPARE(clicked.count(), 1);
    }

    // A drop-down list named by its caption: its current item is its value and its text, and it
    // takes the focus when asked, as a screen reader asks when its user moves to it.
    void dropDownListSaysItsItemAndTakesTheFocus() {
        QWidget window;
        // A second focusable widget takes the focus first, so the set-focus action has focus to
        // move and the check at the end cannot pass trivially.
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        auto* box = new CaptionedComboBox(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(box);
        box->addItems({QStringLiteral("10-Band GEQ"), QStringLiteral("Gtr Amp")});
        box->setAccessibleName(QStringLiteral("Algorithm"));
        window.show();
        // Qt gives keyboard focus only to widgets of the active window, so the window is made
        // active before any focus is set.
        QApplication::setActiveWindow(&window);
        other->setFocus();
        QAccessibleInterface* iface = Accessible(*box);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Algorithm"));
        box->setCurrentIndex(1);
        // The value follows the current index: index 1 is the second item, "Gtr Amp".
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Gtr Amp"));
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text != nullptr);
        // "Gtr Amp" is seven characters, counting the space.
        QCOMPARE(text->characterCount(), 7);
        // The test expects an end offset of -1 to read through to the end of the text.
        QCOMPARE(text->text(0, -1), QStringLiteral("Gtr Amp"));
        // Offsets are zero-based with an exclusive end: G0 t1 r2 space3 A4 m5 p6, so 4..7 is
        // "Amp".
        QCOMPARE(text->text(4, 7), QStringLiteral("Amp"));

        // The action is first checked to be listed, because a client invokes only the actions an
        // interface lists.
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        // QTRY_VERIFY retries until its timeout, because the focus may arrive through queued
        // events.
        QTRY_VERIFY(box->hasFocus());
    }

    void checkBoxRoleAndName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<QString>("accessibleName");
        // The role is carried as an int, and the test compares it as an int.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // With an empty accessible name, the name falls back to the button's text.
        QTest::newRow("check box") << "Real-time Edits" << false << "" << int(QAccessible::CheckBox)
                                   << "Real-time Edits";
        // The expected name keeps the leading space, so the text is not trimmed.
        QTest::newRow("radio button") << " MIDI" << true << "" << int(QAccessible::RadioButton) << " MIDI";
        // The mnemonic marker is dropped: "&Edit" reads as "Edit".
        QTest::newRow("mnemonic") << "&Edit" << true << "" << int(QAccessible::RadioButton) << "Edit";
        // An accessible name that has been set wins over the text: "On" reads as "Bypass".
        QTest::newRow("accessible name first")
            << "On" << false << "Bypass" << int(QAccessible::CheckBox) << "Bypass";
    }

    void checkBoxRoleAndName() {
        QFETCH(QString, text);
        QFETCH(bool, radio);
        QFETCH(QString, accessibleName);
        QFETCH(int, role);
        QFETCH(QString, name);
        MokCheckBox box(text, false, false);
        // SetRadio alone decides between the check-box and radio-button roles.
        box.SetRadio(radio);
        box.setAccessibleName(accessibleName);
        QCOMPARE(int(Accessible(box)->role()), role);
        QCOMPARE(Accessible(box)->text(QAccessible::Name), name);
        // Both kinds read as checkable, whatever their role.
        QVERIFY(Accessible(box)->state().checkable);
    }

    void checkBoxPressActsAsAClick() {
        MokCheckBox box(QStringLiteral("Auto-send"), false, false);
        box.resize(80, 14);
        box.show();
        // The owner reads the state on the click, as it does after a mouse click.
        std::vector<int> seen;
        // The lambda reads GetCheck inside the clicked signal, so it records the state after the
        // toggle: the first press from unchecked records 1.
        connect(&box, &QAbstractButton::clicked, &box, [&] { seen.push_back(box.GetCheck()); });
        QVERIFY(!Accessible(box)->state().checked);
        QVERIFY(Actions(box)->actionNames().contains(QAccessibleActionInterface::pressAction()));

        Actions(box)->doAction(QAccessibleActionInterface::pressAction());
        // First press: checked and reported as 1. The second press below unchecks and reports 0.
        QCOMPARE(seen, std::vector<int>{1});
        QVERIFY(Accessible(box)->state().checked);
        Actions(box)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(seen, (std::vector<int>{1, 0}));
        QVERIFY(!Accessible(box)->state().checked);

        // The state the owner sets is what is read back.
        box.SetCheck(1);
        // A state set by the owner, without a click, is what the accessibility layer reports.
        QVERIFY(Accessible(box)->state().checked);

        // A disabled box ignores the press: the check stays at 1 and no click is emitted, so seen
        // keeps its two entries.
        box.setEnabled(false);
        Actions(box)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(box.GetCheck(), 1);
        QCOMPARE(seen.size(), size_t(2));
    }

    void sliderValueInterface() {
        // The constructor argument is the orientation flag that sliderKeys passes as "vertical".
        MokSliderCtrl slider(true);
        slider.resize(18, 72);
        slider.SetRange(-64, 63);
        slider.SetPos(5);
        QAccessibleInterface* iface = Accessible(slider);
        QCOMPARE(iface->role(), QAccessible::Slider);
        QAccessibleValueInterface* value = iface->valueInterface();
        QVERIFY(value != nullptr);
        QCOMPARE(value->currentValue().toInt(), 5);
        QCOMPARE(value->minimumValue().toInt(), -64);
        QCOMPARE(value->maximumValue().toInt(), 63);
        // Without a value text, the accessible value is the position written in decimal.
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("5"));

        // Setting the value is one wheel notch: clamped, posted as thumb-position.
        QCOMPARE(Heard(slider, [&] { value->setCurrentValue(-20); }), (Notifications{{kThumbPosition, -20}}));
        // The position follows the value set, and the owner hears exactly one thumb-position
        // notification.
        QCOMPARE(slider.GetPos(), -20);
        // 500 lies above the maximum of 63, so the position is clamped and the single notification
        // carries 63.
        QCOMPARE(Heard(slider, [&] { value->setCurrentValue(500); }), (Notifications{{kThumbPosition, 63}}));
        QCOMPARE(value->currentValue().toInt(), 63);
    }

    void sliderWithValueTextsReadsThem() {
        // Its owner shows "120 Hz" for position 12: that is the value assistive technology reads,
        // as a spin button's text, while the value interface keeps the position and range.
        MokSliderCtrl slider(true);
        slider.SetRange(0, 20);
        slider.SetPos(12);
        slider.SetValueText(QStringLiteral("120 Hz"));
        QAccessibleInterface* iface = Accessible(slider);
        // A value text turns the role into a spin box, so that its text is read out.
        QCOMPARE(iface->role(), QAccessible::SpinBox);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("120 Hz"));
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text != nullptr);
        // The end offset comes from characterCount, so the whole text is read.
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("120 Hz"));
        // The value interface keeps the raw position, 12, not the text's 120.
        QCOMPARE(iface->valueInterface()->currentValue().toInt(), 12);
        // Without one the position is the value again.
        slider.SetValueText(QString());
        // The same interface pointer now reports a slider, so the role is worked out on each call,
        // not fixed when the interface is made.
        QCOMPARE(iface->role(), QAccessible::Slider);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("12"));
        // With no value text there is no text interface.
        QVERIFY(iface->textInterface() == nullptr);
    }

    void sliderKeys_data() {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // Range -64..63 for every row.
        QTest::newRow("up") << true << 0 << int(Qt::Key_Up) << 1;
        // Horizontal sliders step with Right and Left; vertical ones step with Up and Down.
        QTest::newRow("right") << false << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("down") << true << 0 << int(Qt::Key_Down) << -1;
        QTest::newRow("left") << false << 0 << int(Qt::Key_Left) << -1;
        // A page step is 10: 0 becomes 10, and Page Down from 0 gives -10.
        QTest::newRow("page up") << true << 0 << int(Qt::Key_PageUp) << 10;
        QTest::newRow("page down") << false << 0 << int(Qt::Key_PageDown) << -10;
        // Home and End jump to the range's ends, -64 and 63, from any start.
        QTest::newRow("home") << true << 7 << int(Qt::Key_Home) << -64;
        QTest::newRow("end") << false << 7 << int(Qt::Key_End) << 63;
        // 60 + 10 = 70 lies beyond the maximum, so the result is clamped to 63.
        QTest::newRow("page up stops at max") << true << 60 << int(Qt::Key_PageUp) << 63;
        // At an end the step is still reported, as a wheel notch is.
        QTest::newRow("up at max") << true << 63 << int(Qt::Key_Up) << 63;
        // -64 - 10 is clamped back to -64, and one notification is still heard.
        QTest::newRow("page down at min") << false << -64 << int(Qt::Key_PageDown) << -64;
    }

    void sliderKeys() {
        QFETCH(bool, vertical);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        MokSliderCtrl slider(vertical);
        // The long side runs along the track, in keeping with the orientation.
        slider.resize(vertical ? QSize(18, 72) : QSize(72, 18));
        slider.SetRange(-64, 63);
        slider.SetPos(start);
        const Notifications heard =
            Heard(slider, [&] { QTest::keyClick(&slider, static_cast<Qt::Key>(key)); });
        // Each key gives exactly one thumb-position notification carrying the final position, even
        // when the position did not change.
        QCOMPARE(heard, (Notifications{{kThumbPosition, expected}}));
        QCOMPARE(slider.GetPos(), expected);
    }

    void tabVisitsEveryWidget() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The widgets are made without a parent; addWidget reparents them to the window, which
        // then deletes them. Qt's default tab chain follows that order.
        auto* button = new MokButton(QStringLiteral("Set"));
        auto* box = new MokCheckBox(QStringLiteral("On"), false, false);
        auto* slider = new MokSliderCtrl(false);
        auto* label = new ClickLabel(QStringLiteral("Help"));
        slider->setMinimumSize(60, 18);
        box->setMinimumSize(60, 14);
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(slider), static_cast<QWidget*>(label)})
            layout->addWidget(w);
        window.show();
        // Keys reach a widget only in the active window, so the test waits for activation before
        // pressing Tab.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), slider);
        // The focus moved by the keyboard is also what the accessibility layer reports as focused.
        QVERIFY(Accessible(*slider)->state().focused);
        // The slider keeps the arrows; Tab leaves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), label);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab from the last widget wraps round to the first.
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // A radio group is one Tab stop, its checked button; the arrows move within it, around it,
    // and check the button they come to as a click does. Another group beside it is a stop of its own.
    void aRadioGroupIsOneTabStop() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new MokButton(QStringLiteral("Set"));
        layout->addWidget(before);
        // Two groups: four ratio buttons in the default group, and two tempo buttons.
        std::vector<MokCheckBox*> ratio, tempo;
        for (const char* text : {"1.5:1", "2:1", "4:1", "100:1"})
            ratio.push_back(new MokCheckBox(QString::fromLatin1(text), false, false));
        for (const char* text : {"Internal", "MIDI"})
            tempo.push_back(new MokCheckBox(QString::fromLatin1(text), false, false));
        QStringList clicked;
        for (MokCheckBox* box : ratio) {
            box->SetRadio(true);
            layout->addWidget(box);
            // The owner keeps the group, as the panels do.
            connect(box, &QAbstractButton::clicked, &window, [&ratio, &clicked, box] {
                clicked << box->text();
                for (MokCheckBox* other : ratio) other->SetCheck(other == box ? 1 : 0);
            });
        }
        for (MokCheckBox* box : tempo) {
            box->SetRadio(true);
            // Group 1 sets the tempo buttons apart from the ratio buttons, so each group is its
            // own Tab stop.
            box->SetRadioGroup(1);
            box->setMinimumSize(60, 14);
            layout->addWidget(box);
        }
        // The checked button of each group is that group's Tab stop.
        ratio[1]->SetCheck(1);
        tempo[0]->SetCheck(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Presses Tab four times from wherever the focus is and records where each press lands.
        const auto tabs = [&window] {
            std::vector<QWidget*> stops;
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                stops.push_back(QApplication::focusWidget());
            }
            return stops;
        };
        before->setFocus(Qt::OtherFocusReason);
        // From before: the ratio group's checked button, the tempo group's checked button, back
        // round to before, then ratio[1] again. The unchecked buttons are never stops.
        QCOMPARE(tabs(), (std::vector<QWidget*>{ratio[1], tempo[0], before, ratio[1]}));
        // Down moves to the next button and clicks it, so the owner's lambda checks ratio[2] and
        // unchecks ratio[1].
        QTest::keyClick(ratio[1], Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), ratio[2]);
        QCOMPARE(ratio[2]->GetCheck(), 1);
        QCOMPARE(ratio[1]->GetCheck(), 0);
        QTest::keyClick(ratio[2], Qt::Key_Up);
        QTest::keyClick(ratio[1], Qt::Key_Up);
        // Up, Up, then Left walk 2 → 1 → 0, and Left from the first button wraps to the last,
        // ratio[3]. Each arrival is a click, which gives the recorded order below.
        QTest::keyClick(ratio[0], Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), ratio[3]);
        QCOMPARE(clicked, (QStringList{"4:1", "2:1", "1.5:1", "100:1"}));
        // The group's stop follows its checked button.
        before->setFocus(Qt::OtherFocusReason);
        // ratio[3] is now checked, so the group's stop has moved to it.
        QCOMPARE(tabs(), (std::vector<QWidget*>{ratio[3], tempo[0], before, ratio[3]}));
    }
};

// Generates the main function, which makes the application object and runs every test slot.
QTEST_MAIN(AccessibilityTest)
#include "Accessibility_test.moc"
