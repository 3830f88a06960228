// The parameter panels' scrolling: for every block of every algorithm, with every value of its
// selectors, the rows the rules make and the last scroll position, which shows the last row
// whole; in a window, the bar's arrows, its pages, the wheel and the thumb reach it, and the
// control the keyboard moves to is scrolled into view.

#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"
#include "model/tables/CatalogueTable.h"
#include "ui/editor/PanelLayout.h"
#include "ui/widgets/MokSliderCtrl.h"

#include "tests/ui/EditorTestSupport.h"

namespace {

// Calls visit once for each parameter set the block can show: every value of its first selector,
// and within each of them every value of the next selector the set holds, and so on. The
// selectors are put back as they were.
void ForEachParameterSet(VF1Effect& block, const std::function<void(const QString&)>& visit,
                         std::vector<VF1Param*> fixed = {}, const QString& which = {}) {
    VF1Param* selector = nullptr;
    for (VF1Param* p : block.LiveParams())
        if (p->IsSetSelector() && std::find(fixed.begin(), fixed.end(), p) == fixed.end()) {
            selector = p;
            break;
        }
    if (!selector) {
        visit(which);
        return;
    }
    const int kept = selector->GetValue();
    fixed.push_back(selector);
    for (int i = 0; i < selector->GetValueType()->Count(); ++i) {
        selector->SetValueIndex(i);
        ForEachParameterSet(
            block, visit, fixed,
            which + QStringLiteral(" %1=%2").arg(QString::fromStdString(selector->GetName())).arg(i));
    }
    selector->SetValue(kept);
}

// Where a part of the scroll bar (an arrow, the thumb, the trough on either side of it) lies.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The controls of the panel's last row lie whole inside it.
bool LastRowShowsWhole(const VF1ParamControlWnd& panel) {
    const int lastTop = panel.GetControls().back()->y();
    for (const auto& c : panel.GetControls())
        if (c->y() == lastTop &&
            (c->geometry().top() < -1 || c->geometry().bottom() >= PanelLayout::kPanelHeight))
            return false;
    return lastTop >= -1 && lastTop + PanelLayout::kControlHeight <= PanelLayout::kPanelHeight;
}

} // namespace

class PanelScrollingTest : public QObject {
    Q_OBJECT

  private slots:
    void lastScrollPositionShowsTheLastRowWhole() {
        // Every block of every algorithm, with every value of each of its selectors (and of the
        // selectors those bring): the panel scrolls exactly when its rows do not fit, no control
        // runs past the panel's right edge (or under the scroll bar), and at the last scroll
        // position the last row shows whole, as every row does at some position.
        int scrolling = 0;
        for (int a = 0; a < kAlgorithmCount; ++a) {
            VF1Algorithm patch(a);
            for (int b = 0; b < patch.GetBlockCount(); ++b) {
                VF1Effect* block = patch.GetBlock(b);
                ForEachParameterSet(*block, [&](const QString& which) {
                    const QString what = QStringLiteral("algorithm %1 block %2 %3").arg(a).arg(b).arg(which);
                    const std::vector<VF1Param*> params = PanelLayout::ShownParams(*block);
                    const std::vector<QPoint> placed = PanelLayout::Placement(*block);
                    const bool scrolls = PanelLayout::Scrolls(*block);
                    const int rows = PanelLayout::RowCount(*block);
                    const int last = PanelLayout::LastTopRow(*block);
                    QVERIFY2(placed.size() == params.size(), qPrintable(what));
                    QVERIFY2(scrolls == (rows > PanelLayout::kVisibleRows), qPrintable(what));
                    QVERIFY2(last == (scrolls ? rows - PanelLayout::kVisibleRows : 0), qPrintable(what));
                    scrolling += scrolls;
                    const int rightEdge = scrolls ? 540 : PanelLayout::kPanelWidth + 1;
                    for (size_t i = 0; i < placed.size(); ++i) {
                        const QRect control(placed[i], QSize(PanelLayout::ControlWidth(*params[i]),
                                                             PanelLayout::kControlHeight));
                        QVERIFY2(control.x() + control.width() <= rightEdge, qPrintable(what));
                        const int row = PanelLayout::RowAt(control.y());
                        QVERIFY2(row >= 0 && row < rows, qPrintable(what));
                        // Scrolled to the last position: the rows from `last` on lie whole inside.
                        if (row < last) continue;
                        const QRect shown = control.translated(0, -last * PanelLayout::kRowPitch);
                        QVERIFY2(
                            shown.top() >= -1 && shown.bottom() < PanelLayout::kPanelHeight,
                            qPrintable(what + QStringLiteral(" control %1 at %2").arg(i).arg(shown.y())));
                    }
                });
            }
        }
        // The two the panel was first found lacking: the twenty taps reach their last row, and the
        // Master its fifth (Ctl 4's), in 11 and 5 rows.
        VF1Algorithm taps(20);
        QCOMPARE(PanelLayout::RowCount(*taps.GetBlock(1)), 11);
        QCOMPARE(PanelLayout::LastTopRow(*taps.GetBlock(1)), 9);
        QCOMPARE(PanelLayout::RowCount(*taps.GetMaster()), 5);
        QCOMPARE(PanelLayout::LastTopRow(*taps.GetMaster()), 3);
        QCOMPARE(scrolling, kAlgorithmCount + 1); // every Master and the twenty-tap delay
    }

