// The owner-drawn widgets and the picture renderer, driven with real events on the offscreen
// platform: what the user sees (grabbed pixels) and what reaches the owner (signals, in order).

#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/MokButton.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"
#include "ui/widgets/PictureLabel.h"
#include "ui/widgets/PixelArt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QSet>
#include <QWheelEvent>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

using Notification = std::pair<int, int>; // scroll code, position
using Notifications = std::vector<Notification>;
// Registering the list of (code, position) pairs lets sliderResets_data hold it as a column, and
// lets QTEST compare it with what the owner heard.
Q_DECLARE_METATYPE(Notifications)

namespace {

// What the slider's owner hears: the notifications delivered so far.
struct Owner {
    // The connection has no context object and records each notification in the order it arrives.
    // The tests build the Owner right after the slider, before any event is sent, so nothing is
    // missed.
    explicit Owner(MokSliderCtrl& slider) {
        QObject::connect(&slider, &MokSliderCtrl::scrolled,
                         [this](int code, int pos) { heard.emplace_back(code, pos); });
    }
    // Lets the posted notifications arrive and hands them over.
    Notifications Deliver() {
        // The tests check that heard is still empty straight after an event. Delivering the posted
        // events here, with no event loop running, is what brings the slider's notifications in.
        QCoreApplication::sendPostedEvents();
        // Exchanging with an empty list means each call reports only what arrived since the last
        // one. That is why the second click in sliderValueFromPoint yields just the end-scroll.
        return std::exchange(heard, {});
    }
    Notifications heard;
};

// The three colours differ in every channel, so one grabbed pixel tells whether the bar, the back
// or the frame painted it.
const QColor kBar(0, 0, 200);
const QColor kBack(230, 230, 230);
const QColor kFrame(10, 10, 10);

// A 130 px slider (128 px inside the frame) with one bar colour, so pixels tell bar from back.
std::unique_ptr<MokSliderCtrl> MakeSlider(bool vertical, int a, int b, int pos) {
    // The slider is 130 px along its length and 20 across. A 1 px frame on each side leaves x (or
    // y) 1..128 inside, which is the basis of every rectangle in sliderBar_data.
    auto slider = std::make_unique<MokSliderCtrl>(vertical);
    slider->resize(vertical ? QSize(20, 130) : QSize(130, 20));
    // kBar is passed for both bar ends, so the bar's colour cannot vary with position. The
    // sliderBar pixel check then needs only one colour.
    slider->SetColours(kBar, kBar, kBack, kFrame);
    // The range is set before the position, so pos is clamped to the new range (sliderRange shows
    // SetRange clamps an existing position too).
    slider->SetRange(a, b);
    slider->SetPos(pos);
    return slider;
}

// QColor built from a QRgb drops the alpha channel, so these comparisons look at red, green and
// blue only.
QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

QImage Grab(QWidget& widget) {
    // grab() renders the widget into a pixmap without showing it, so painting can be checked on
    // the offscreen platform without waiting for exposure.
    return widget.grab().toImage();
}

// The wheel event carries only an angle delta (pixel delta zero) at local (5, 5). It is sent
// synchronously, so the position has changed by the time this returns.
void SendWheel(QWidget& widget, int delta) {
    const QPointF at(5, 5);
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// Top row holding a pixel close to white: where the button's text begins.
int FirstWhiteRow(const QImage& image) {
    // The outer 1 px ring is skipped. The threshold also rejects the lime frame (194, 255, 53),
    // whose red falls 6 short of 200, and the dark green face, leaving only the near-white text.
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200) return y;
    // -1 when no pixel qualifies; buttonDrawing's check that the row is above 1 catches that case.
    return -1;
}

} // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
  private slots:
    // Each *_data slot fills a table, and QtTest runs its namesake once per row; slots without one
    // run once.
    void sliderRange_data();
    void sliderRange();
    void sliderValueFromPoint_data();
    void sliderValueFromPoint();
    void sliderBar_data();
    void sliderBar();
    void sliderBarColour_data();
    void sliderBarColour();
    void sliderResets_data();
    void sliderResets();
    void sliderDragLeavingTheSlider();
    void sliderWheel_data();
    void sliderWheel();
    void sliderFocusColour_data();
    void sliderFocusColour();
    void sliderOneValueRange();

    void checkBoxLayout_data();
    void checkBoxLayout();
    void checkBoxTogglesOnPress_data();
    void checkBoxTogglesOnPress();
    void checkBoxPressCancelled();
    void checkBoxWordWrap_data();
    void checkBoxWordWrap();
    void checkBoxColours();

    void buttonDrawing();
    void buttonDoubleClick();

    void picturesKeepTheirColoursWhenDisabled();
    void pictures_data();
    void pictures();
    void pixelText();
    void canvas();
};

