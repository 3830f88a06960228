// The main window as a keyboard and screen-reader user meets it, on the offscreen platform: what
// assistive technology calls its controls, "About" reached by Tab and opened by Enter, and the
// pictures that keep their colours while the window is disabled.

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <memory>
#include <utility>

#include "tests/ui/VirtualUnitRig.h"
#include "tests/ui/WhenModal.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/dialogs/VF1AboutDlg.h"
#include "ui/editor/VF1main.h"

namespace {
using Id = VF1main::ControlId;
} // namespace

class MainWindowAccessTest : public QObject, VirtualUnitRig {
    Q_OBJECT

    std::unique_ptr<VF1main> window;
    std::unique_ptr<DialogTransfers> transfers;
    VF1main& W() { return *window; }

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    void init() {
        StartUnit();
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        transfers = std::make_unique<DialogTransfers>(window.get());
        VF1MIDI::Instance().SetDialogs(transfers.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup() {
        VF1MIDI::Instance().SetDialogs(nullptr);
        transfers.reset();
        window.reset();
        StopUnit();
    }

    // What a screen reader calls the controls whose captions say too little or that show a value
    // or a sign; "About" is reached by Tab and opened by Enter; the pictures keep their colours
    // while the window is disabled (as during a bank send).
    void namedReachableAndDrawnWhenDisabled() {
        const std::pair<int, const char*> names[] = {{Id::kNameBox, "Name"},
                                                     {Id::kAlgorithmList, "Algorithm"},
                                                     {Id::kCategoryList, "Category"},
                                                     {Id::kPatchList, "Patches"},
                                                     {Id::kAddPatch, "Add patch"},
                                                     {Id::kRemovePatch, "Remove patch"},
                                                     {Id::kPreviousBankPatch, "Previous bank patch"},
                                                     {Id::kNextBankPatch, "Next bank patch"},
                                                     {Id::kAboutLabel, "About"}};
        for (const auto& [id, name] : names)
            QCOMPARE(QAccessible::queryAccessibleInterface(W().ControlById(id))->text(QAccessible::Name),
                     QString::fromLatin1(name));

        W().ControlById(Id::kAddPatch)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 80 && QApplication::focusWidget() != W().ControlById(Id::kAboutLabel); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), W().ControlById(Id::kAboutLabel));
        bool aboutOpened = false;
        QString aboutSaid;
        WhenModal<VF1AboutDlg>([&aboutOpened, &aboutSaid](VF1AboutDlg* about) {
            aboutOpened = true;
            aboutSaid = QAccessible::queryAccessibleInterface(about)->text(QAccessible::Name);
            about->accept();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(aboutOpened);
        // Windows are named as a sighted user reads them: a caption's leading blanks are not spoken.
        QCOMPARE(aboutSaid, QStringLiteral("About Quellin"));

        const auto lcd = [this] {
            for (auto* picture : W().findChildren<QLabel*>())
                if (!picture->pixmap().isNull() && picture->pixmap().size() == QSize(462, 165))
                    return picture;
            return static_cast<QLabel*>(nullptr);
        }();
        QVERIFY(lcd != nullptr);
        const QImage enabled = lcd->grab().toImage();
        W().setEnabled(false);
        QCOMPARE(lcd->grab().toImage(), enabled);
        W().setEnabled(true);
    }

    // Shift+F10 and the Menu key open the window's menu from anywhere, a drop-down list too, on
    // its first entry; while it is open, assistive technology finds it among the window's children.
    void theMenuOpensFromTheKeyboardAndIsInTheTree_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void theMenuOpensFromTheKeyboardAndIsInTheTree() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto* algorithms = W().ControlById(VF1main::kAlgorithmList);
        algorithms->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&W());
        const int children = face->childCount();
        QString first;
        QAccessible::Role role = QAccessible::NoRole;
        bool found = false;
        QTimer::singleShot(300, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            // Nothing to undo or compare yet: the first entry that can be used.
            first = menu->activeAction() ? menu->activeAction()->text() : QString();
            QVERIFY(!menu->actions().first()->isEnabled());
            if (face->childCount() == children + 1) {
                QAccessibleInterface* last = face->child(children);
                role = last->role();
                found = face->indexOfChild(last) == children;
            }
            menu->close();
        });
        QTest::keyClick(algorithms, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(role, QAccessible::PopupMenu);
        QVERIFY(found);
        QCOMPARE(first, QStringLiteral("Mutate..."));
        QCOMPARE(face->childCount(), children);
        QCOMPARE(QApplication::focusWidget(), algorithms);
    }
};

QTEST_MAIN(MainWindowAccessTest)
#include "MainWindowAccess_test.moc"
