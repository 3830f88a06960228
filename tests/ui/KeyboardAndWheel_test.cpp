// How the keyboard and the wheel reach the owner-drawn widgets, driven with real events on the
// offscreen platform: the dotted mark that shows where the keyboard is (and only when it came
// from the keyboard), the labels that act when clicked, and the drop-down lists that take the
// wheel only with the focus.

#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/DropDownList.h"
#include "ui/widgets/MokButton.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <QtTest>

namespace {

const QColor kBar(0, 0, 200);
const QColor kBack(230, 230, 230);
const QColor kFrame(10, 10, 10);

QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

QImage Grab(QWidget& widget) {
    return widget.grab().toImage();
}

} // namespace

class KeyboardAndWheelTest : public QObject {
    Q_OBJECT

  private slots:
    void dropDownListTakesTheWheelOnlyWithTheFocus();
    void focusMarkFromTheKeyboardOnly_data();
    void focusMarkFromTheKeyboardOnly();
    void clickLabelActsOnClickEnterAndSpace();
};

void KeyboardAndWheelTest::dropDownListTakesTheWheelOnlyWithTheFocus() {
    QWidget window;
    auto* list = new DropDownList(&window);
    for (const char* item : {"Bypass", "Comp", "Limit"}) list->addItem(QString::fromLatin1(item));
    list->setGeometry(10, 10, 90, 20);
    auto* other = new MokCheckBox(QStringLiteral("On"), false, false, &window);
    other->setGeometry(10, 40, 60, 14);
    window.resize(120, 70);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::OtherFocusReason);
    int activated = 0;
    QObject::connect(list, &QComboBox::activated, [&] { ++activated; });
    // A notch toward the user; whether the list kept it or left it to the window behind.
    const auto notch = [&] {
        QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
        return wheel.isAccepted();
    };

    // Two notches while the pointer passes over the closed list: nothing changes, the list does
    // not take the focus, and the wheel goes on to the window.
    QVERIFY(!notch());
    QVERIFY(!notch());
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(activated, 0);
    QVERIFY(other->hasFocus());
    QCOMPARE(list->focusPolicy(), Qt::StrongFocus);

    // With the focus (Tab or a click), the wheel steps through it as ever.
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(notch());
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(activated, 1);
}

void KeyboardAndWheelTest::focusMarkFromTheKeyboardOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("ring");   // where the dotted line runs; empty: only "it shows"
    QTest::addColumn<QColor>("ink");   // the first dot's colour, at the ring's top-left corner
    QTest::addColumn<QColor>("paper"); // the second's
    const QColor lime(194, 255, 53), darkGreen(32, 51, 20);
    QTest::newRow("button") << "button" << QRect(2, 2, 52, 19) << lime << darkGreen;
    QTest::newRow("slider") << "slider" << QRect(1, 1, 18, 128) << kFrame << QColor(245, 245, 245);
    QTest::newRow("radio without text")
        << "radio" << QRect(0, 1, 12, 12) << QColor(Qt::black) << QColor(224, 8, 42);
    QTest::newRow("check box") << "check" << QRect() << QColor(Qt::black) << QColor(224, 8, 42);
    QTest::newRow("click label") << "label" << QRect() << QColor(Qt::black) << QColor(224, 8, 42);
}

void KeyboardAndWheelTest::focusMarkFromTheKeyboardOnly() {
    QFETCH(QString, kind);
    QFETCH(QRect, ring);
    QFETCH(QColor, ink);
    QFETCH(QColor, paper);
    // A window with a button to start from and the widget under test after it in the tab chain.
    QWidget window;
    auto* start = new MokButton(QStringLiteral("Get"), &window);
    start->setGeometry(0, 0, 40, 20);
    QWidget* widget = nullptr;
    if (kind == "button") {
        widget = new MokButton(QStringLiteral("Send"), &window);
        widget->resize(56, 23);
    } else if (kind == "slider") {
        auto* slider = new MokSliderCtrl(true, &window);
        slider->SetColours(kBar, kBar, kBack, kFrame);
        slider->SetRange(0, 127);
        slider->SetPos(64);
        slider->resize(20, 130);
        widget = slider;
    } else if (kind == "radio" || kind == "check") {
        auto* box = new MokCheckBox(kind == "radio" ? QString() : QStringLiteral("Real-time Edits"), false,
                                    false, &window);
        box->SetColours(QColor(224, 8, 42), QColor(224, 8, 42), QColor(32, 51, 20), Qt::black);
        box->resize(kind == "radio" ? QSize(14, 17) : QSize(110, 16));
        widget = box;
    } else {
        auto* label = new ClickLabel(QStringLiteral("About"), &window);
        QPalette colours = label->palette();
        colours.setColor(QPalette::Window, QColor(224, 8, 42));
        colours.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(colours);
        label->setAutoFillBackground(true);
        label->resize(40, 14);
        widget = label;
    }
    widget->move(0, 30);
    window.resize(160, 170);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QImage unfocused = Grab(*widget);

    // Reached by Tab: the mark shows.
    start->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(start, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), widget);
    const QImage keyboard = Grab(*widget);
    QVERIFY(keyboard != unfocused);
    if (!ring.isEmpty()) {
        QCOMPARE(PixelAt(keyboard, ring.left(), ring.top()), ink);
        QCOMPARE(PixelAt(keyboard, ring.left() + 1, ring.top()), paper);
        QCOMPARE(PixelAt(keyboard, ring.left() + 2, ring.top()), ink);
    }

    // Gone with the focus.
    start->setFocus(Qt::TabFocusReason);
    QCOMPARE(Grab(*widget), unfocused);

    // Focus from the mouse, and a click on the widget that has the keyboard's focus: no mark.
    widget->setFocus(Qt::MouseFocusReason);
    if (kind == "slider") {
        // The focused slider's back brightens, but no line is drawn.
        QVERIFY(PixelAt(Grab(*widget), ring.left(), ring.top()) != ink);
    } else {
        QCOMPARE(Grab(*widget), unfocused);
    }
    start->setFocus(Qt::TabFocusReason);
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(Grab(*widget) == keyboard);
    if (kind != "label") {
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(3, 3));
        QCoreApplication::sendPostedEvents();
        if (!ring.isEmpty()) QVERIFY(PixelAt(Grab(*widget), ring.left(), ring.top()) != ink);
    }
}

void KeyboardAndWheelTest::clickLabelActsOnClickEnterAndSpace() {
    QWidget window;
    auto* label = new ClickLabel(QStringLiteral("Help"), &window);
    label->setGeometry(10, 10, 40, 14);
    window.resize(80, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int clicks = 0;
    QObject::connect(label, &ClickLabel::clicked, [&] { ++clicks; });
    QCOMPARE(label->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // Pressed, then released away from it: no click, as with a button.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(60, 30));
    QCOMPARE(clicks, 1);
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(clicks, 1);
    label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(label, Qt::Key_Return);
    QTest::keyClick(label, Qt::Key_Space);
    QCOMPARE(clicks, 3);
    QTest::keyClick(label, Qt::Key_A);
    label->setEnabled(false);
    label->Click();
    QCOMPARE(clicks, 3);
}

QTEST_MAIN(KeyboardAndWheelTest)
#include "KeyboardAndWheel_test.moc"