void WidgetsTest::sliderRange_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("bipolar");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("clamped");
    // Of these rows only a = -64, b = 63 is bipolar. Swapping the two gives the same Min and Max
    // but not bipolarity, so the argument order matters, not just the span.
    QTest::newRow("-64..63 is bipolar") << -64 << 63 << 5 << true << -64 << 63 << 5;
    QTest::newRow("63..-64 in that order is not") << 63 << -64 << 5 << false << -64 << 63 << 5;
    QTest::newRow("0..127 is not") << 0 << 127 << 5 << false << 0 << 127 << 5;
    // The position 5 lies above the new maximum -1, so setting the range pulls it down to -1.
    QTest::newRow("negative only is not") << -10 << -1 << 5 << false << -10 << -1 << -1;
    QTest::newRow("pos clamped to a new max") << 0 << 3 << 5 << false << 0 << 3 << 3;
}

void WidgetsTest::sliderRange() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, pos);
    MokSliderCtrl slider(false);
    // Starting from -100..100 lets pos 5 be stored unclamped, so the later SetRange alone decides
    // the "clamped" column.
    slider.SetRange(-100, 100);
    slider.SetPos(pos);
    slider.SetRange(a, b);
    QTEST(slider.IsBipolar(), "bipolar");
    QTEST(slider.Min(), "min");
    QTEST(slider.Max(), "max");
    QTEST(slider.GetPos(), "clamped");
    // The out-of-range positions reuse the min and max columns: SetPos must clamp to whichever end
    // it overshoots.
    slider.SetPos(1000);
    QTEST(slider.GetPos(), "max");
    slider.SetPos(-1000);
    QTEST(slider.GetPos(), "min");
}

void WidgetsTest::sliderValueFromPoint_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("expected");
    // Sliders are 130 px long: 0 and 129 are the two ends.
    QTest::newRow("0..127 far right") << false << 0 << 127 << QPoint(129, 10) << 127;
    QTest::newRow("0..127 far left") << false << 0 << 127 << QPoint(0, 10) << 0;
    // The middle pixel gives 63 for 0..127 but 0, not -1, for -64..63, as the bipolar middle row
    // expects. Vertical rows put the maximum at the top (y 0) and the minimum at the bottom.
    QTest::newRow("0..127 middle") << false << 0 << 127 << QPoint(64, 10) << 63;
    QTest::newRow("0..127 vertical top") << true << 0 << 127 << QPoint(10, 0) << 127;
    QTest::newRow("0..127 vertical bottom") << true << 0 << 127 << QPoint(10, 129) << 0;
    QTest::newRow("bipolar far right") << false << -64 << 63 << QPoint(129, 10) << 63;
    QTest::newRow("bipolar far left") << false << -64 << 63 << QPoint(0, 10) << -64;
    QTest::newRow("bipolar middle") << false << -64 << 63 << QPoint(64, 10) << 0;
    QTest::newRow("bipolar vertical top") << true << -64 << 63 << QPoint(10, 0) << 63;
    QTest::newRow("bipolar vertical bottom") << true << -64 << 63 << QPoint(10, 129) << -64;
    // Given as 63..-64, the slider still puts -64 at the left, matching Min and Max coming out
    // sorted in sliderRange.
    QTest::newRow("63..-64 far left") << false << 63 << -64 << QPoint(0, 10) << -64;
    QTest::newRow("63..-64 far right") << false << 63 << -64 << QPoint(129, 10) << 63;
}