    void everyRowIsReachedByTheBarTheWheelAndTheThumb() {
        // The twenty-tap delay's panel, in a window, driven with the mouse: each way of scrolling
        // reaches the last position, where the last taps' controls show whole, and comes back.
        VF1Algorithm patch(20);
        PanelHost host(patch.GetBlock(1));
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QScrollBar* bar = host.panel.GetScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 9);
        const auto atLast = [&] { return host.panel.GetTopRow() == 9 && LastRowShowsWhole(host.panel); };
        const auto click = [&](QStyle::SubControl part) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, part).center());
        };

        for (int i = 0; i < 12; ++i) click(QStyle::SC_ScrollBarAddLine); // past the end: stays
        QVERIFY(atLast());
        for (int i = 0; i < 12; ++i) click(QStyle::SC_ScrollBarSubLine);
        QCOMPARE(host.panel.GetTopRow(), 0);
        for (int i = 0; i < 9; ++i) click(QStyle::SC_ScrollBarAddPage);
        QVERIFY(atLast());
        for (int i = 0; i < 9; ++i) click(QStyle::SC_ScrollBarSubPage);
        QCOMPARE(host.panel.GetTopRow(), 0);

        // A notch toward the user is a row down, over the bar as over the panel behind the controls.
        const auto wheel = [&](QWidget* over, int notches) {
            const QPoint at = over->rect().center();
            QWheelEvent event(at, over->mapToGlobal(at), {}, {0, -120 * notches}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &event);
        };
        wheel(bar, 4);
        QCOMPARE(host.panel.GetTopRow(), 4);
        wheel(&host.panel, 20);
        QVERIFY(atLast());
        wheel(bar, -20);
        QCOMPARE(host.panel.GetTopRow(), 0);

        // The thumb dragged to the bottom of its groove and back: the content follows row by row.
        const QRect groove = ScrollBarPart(bar, QStyle::SC_ScrollBarGroove);
        QTest::mousePress(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center());
        QTest::mouseMove(bar, QPoint(groove.center().x(), groove.center().y()));
        QVERIFY(host.panel.GetTopRow() > 2 && host.panel.GetTopRow() < 7);
        QTest::mouseMove(bar, QPoint(groove.center().x(), groove.bottom() + 20));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.bottom() + 20));
        QVERIFY(atLast());
        QCOMPARE(bar->value(), 9);
        QTest::mousePress(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center());
        QTest::mouseMove(bar, QPoint(groove.center().x(), groove.top() - 20));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.top() - 20));
        QCOMPARE(host.panel.GetTopRow(), 0);
        QCOMPARE(host.panel.GetControls().front()->y(), -1);

        // The Master's last position shows its fifth row, Ctl 4's, whole.
        PanelHost master(patch.GetMaster());
        QScrollBar* masterBar = master.panel.GetScrollBar();
        QCOMPARE(masterBar->maximum(), 3);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(masterBar, Qt::LeftButton, {},
                              ScrollBarPart(masterBar, QStyle::SC_ScrollBarAddPage).center());
        QCOMPARE(master.panel.GetTopRow(), 3);
        QVERIFY(LastRowShowsWhole(master.panel));
        QVERIFY(QString::fromStdString(master.panel.GetControls().back()->GetParam()->GetName())
                    .startsWith("Ctl 4"));

        // A panel whose rows fit has no bar to show.
        PanelHost filter(patch.GetBlock(0));
        QVERIFY(!filter.panel.GetScrollBar()->isVisible());
    }

    void theFocusScrollsItsControlIntoView() {
        // Tab through the twenty taps and back: whatever takes the keyboard shows whole.
        VF1Algorithm patch(20);
        PanelHost host(patch.GetBlock(1));
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        const auto focusedControlShowsWhole = [&] {
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (auto* control = qobject_cast<VF1control*>(w))
                    return control->geometry().top() >= -1 &&
                           control->geometry().bottom() < PanelLayout::kPanelHeight;
            return false;
        };
        host.At(0)->FocusSlider() ? host.At(0)->FocusSlider()->setFocus(Qt::TabFocusReason)
                                  : host.At(0)->setFocus(Qt::TabFocusReason);
        int deepest = 0;
        for (int i = 0; i < 200 && host.panel.isAncestorOf(QApplication::focusWidget()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (!host.panel.isAncestorOf(QApplication::focusWidget())) break;
            QVERIFY2(focusedControlShowsWhole(), qPrintable(QStringLiteral("tab %1").arg(i)));
            deepest = std::max(deepest, host.panel.GetTopRow());
        }
        QCOMPARE(deepest, 9);
        host.panel.GetControls().back()->FocusSlider()->setFocus(Qt::TabFocusReason);
        QCOMPARE(host.panel.GetTopRow(), 9);
        host.panel.GetControls().front()->FocusSlider()->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(host.panel.GetTopRow(), 0);
    }
};

QTEST_MAIN(PanelScrollingTest)
#include "PanelScrolling_test.moc"
