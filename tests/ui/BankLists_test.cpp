// The bank manager's lists on the offscreen platform: what they show and tell assistive technology,
// and the gestures that rearrange banks (drags, keys, the context menu, file drops), driven
// through real widget events.

#include "tests/ui/BankManagerRig.h"

using namespace bank_test;

class BankListsTest : public QObject, BankManagerRig {
    Q_OBJECT

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }
    void init() { StartManager(); }
    void cleanup() { StopManager(); }

    // What a screen reader or a test tool reads: rows by their slot label, name and algorithm.
    void listsReadAsTheyAreDrawn() {
        LoadBoth();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(L(1));
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Bank 1"));
        QCOMPARE(list->childCount(), kPatchCount);
        const std::vector<std::pair<int, const char*>> rows = {{0, "A 1: One 0 "},
                                                               {9, "A10: One 9 "},
                                                               {100, "A101: One 100 "},
                                                               {101, "B 1: One 101 "},
                                                               {201, "B101: One 201 "}};
        for (const auto& [row, start] : rows)
            QCOMPARE(list->child(row)->text(QAccessible::Name),
                     QString::fromLatin1(start) +
                         QString::fromLatin1(AlgorithmDisplayName(AlgorithmAtRow(row % kAlgorithmCount))));
        QCOMPARE(QAccessible::queryAccessibleInterface(L(2))->child(0)->text(QAccessible::Name).left(11),
                 QStringLiteral("A 1: Two 0 "));

        // An empty slot reads as its row shows it; the selected row says so.
        SelectRow(L(1), 4);
        QTest::keyClick(L(1), Qt::Key_Delete);
        QCOMPARE(list->child(kPatchCount - 1)->text(QAccessible::Name), QStringLiteral("B101: empty"));
        QVERIFY(list->child(4)->state().selected);
        QVERIFY(!list->child(3)->state().selected);

        // The holder: one row, its patch name and algorithm.
        const PatchImage held = NamedImage("Held", 3);
        D().PutEditedPatch(held);
        QAccessibleInterface* holder = QAccessible::queryAccessibleInterface(D().HolderList());
        QCOMPARE(holder->role(), QAccessible::List);
        QCOMPARE(holder->childCount(), 1);
        QCOMPARE(holder->child(0)->text(QAccessible::Name),
                 QStringLiteral("Held ") + QString::fromLatin1(AlgorithmDisplayName(AlgorithmAtRow(3))));

        // Name boxes are named by their bank, as the eye reads them, with whether the bank has
        // changes no file holds (bank 1 lost a patch above), as their colour shows it; their text
        // is the file's name. Buttons and radios report their captions.
        QCOMPARE(AccessibleName(D().NameBox(1)), QStringLiteral("Bank 1, unsaved changes"));
        QCOMPARE(AccessibleName(D().NameBox(2)), QStringLiteral("Bank 2"));
        QTest::keyClick(L(1), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(AccessibleName(D().NameBox(1)), QStringLiteral("Bank 1"));
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(D().NameBox(2))->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("two.syx"));
        for (const auto& [id, caption] :
             std::vector<std::pair<int, const char*>>{{Id::kLoad, "Load"},
                                                      {Id::kSave, "Save"},
                                                      {Id::kSend, "Send"},
                                                      {Id::kReceive, "Receive"},
                                                      {Id::kEdit, "Edit->"},
                                                      {Id::kBank1Radio, "Bank 1"},
                                                      {Id::kBank2Radio, "Bank 2"}})
            QCOMPARE(AccessibleName(D().ControlById(id)), QString::fromLatin1(caption));
    }

    // Rows 1-10 of each group light, 11-20 dark, and so on; row 101 dark; the selection blue.
    void rowsComeInTens() {
        LoadBoth();
        SelectRow(L(2), 3);
        const std::vector<std::tuple<int, int, QColor>> rows = {
            {1, 0, QColor(194, 255, 53)},   {1, 9, QColor(194, 255, 53)},   {1, 10, QColor(182, 239, 50)},
            {1, 20, QColor(194, 255, 53)},  {1, 99, QColor(182, 239, 50)},  {1, 100, QColor(182, 239, 50)},
            {1, 101, QColor(194, 255, 53)}, {1, 111, QColor(182, 239, 50)}, {2, 3, Colours::SelectionBlue},
        };
        for (const auto& [bank, row, fill] : rows) {
            VF1BankListBox* list = L(bank);
            list->scrollToItem(list->item(row));
            const QRect rect = list->visualItemRect(list->item(row));
            QCOMPARE(rect.height(), VF1BankListBox::kRowHeight);
            const QImage picture = list->viewport()->grab().toImage();
            QCOMPARE(picture.pixelColor(rect.left() + 1, rect.top() + 1), fill);
        }
        QCOMPARE(D().HolderList()->visualItemRect(D().HolderList()->item(0)).height(),
                 VF1BankListBox::kHolderRowHeight);
    }

    // What a drag held over a row offers with each key, and what its drop does.
    void dragOverAndDropThroughTheLists() {
        LoadBoth();
        // Alt or Shift onto an empty slot offers nothing.
        SelectRow(L(2), 6);
        QTest::keyClick(L(2), Qt::Key_Delete);
        QCOMPARE(DragOver(L(1), 1, L(2), kPatchCount - 1, Qt::AltModifier),
                 std::make_tuple(false, Qt::IgnoreAction));
        QCOMPARE(DragOver(L(1), 1, L(2), kPatchCount - 1, Qt::ShiftModifier),
                 std::make_tuple(false, Qt::IgnoreAction));
        // Ctrl fills it.
        L(2)->scrollToTop();
        QCOMPARE(DragOver(L(1), 1, L(2), 6, Qt::ControlModifier), std::make_tuple(true, Qt::MoveAction));
        QCOMPARE(Name(B(2), 6), std::string("One 1"));
        QCOMPARE(L(2)->SelectedIndex(), 6);
        // Alt swaps across banks and marks both.
        for (const int bank : {1, 2}) B(bank).ClearModified(), D().MarkSaved(L(bank));
        QCOMPARE(DragOver(L(1), 2, L(2), 9, Qt::AltModifier), std::make_tuple(true, Qt::LinkAction));
        QCOMPARE(Name(B(2), 9), std::string("One 2"));
        QCOMPARE(Name(B(1), 2), std::string("Two 10"));
        QVERIFY(B(1).IsModified() && B(2).IsModified());
        QCOMPARE(NameBoxColour(1), Colours::Red);
        QCOMPARE(NameBoxColour(2), Colours::Red);
        // A plain drop moves within a bank.
        QCOMPARE(DragOver(L(1), 5, L(1), 1, Qt::NoModifier), std::make_tuple(true, Qt::CopyAction));
        QCOMPARE(Name(B(1), 1), std::string("One 5"));
        QCOMPARE(L(1)->SelectedIndex(), 1);
    }

    // Near the top or bottom edge the list scrolls and offers no drop.
    void dragNearTheEdgesScrolls() {
        LoadBoth();
        VF1BankListBox* list = L(2);
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(50);
        BankDragRecord record(B(1).GetAt(0), L(1), 0);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        auto hover = [&](int y) {
            QDragEnterEvent enter(QPoint(40, y), offered, &record, Qt::LeftButton, {});
            QApplication::sendEvent(list->viewport(), &enter);
            QDragMoveEvent move(QPoint(40, y), offered, &record, Qt::LeftButton, {});
            QApplication::sendEvent(list->viewport(), &move);
            return move.isAccepted();
        };
        QVERIFY(!hover(5));
        QCOMPARE(bar->value(), 40);
        QVERIFY(!hover(15));
        QCOMPARE(bar->value(), 38);
        const int h = list->viewport()->height();
        QVERIFY(!hover(h - 5));
        QCOMPARE(bar->value(), 48);
        QVERIFY(!hover(h - 20));
        QCOMPARE(bar->value(), 50);
        QVERIFY(hover(h / 2));
        QCOMPARE(bar->value(), 50);
        // Resting in the zone keeps scrolling.
        QVERIFY(!hover(15));
        QTRY_VERIFY(bar->value() <= 30);
        QDragLeaveEvent leave;
        QApplication::sendEvent(list->viewport(), &leave);
        const int stopped = bar->value();
        QTest::qWait(150);
        QCOMPARE(bar->value(), stopped);
    }

    void autoScrollRule_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("nearest");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected"); // -1: no scroll
        QTest::newRow("top edge, fast") << 9 << 30 << 30 << 202 << 20;
        QTest::newRow("top zone, slow") << 10 << 30 << 31 << 202 << 28;
        QTest::newRow("top zone, near the start") << 3 << 4 << 4 << 202 << 0;
        QTest::newRow("top zone at the start") << 3 << 0 << 0 << 202 << -1;
        QTest::newRow("below the top zone") << 25 << 30 << 32 << 202 << -1;
        QTest::newRow("bottom zone, slow") << 471 << 30 << 72 << 202 << 32;
        QTest::newRow("bottom edge, fast") << 491 << 30 << 74 << 202 << 40;
        QTest::newRow("bottom zone over the last two") << 491 << 157 << 200 << 202 << -1;
        QTest::newRow("above the bottom zone") << 470 << 30 << 72 << 202 << -1;
        QTest::newRow("a one-row list") << 3 << 0 << 0 << 1 << -1;
    }

    void autoScrollRule() {
        QFETCH(int, y);
        QFETCH(int, top);
        QFETCH(int, nearest);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(VF1BankListBox::AutoScrollTop(y, 500, top, nearest, count).value_or(-1), expected);
    }

    // Ctrl+C, Ctrl+V and Ctrl+Shift+V do what the drags do; Delete empties a slot.
    void keysRearrangeBanks() {
        LoadBoth();
        // Copied in bank 1, pasted before A3 of bank 2: inserted, bank 2's B101 lost.
        SelectRow(L(1), 10);
        QTest::keyClick(L(1), Qt::Key_C, Qt::ControlModifier);
        SelectRow(L(2), 2);
        QTest::keyClick(L(2), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Name(B(2), 2), std::string("One 10"));
        QCOMPARE(Name(B(2), 3), std::string("Two 2"));
        QCOMPARE(Name(B(2), kPatchCount - 1), std::string("Two 200"));
        QCOMPARE(NameBoxColour(2), Colours::Red);
        QCOMPARE(NameBoxColour(1), Colours::Lime);
        // Within the bank it was copied from, a paste moves it as a plain drag does.
        SelectRow(L(1), 3);
        QTest::keyClick(L(1), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Name(B(1), 3), std::string("One 10"));
        QCOMPARE(Name(B(1), 11), std::string("One 11"));
        QCOMPARE(Name(B(1), 10), std::string("One 9"));
        QCOMPARE(L(1)->SelectedIndex(), 3);
        // Ctrl+Shift+V copies over the selected row.
        SelectRow(L(2), 50);
        QTest::keyClick(L(2), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Name(B(2), 50), std::string("One 10"));
        QCOMPARE(Name(B(2), 51), std::string("Two 50"));
        // The copy keeps what it held when the slot it came from has changed since.
        SelectRow(L(1), 3);
        QTest::keyClick(L(1), Qt::Key_Delete);
        SelectRow(L(2), 60);
        QTest::keyClick(L(2), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Name(B(2), 60), std::string("One 10"));
        // Delete on A1 moves the emptied slot to B101; the selection stays.
        SelectRow(L(2), 0);
        QTest::keyClick(L(2), Qt::Key_Delete);
        QCOMPARE(Name(B(2), 0), std::string("Two 1"));
        QCOMPARE(Name(B(2), kPatchCount - 1), std::string("empty"));
        QCOMPARE(L(2)->SelectedIndex(), 0);
        // Delete on an empty slot does nothing.
        B(2).ClearModified();
        SelectRow(L(2), kPatchCount - 1);
        QTest::keyClick(L(2), Qt::Key_Delete);
        QVERIFY(!B(2).IsModified());
        QCOMPARE(L(2)->SelectedIndex(), kPatchCount - 1);
        // The holder takes no paste.
        L(1)->SelectIndex(0);
        QTest::keyClick(L(1), Qt::Key_C, Qt::ControlModifier);
        D().HolderList()->SelectIndex(0);
        QTest::keyClick(D().HolderList(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!D().Holder().GetAt(0)->IsValid());
    }

    void contextMenuSwapsWithTheOtherBanksSelection() {
        LoadBoth();
        SelectRow(L(2), 20);
        SelectRow(L(1), 30);
        QStringList entries;
        WhenMenu([&entries](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) entries << action->text();
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Swap with the other bank's selection"))
                    action->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, RowCentre(L(1), 30),
                                L(1)->mapToGlobal(RowCentre(L(1), 30)));
        QApplication::sendEvent(L(1), &event);
        QCOMPARE(entries, (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste (insert)"),
                                       QStringLiteral("Paste (replace)"),
                                       QStringLiteral("Swap with the other bank's selection"),
                                       QStringLiteral("Delete"), QStringLiteral("Archive...")}));
        QCOMPARE(Name(B(1), 30), std::string("Two 20"));
        QCOMPARE(Name(B(2), 20), std::string("One 30"));
        QCOMPARE(NameBoxColour(1), Colours::Red);
        QCOMPARE(NameBoxColour(2), Colours::Red);
    }

    // A single-patch file from a file manager goes in before the row (Ctrl: over it); a file that
    // is no patch gets Load's message and changes nothing.
    void fileDropsGoInLikeAPatchFromAnotherBank() {
        LoadBoth();
        const PatchImage image = NamedImage("Dropped", 2);
        static constexpr std::array<uint8_t, kTerminatorSize> kClosing = {
            0xF0, 0x41, 0x00, 0x00, 0x23, 0x12, 0x60, 0x00, 0x00, 0x00, 0x00, 0x20, 0xF7};
        std::vector<uint8_t> file(kPatchFileSize);
        std::copy(image.begin(), image.end(), file.begin());
        std::copy(kClosing.begin(), kClosing.end(), file.begin() + kPatchImageSize);
        WriteFile(Path("dropped.syx"), file);
        WriteFile(Path("short.syx"), std::vector<uint8_t>(300, 0xF0));
        auto dropFile = [&](const QString& path, int row, Qt::KeyboardModifiers keys) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            const QPoint at = RowCentre(L(2), row);
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(L(2)->viewport(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(L(2)->viewport(), &move);
            // A file is always taken as a copy, never moved away from its folder.
            QCOMPARE(move.dropAction(), Qt::CopyAction);
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(L(2)->viewport(), &drop);
            QVERIFY(drop.isAccepted());
        };
        // The list reads the file once the drop has its answer.
        dropFile(Path("dropped.syx"), 4, Qt::NoModifier);
        QTRY_COMPARE(Name(B(2), 4), std::string("Dropped"));
        QCOMPARE(Name(B(2), 5), std::string("Two 4"));
        QCOMPARE(NameBoxColour(2), Colours::Red);
        dropFile(Path("dropped.syx"), 9, Qt::ControlModifier);
        QTRY_COMPARE(Name(B(2), 9), std::string("Dropped"));
        QCOMPARE(Name(B(2), 10), std::string("Two 9"));
        QVERIFY(QFile::exists(Path("dropped.syx")));
        QVERIFY(messages.empty());

        dropFile(Path("short.syx"), 12, Qt::NoModifier);
        QTRY_COMPARE(messages.size(), size_t(1));
        QCOMPARE(messages, std::vector<std::string>{
                               "Incorrect SysEx file size.  A single patch file will be 598 bytes."});
        QCOMPARE(Name(B(2), 12), std::string("Two 11"));
    }
};

QTEST_MAIN(BankListsTest)
#include "BankLists_test.moc"