void WidgetsTest::sliderValueFromPoint() {
    QFETCH(bool, vertical);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QPoint, point);
    QFETCH(int, expected);
    // Starting at 10, which no row expects, makes every first click change the value, so the first
    // delivery always includes a thumb-position notification.
    const auto slider = MakeSlider(vertical, a, b, 10);
    Owner owner(*slider);

    QTest::mouseClick(slider.get(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(slider->GetPos(), expected);
    QVERIFY2(owner.heard.empty(), "notifications are posted, not sent inside the event");
    // A click that changes the value reports the new value twice: first as thumb position, then as
    // end of scroll.
    QCOMPARE(owner.Deliver(), (Notifications{{kThumbPosition, expected}, {kEndScroll, expected}}));

    // A click where the value already is changes nothing and says nothing but the release.
    QTest::mouseClick(slider.get(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(owner.Deliver(), (Notifications{{kEndScroll, expected}}));
}

void WidgetsTest::sliderBar_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QRect>("bar");
    // The area inside the frame is x 1..128 (horizontal) or y 1..128 (vertical).
    QTest::newRow("unipolar at min: no bar") << false << 0 << 127 << 0 << QRect(1, 1, 0, 18);
    // Full means all 128 inside pixels, x 1..128. Every bar is 18 px across, the 20 px width less
    // the frame.
    QTest::newRow("unipolar at max: full") << false << 0 << 127 << 127 << QRect(1, 1, 128, 18);
    // 50 of 100 is half of the 128 px inside, so the bar spans 64 px from the left edge.
    QTest::newRow("unipolar halfway") << false << 0 << 100 << 50 << QRect(1, 1, 64, 18);
    // Horizontal bipolar bars grow from the centre pixel x 64. At 0 they cover only it, at 63 they
    // run from x 64 to 128 (65 px), and at -64 they run from x 1 to 63, stopping short of the
    // centre.
    QTest::newRow("bipolar at 0: one pixel") << false << -64 << 63 << 0 << QRect(64, 1, 1, 18);
    QTest::newRow("bipolar at max") << false << -64 << 63 << 63 << QRect(64, 1, 65, 18);
    QTest::newRow("bipolar at min") << false << -64 << 63 << -64 << QRect(1, 1, 63, 18);
    QTest::newRow("vertical unipolar at max") << true << 0 << 127 << 127 << QRect(1, 1, 18, 128);
    // Vertical bars grow from the bottom: y 65 plus 64 px ends at y 128.
    QTest::newRow("vertical unipolar halfway") << true << 0 << 100 << 50 << QRect(1, 65, 18, 64);
    // The vertical centre is y 63, not 64. The maximum reaches up to y 62 (62 px) and the minimum
    // covers y 63..128 (66 px), the mirror of the horizontal rows.
    QTest::newRow("vertical bipolar at 0: one pixel") << true << -64 << 63 << 0 << QRect(1, 63, 18, 1);
    QTest::newRow("vertical bipolar at max") << true << -64 << 63 << 63 << QRect(1, 1, 18, 62);
    QTest::newRow("vertical bipolar at min") << true << -64 << 63 << -64 << QRect(1, 63, 18, 66);
}

void WidgetsTest::sliderBar() {
    QFETCH(bool, vertical);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, pos);
    QFETCH(QRect, bar);
    const auto slider = MakeSlider(vertical, a, b, pos);
    // The rectangle is checked before the pixels, so a failure says whether the geometry or the
    // painting is off.
    QCOMPARE(slider->BarRect(), bar);

    // Every pixel inside the frame is bar or back, exactly as the rectangle says; the frame is intact.
    const QImage image = Grab(*slider);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Only the outermost ring counts as frame; inside it each pixel must be bar if the
            // expected rectangle contains it, else back.
            const bool frame = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
            const QColor expected = frame ? kFrame : bar.contains(x, y) ? kBar : kBack;
            // The first wrong pixel fails the test, naming its position and both colours rather
            // than just failing a comparison.
            if (PixelAt(image, x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(PixelAt(image, x, y).name(), expected.name())));
        }
}

void WidgetsTest::sliderBarColour_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QColor>("colour");
    // From (0, 0, 0) to (200, 101, 50): channels move with the fraction, cut toward zero.
    QTest::newRow("halfway") << 0 << 100 << 50 << QColor(100, 50, 25);
    QTest::newRow("at max") << 0 << 100 << 100 << QColor(200, 101, 50);
    // At 1/100: 200 gives 2, 101 gives 1, and 50 gives 0.5, which cuts to 0.
    QTest::newRow("one step") << 0 << 100 << 1 << QColor(2, 1, 0);
    // A bipolar slider takes the fraction as distance from zero over that side's span. -32 of -64
    // is 0.5, the same colour as the unipolar halfway row.
    QTest::newRow("bipolar: distance from zero, negative side") << -64 << 63 << -32 << QColor(100, 50, 25);
    QTest::newRow("bipolar at max") << -64 << 63 << 63 << QColor(200, 101, 50);
    QTest::newRow("bipolar at 0: the min colour") << -64 << 63 << 0 << QColor(0, 0, 0);
}

void WidgetsTest::sliderBarColour() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, pos);
    QFETCH(QColor, colour);
    const auto slider = MakeSlider(false, a, b, pos);
    // The two bar ends replace kBar; back and frame are left invalid, since only bar pixels are
    // read here.
    slider->SetColours(QColor(0, 0, 0), QColor(200, 101, 50), QColor(), QColor());
    QCOMPARE(slider->BarColour(), colour);
    const QRect bar = slider->BarRect();
    // The bar's left column is read because the narrowest rows (bipolar at 0, one step) draw a bar
    // only one pixel wide.
    QCOMPARE(PixelAt(Grab(*slider), bar.left(), bar.center().y()), colour);
}

void WidgetsTest::sliderResets_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::addColumn<Notifications>("heard");
    // Buttons and modifiers travel as ints because the data table stores ints; sliderResets casts
    // them back.
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    const int ctrl = Qt::ControlModifier;
    const int none = Qt::NoModifier;
    // All clicks at the far right end, starting from 20.
    QTest::newRow("bipolar ctrl-click resets")
        << -64 << 63 << left << ctrl << 0 << Notifications{{kThumbPosition, 0}, {kEndScroll, 0}};
    QTest::newRow("bipolar right-click resets")
        << -64 << 63 << right << none << 0 << Notifications{{kThumbPosition, 0}};
    QTest::newRow("unipolar right-click does nothing") << 0 << 127 << right << none << 20 << Notifications{};
    QTest::newRow("unipolar ctrl-click sets from the point")
        << 0 << 127 << left << ctrl << 127 << Notifications{{kThumbPosition, 127}, {kEndScroll, 127}};
    QTest::newRow("63..-64 right-click does nothing") << 63 << -64 << right << none << 20 << Notifications{};
}

void WidgetsTest::sliderResets() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    // Each slider starts at 20, so a reset (to 0) and a click at the far end (to 127 or 63) both
    // differ from it.
    const auto slider = MakeSlider(false, a, b, 20);
    Owner owner(*slider);
    QTest::mouseClick(slider.get(), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers),
                      QPoint(129, 10));
    QCOMPARE(slider->GetPos(), expected);
    QVERIFY(owner.heard.empty());
    QTEST(owner.Deliver(), "heard");

    // A reset at 0 still reports.
    if (slider->IsBipolar()) {
        // Both bipolar rows leave the slider at 0. A second reset there must still report thumb
        // position 0, unlike a plain click on the current value, which reports only the end of
        // scroll.
        QTest::mouseClick(slider.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 10));
        QCOMPARE(owner.Deliver(), (Notifications{{kThumbPosition, 0}}));
    }
}

void WidgetsTest::sliderDragLeavingTheSlider() {
    const auto slider = MakeSlider(false, 0, 127, 0);
    Owner owner(*slider);
    // The press at x 64 sets 63 (thumb position); the moves past each end are clamped to 127 and
    // then 0 (thumb track).
    QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, QPoint(64, 10));
    QTest::mouseMove(slider.get(), QPoint(400, 10)); // beyond the right end
    QTest::mouseMove(slider.get(), QPoint(-50, 10)); // beyond the left end
    // QTest::mouseMove cannot carry a modifier, so this move is built by hand, with the left
    // button still reported as held. Ctrl keeps the value at 0 and adds no notification.
    QMouseEvent ctrlMove(QEvent::MouseMove, QPointF(64, 10), slider->mapToGlobal(QPointF(64, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(slider.get(), &ctrlMove); // Ctrl held: the value stays
    QCOMPARE(slider->GetPos(), 0);
    // The release far off the left edge ends the drag with the last tracked value, 0.
    QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-50, 10));
    QCOMPARE(owner.Deliver(),
             (Notifications{{kThumbPosition, 63}, {kThumbTrack, 127}, {kThumbTrack, 0}, {kEndScroll, 0}}));

    // Moving with no button pressed tracks nothing.
    QTest::mouseMove(slider.get(), QPoint(100, 10));
    QCOMPARE(slider->GetPos(), 0);
    QVERIFY(owner.Deliver().empty());
}

void WidgetsTest::sliderWheel_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // Qt's wheel delta is positive away from the user. Here a negative delta adds one and a
    // positive one subtracts one, whatever the size: -15, an eighth of a notch, still moves by 1.
    QTest::newRow("toward the user raises") << 10 << -120 << 11;
    QTest::newRow("away lowers") << 10 << 120 << 9;
    QTest::newRow("past max keeps max") << 127 << -120 << 127;
    QTest::newRow("past min keeps min") << 0 << 120 << 0;
    QTest::newRow("a fine step counts as a step") << 10 << -15 << 11;
}

void WidgetsTest::sliderWheel() {
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    const auto slider = MakeSlider(false, 0, 127, start);
    Owner owner(*slider);
    SendWheel(*slider, delta);
    QCOMPARE(slider->GetPos(), expected);
    QVERIFY(owner.heard.empty());
    // The wheel reports one thumb position and no end of scroll, even when it was clamped at an
    // end and the value did not move.
    QCOMPARE(owner.Deliver(), (Notifications{{kThumbPosition, expected}}));
}

void WidgetsTest::sliderFocusColour_data() {
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("focusBack");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("default back") << QColor() << QColor() << QColor(207, 207, 207);
    // With no focus colour given, each channel of the back rises by 15: 240 gives 255, 10 gives
    // 25, 239 gives 254.
    QTest::newRow("light channels become 255") << QColor(240, 10, 239) << QColor() << QColor(255, 25, 254);
    QTest::newRow("given focus colour") << QColor(100, 100, 100) << QColor(1, 2, 3) << QColor(1, 2, 3);
}

void WidgetsTest::sliderFocusColour() {
    QFETCH(QColor, back);
    QFETCH(QColor, focusBack);
    QFETCH(QColor, expected);
    MokSliderCtrl slider(false);
    slider.resize(50, 10);
    // SetColours is skipped for the default row, so that row reads the slider's untouched
    // defaults; the fifth argument is the focus back colour.
    if (back.isValid() || focusBack.isValid())
        slider.SetColours(QColor(), QColor(), back, QColor(), focusBack);
    QCOMPARE(slider.FocusBackColour(), expected);

    // Focus events are sent straight to the unshown slider, so no active window is needed. The
    // same pixel must take the focus colour and lose it again on focus out.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&slider, &in);
    QCOMPARE(PixelAt(Grab(slider), 40, 5), expected);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&slider, &out);
    QVERIFY(PixelAt(Grab(slider), 40, 5) != expected);
}

void WidgetsTest::sliderOneValueRange() {
    // A range of one value has nothing to divide by: no bar, clicks keep the value.
    const auto slider = MakeSlider(false, 5, 5, 5);
    // With a one-value range the bar has zero width; a click at x 100 must leave the value at 5.
    QCOMPARE(slider->BarRect().width(), 0);
    QTest::mouseClick(slider.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    QCOMPARE(slider->GetPos(), 5);
    const auto tiny = MakeSlider(true, 0, 10, 3);
    // At 1 x 1 the frame leaves no inside at all; the click must still leave the position within
    // 0..10.
    tiny->resize(1, 1);
    QTest::mouseClick(tiny.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    QVERIFY(tiny->GetPos() >= 0 && tiny->GetPos() <= 10);
}

void WidgetsTest::checkBoxLayout_data() {
    QTest::addColumn<bool>("textOnLeft");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("text");
    QTest::addColumn<int>("align");
    // In a 100 x 20 control the 12 px box sits 1 px from the top. The text takes the other side of
    // a 4 px gap: x 16..99 when it is on the right, x 0..83 with the box at x 88..99 when it is on
    // the left.
    QTest::newRow("text on the right")
        << false << QRect(0, 1, 12, 12) << QRect(16, 0, 84, 20) << int(Qt::AlignLeft);
    QTest::newRow("text on the left")
        << true << QRect(88, 1, 12, 12) << QRect(0, 0, 84, 20) << int(Qt::AlignRight);
}

void WidgetsTest::checkBoxLayout() {
    QFETCH(bool, textOnLeft);
    QFETCH(QRect, box);
    QFETCH(QRect, text);
    QFETCH(int, align);
    QWidget window;
    // The white window behind the control keeps any pixel the check box does not paint from
    // reading as its green.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    MokCheckBox check(QStringLiteral("Edit"), textOnLeft, false, &window);
    check.setGeometry(0, 0, 100, 20);
    // Only the first colour is set, and the test reads it as the text's background; the others are
    // left invalid so the defaults stay.
    check.SetColours(QColor(0, 160, 0), QColor(), QColor(), QColor());
    QCOMPARE(check.BoxRect(), box);
    QCOMPARE(check.TextRect(), text);
    QCOMPARE(int(check.TextAlignment()), align);

    const QImage image = Grab(check);
    // The box's frame is (32, 32, 32) at both corners. Just inside it shows the unchecked default
    // (220, 220, 220), and the row above the box is not frame.
    QCOMPARE(PixelAt(image, box.left(), box.top()), QColor(32, 32, 32)); // the mark's frame
    QCOMPARE(PixelAt(image, box.right(), box.bottom()), QColor(32, 32, 32));
    QCOMPARE(PixelAt(image, box.left() + 1, box.top() + 1), QColor(220, 220, 220));
    QVERIFY(PixelAt(image, box.left(), 0) != QColor(32, 32, 32)); // 1 px below the top
    // The text sits against its aligned edge: its background starts (or ends) there.
    const int edge = textOnLeft ? text.right() : text.left();
    const int farEdge = textOnLeft ? text.left() : text.right();
    QCOMPARE(PixelAt(image, edge, 0), QColor(0, 160, 0));
    QVERIFY(PixelAt(image, farEdge, 0) != QColor(0, 160, 0));
}

void WidgetsTest::checkBoxTogglesOnPress_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("space key") << true;
}

void WidgetsTest::checkBoxTogglesOnPress() {
    QFETCH(bool, keyboard);
    MokCheckBox check(QStringLiteral("Auto-send"), false, false);
    check.resize(100, 20);
    check.SetColours(QColor(), QColor(255, 0, 0), QColor(0, 0, 255), QColor());
    std::vector<int> readOnClick;
    // clicked reads the state at the moment it fires; the list records what the owner would see.
    QObject::connect(&check, &MokCheckBox::clicked, [&] { readOnClick.push_back(check.GetCheck()); });
    const auto press = [&] {
        if (keyboard) QTest::keyPress(&check, Qt::Key_Space);
        else QTest::mousePress(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    };
    const auto release = [&] {
        if (keyboard) QTest::keyRelease(&check, Qt::Key_Space);
        else QTest::mouseRelease(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    };

    press();
    QCOMPARE(check.GetCheck(), 1); // toggled before the release
    QVERIFY(readOnClick.empty());
    // (5, 5) lies inside the box, so it shows the checked colour (the third argument, blue)
    // straight after the press.
    QCOMPARE(PixelAt(Grab(check), 5, 5), QColor(0, 0, 255));
    release();
    QCOMPARE(readOnClick, std::vector<int>{1});

    press();
    QCOMPARE(check.GetCheck(), 0);
    release();
    QCOMPARE(readOnClick, (std::vector<int>{1, 0}));
    // Unchecked again, the box shows the second argument, red.
    QCOMPARE(PixelAt(Grab(check), 5, 5), QColor(255, 0, 0));

    // A state other than 0 or 1 toggles to 1.
    check.SetCheck(2);
    press();
    release();
    QCOMPARE(check.GetCheck(), 1);
}

void WidgetsTest::checkBoxPressCancelled() {
    // A press dragged off the box ends without a click; the mark returns to what the owner knows.
    MokCheckBox check(QStringLiteral("Real-time Edits"), false, false);
    check.resize(100, 20);
    int clicks = 0;
    QObject::connect(&check, &MokCheckBox::clicked, [&] { ++clicks; });
    QTest::mousePress(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The press has already set 1; leaving the control before release cancels it, with no click
    // and back to 0.
    QCOMPARE(check.GetCheck(), 1);
    QTest::mouseMove(&check, QPoint(300, 5));
    QTest::mouseRelease(&check, Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    QCOMPARE(clicks, 0);
    QCOMPARE(check.GetCheck(), 0);

    // Dragged off and back again it is an ordinary click.
    QTest::mousePress(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Returning inside before the release counts as a plain click, and the state stays toggled.
    QTest::mouseMove(&check, QPoint(300, 5));
    QTest::mouseMove(&check, QPoint(6, 5));
    QTest::mouseRelease(&check, Qt::LeftButton, Qt::NoModifier, QPoint(6, 5));
    QCOMPARE(clicks, 1);
    QCOMPARE(check.GetCheck(), 1);
}

void WidgetsTest::checkBoxWordWrap_data() {
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one line") << false;
    QTest::newRow("word-wrapped") << true;
}

void WidgetsTest::checkBoxWordWrap() {
    QFETCH(bool, multiLine);
    MokCheckBox check(QStringLiteral("Auto-send Patch on change / selection"), false, multiLine);
    check.resize(122, 40);
    check.SetColours(QColor(0, 160, 0), QColor(), QColor(), QColor());
    // The text's background covers the lines drawn: a second line only when wrapping.
    const int lineSpacing = QFontMetrics(NamedFont("Arial", 7.5)).lineSpacing();
    const QImage image = Grab(check);
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 16; x < image.width(); ++x)
            if (PixelAt(image, x, y) == QColor(0, 160, 0)) {
                ++rows;
                break;
            }
    QCOMPARE(rows >= 2 * lineSpacing, multiLine);
    QVERIFY(rows > 0);
}

void WidgetsTest::checkBoxColours() {
    MokCheckBox check(QStringLiteral("A:"), false, false);
    // These defaults are the colours SetColours keeps when it is given invalid ones.
    QCOMPARE(check.UncheckedColour(), QColor(220, 220, 220));
    QCOMPARE(check.CheckedColour(), QColor(64, 64, 220));
    // Invalid colours keep theirs, as the window's red-and-green set relies on.
    check.SetColours(QColor(224, 8, 42), QColor(224, 8, 42), QColor(), QColor());
    QCOMPARE(check.UncheckedColour(), QColor(224, 8, 42));
    QCOMPARE(check.CheckedColour(), QColor(64, 64, 220));
    check.SetColours(QColor(), QColor(), QColor(32, 51, 20), Qt::black);
    QCOMPARE(check.UncheckedColour(), QColor(224, 8, 42));
    QCOMPARE(check.CheckedColour(), QColor(32, 51, 20));
}

void WidgetsTest::buttonDrawing() {
    MokButton button(QStringLiteral("Send"));
    button.resize(56, 23);
    const QImage up = Grab(button);
    // The frame's bottom-right pixel is checked too, so the frame must cover the full 56 x 23.
    QCOMPARE(PixelAt(up, 0, 0), QColor(194, 255, 53)); // lime frame
    QCOMPARE(PixelAt(up, 55, 22), QColor(194, 255, 53));
    QCOMPARE(PixelAt(up, 1, 1), QColor(32, 51, 20)); // dark green face
    const int textTop = FirstWhiteRow(up);
    QVERIFY(textTop > 1);

    // Pressed, the text box loses its top 2 px; centred, the text sinks by one.
    button.setDown(true);
    const QImage down = Grab(button);
    // Pressed, the first white row moves down by exactly one, while the frame stays put.
    QCOMPARE(FirstWhiteRow(down), textTop + 1);
    QCOMPARE(PixelAt(down, 0, 0), QColor(194, 255, 53));
}

void WidgetsTest::buttonDoubleClick() {
    // Every press is a click, the second of a double-click too, in either order the platform may
    // deliver a double-click in: with a press before its double-click event, or without.
    MokButton button(QStringLiteral("Tap"));
    button.resize(54, 18);
    int clicks = 0;
    QObject::connect(&button, &MokButton::clicked, [&] { ++clicks; });
    // The first double-click event follows its own press and adds nothing: two clicks. The second
    // comes with no press before it, so it counts as the press itself: four.
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    // No press may be left held after the double-click's release.
    QVERIFY(!button.isDown());
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicks, 4);

    // A double-click as the window system makes one of two quick presses.
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Sent through the window, the double-click passes through the platform's own handling, and
    // the two presses it makes must add two more clicks: 4 becomes 6.
    QTest::mouseDClick(button.windowHandle(), Qt::LeftButton, {}, button.rect().center());
    QCOMPARE(clicks, 6);
}

void WidgetsTest::picturesKeepTheirColoursWhenDisabled() {
    // The LCD picture in a window that a transfer disables: the same pixels either way.
    QWidget window;
    auto* lcd = new PictureLabel(&window);
    lcd->setPixmap(Picture(QString(Pictures::Lcd)));
    lcd->setFrameStyle(QFrame::Box | QFrame::Plain);
    lcd->resize(lcd->pixmap().size() + QSize(2, 2));
    window.resize(lcd->size());
    const QImage enabled = Grab(*lcd);
    // The 1 px box frame shifts the picture, so source pixel (40, 40) appears at (41, 41).
    QCOMPARE(PixelAt(enabled, 1 + 40, 1 + 40),
             QColor::fromRgb(Picture(QString(Pictures::Lcd)).toImage().pixel(40, 40)));
    window.setEnabled(false);
    QVERIFY(!lcd->isEnabled());
    // The picture inside its frame (a frame takes the disabled look, as frames do).
    QCOMPARE(Grab(*lcd).copy(lcd->contentsRect()), enabled.copy(lcd->contentsRect()));
}

void WidgetsTest::pictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("banner") << QString(Pictures::Banner) << QSize(456, 37);
    QTest::newRow("LCD") << QString(Pictures::Lcd) << QSize(462, 165);
    QTest::newRow("large icon") << QString(Pictures::IconLarge) << QSize(32, 32);
    QTest::newRow("small icon") << QString(Pictures::IconSmall) << QSize(16, 16);
    QTest::newRow("About") << QString(Pictures::About) << QSize(32, 32);
}

void WidgetsTest::pictures() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // Each picture must have its stated size and at least two colours, so a blank image of the
    // right size fails.
    const QImage picture = Picture(name).toImage();
    QCOMPARE(picture.size(), size);
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() >= 2, "a picture, not a blank");

    // Enlarged three times by pixel repetition.
    const QImage enlarged = Picture(name, 3).toImage();
    QCOMPARE(enlarged.size(), size * 3);
    // The three points (corner, centre, 7, 9) lie inside even the 16 x 16 icon. Each must fill its
    // whole 3 x 3 block in the enlarged copy.
    for (const QPoint p : {QPoint(0, 0), QPoint(size.width() / 2, size.height() / 2), QPoint(7, 9)})
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                QCOMPARE(enlarged.pixel(p.x() * 3 + dx, p.y() * 3 + dy), picture.pixel(p));

    // An unknown name gives a null pixmap, not a placeholder image.
    QVERIFY(Picture(QStringLiteral("NoSuchPicture")).isNull());
}

void WidgetsTest::pixelText() {
    // Each character takes a 6 x 8 cell: "VF-1" is 4 x 6 by 8 pixels, and at scale 3, 72 x 24.
    QCOMPARE(PixelTextSize(QStringLiteral("VF-1")), QSize(24, 8));
    QCOMPARE(PixelTextSize(QStringLiteral("VF-1"), 3), QSize(72, 24));
    const QColor green(32, 51, 20);
    // "IT" at scale 2 is two 12 x 16 cells; each source pixel becomes a 2 x 2 block.
    const QImage text = PixelText(QStringLiteral("IT"), green, 2).toImage();
    QCOMPARE(text.size(), QSize(24, 16));
    const auto inked = [&](int x, int y) { return QColor::fromRgba(text.pixel(x, y)) == green; };
    // 'I': a bar three pixels wide on top and bottom, the stem in the middle column; 2 x 2 blocks.
    QVERIFY(!inked(0, 0) && !inked(1, 1));
    // The top bar of 'I' covers cell columns 1..3, pixels x 2..7; the stem is column 2, pixels x
    // 4..5.
    QVERIFY(inked(2, 0) && inked(7, 1) && !inked(8, 0));
    QVERIFY(inked(4, 6) && inked(5, 7) && !inked(2, 6));
    QVERIFY(inked(2, 12) && inked(7, 13));
    // The sixth column and the eighth row of each cell stay empty.
    for (int y = 0; y < 16; ++y) QVERIFY(!inked(10, y) && !inked(11, y));
    for (int x = 0; x < 24; ++x) QVERIFY(!inked(x, 14) && !inked(x, 15));
    // 'T' starts at x 12, two 6-column cells of width 2 along. Its bar reaches x 21 (cell column 4
    // of the second cell).
    QVERIFY(inked(12, 0) && inked(21, 0)); // 'T' starts its own cell
    // Outside printable ASCII draws as '?'.
    QCOMPARE(PixelText(QString(QChar(0xE9)), green).toImage(),
             PixelText(QStringLiteral("?"), green).toImage());
    // An empty string gives a null pixmap rather than a zero-sized image.
    QVERIFY(PixelText(QString(), green).isNull());
}

void WidgetsTest::canvas() {
    PixelCanvas canvas(10, 6, Qt::white);
    // Valid points are x 0..9 and y 0..5, so both this plot and the next fall outside and change
    // nothing.
    canvas.Plot(-1, 0, Qt::black); // outside: dropped
    canvas.Plot(10, 6, Qt::black);
    canvas.Line(0, 0, 9, 5, Qt::black);
    QCOMPARE(canvas.At(0, 0), QColor(Qt::black));
    QCOMPARE(canvas.At(9, 5), QColor(Qt::black));
    canvas.Frame(0, 0, 10, 6, Qt::red);
    // After rounding with radius 1, the corner pixels become fully transparent. The pixel beside a
    // corner keeps the red frame.
    canvas.RoundCorners(0, 0, 10, 6, 1);
    QCOMPARE(canvas.At(0, 0).alpha(), 0);
    QCOMPARE(canvas.At(1, 0), QColor(Qt::red));
    QCOMPARE(canvas.At(9, 5).alpha(), 0);
    // Text returns the x just past what it drew: 1 plus two characters of 6 columns at scale 2,
    // which is 25.
    QCOMPARE(canvas.Text(1, 1, QStringLiteral("ab"), Qt::blue, 2), 1 + 24);
    const QImage enlarged = Enlarged(canvas.Image(), 2);
    QCOMPARE(enlarged.size(), QSize(20, 12));
    // Enlarged by 2, pixel (3, 1) comes from source pixel (1, 0).
    QCOMPARE(enlarged.pixel(3, 1), canvas.Image().pixel(1, 0));
}

QTEST_MAIN(WidgetsTest)
#include "Widgets_test.moc"
