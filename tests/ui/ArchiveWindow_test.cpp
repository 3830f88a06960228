// The archive window as the application opens it over the main window and the bank manager: the
// search narrows as the user types, the filters narrow further, a patch opens in the editor, an
// audition reaches the unit and Escape sends the editor's patch back, favourites, tags and notes
// stay in the archive, a row dropped onto a bank slot goes in and the bank's undo takes it out,
// three rows exported make a bank with them in A1..A3, and a removal comes back with an undo.

#include <QAccessible>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ArchiveLink.h"
#include "app/VF1App.h"
#include "archive/Archive.h"
#include "midi/PatchFile.h"
#include "model/FileIO.h"
#include "library/VF1Bank.h"
#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/VirtualUnitRig.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchivePreview.h"
#include "ui/archive/ArchiveView.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/BankHistory.h"
#include "ui/librarian/VF1BankDlg.h"
#include "ui/librarian/VF1BankListBox.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/PatchDrag.h"

namespace {

using Id = ArchiveWindow::ControlId;

// One patch to plant in the archive: its name, the row passed to AlgorithmAtRow, and its category
// number.
struct Seed {
    const char* name;
    int algorithmRow;
    int category;
};

// What the archive holds before each test.
constexpr Seed kSeeds[] = {
    {"Lead Scream", 0, 1}, {"Lead Soft", 0, 2}, {"Clean Verb", 3, 0},
    {"Big Hall", 3, 5},    {"Leash", 7, 1},     {"Pad Chorus", 7, 4},
};

// Builds a patch from the algorithm at that row, names it and sets its category, then serializes
// it. The data array is zero-initialised before WritePatchData fills it.
PatchData Made(int algorithmRow, const std::string& name, int category) {
    VF1Algorithm patch(AlgorithmAtRow(algorithmRow));
    patch.SetName(name);
    patch.SetCategory(category);
    PatchData data{};
    patch.WritePatchData(data.data());
    return data;
}

// The name a screen reader reads for the widget. It assumes the widget has an accessible
// interface.
QString AccessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Strips trailing spaces only: "Big Hall   " becomes "Big Hall". For a name of nothing but spaces,
// find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is erased.
std::string Trimmed(std::string name) {
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// Calls back each time the object it watches is shown.
class ShowWatch : public QObject {
  public:
    explicit ShowWatch(std::function<void()> shown_) : shown(std::move(shown_)) {}
    // Returning false lets the Show event go on to the watched object; the callback only observes
    // it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) shown();
        return false;
    }

  private:
    std::function<void()> shown;
};

} // namespace

// dir, Unit(), messages and answer, and the start and stop of the unit, come from VirtualUnitRig.
class ArchiveWindowTest : public QObject, VirtualUnitRig {
    Q_OBJECT

  private:
    // The file that the seeding in init, the link and Reopened all open, so each of them sees the
    // others' writes.
    std::string ArchivePath() { return dir->filePath(QStringLiteral("archive.db")).toStdString(); }
    QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    // Valid only between init and cleanup, while archiveWindow is set.
    ArchiveWindow& W() { return *archiveWindow; }
    ArchiveModel& M() { return W().Model(); }
    // qobject_cast yields null if the control is not a line edit.
    QLineEdit* SearchBox() { return qobject_cast<QLineEdit*>(W().ControlById(Id::kSearchBox)); }
    // The names shown, in order.
    QStringList Shown() {
        QStringList names;
        // Reads the model's rows in their display order, so sorting and filtering show up directly
        // in the list.
        for (int row = 0; row < M().Count(); ++row) names << QString::fromStdString(M().RowAt(row)->name);
        return names;
    }
    void Type(const QString& text) {
        // Clears the box first, so each call replaces the search instead of appending to it. The
        // processEvents below lets the search triggered by the keys run.
        SearchBox()->clear();
        QTest::keyClicks(SearchBox(), text);
        QCoreApplication::processEvents();
    }
    // Selects the row shown under name, as a click would.
    void Select(const QString& name) {
        // The row depends on the current filter and sort. A failed QVERIFY2 here returns from this
        // helper only, and the failure is still recorded.
        const int row = static_cast<int>(Shown().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        W().Results()->setFocus();
        // ClearAndSelect with Rows replaces the selection with the whole row and moves the current
        // index, as a plain click does.
        W().Results()->selectionModel()->setCurrentIndex(
            M().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void SelectAlso(const QString& name) {
        const int row = static_cast<int>(Shown().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        // Select without Clear adds the row to the selection and leaves the current index where it
        // is, as a Ctrl+click does.
        W().Results()->selectionModel()->select(M().index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The id of the row shown under that name now, so it depends on the current filter.
    int64_t IdOf(const QString& name) { return M().IdAt(static_cast<int>(Shown().indexOf(name))); }
    // A connection of the test's own, to see what the window wrote.
    std::unique_ptr<Archive> Reopened() {
        // A separate connection, so it sees only what the window has written to the file.
        Archive::Opened opened = Archive::Open(ArchivePath());
        return std::move(opened.archive);
    }

    std::unique_ptr<VF1BankDlg> manager;
    std::unique_ptr<VF1main> window;
    std::unique_ptr<ArchiveLink> link;
    // Set from the link's OpenWindow, and cleared in cleanup right after the link is reset.
    ArchiveWindow* archiveWindow = nullptr;
    // Parallel to kSeeds: seeds[0] Lead Scream, [2] Clean Verb, [3] Big Hall, [4] Leash.
    std::vector<PatchData> seeds;

  private slots:
    void initTestCase() { RecordMessages(); }
    void cleanupTestCase() { StopRecording(); }

    void init() {
        StartUnit();
        {
            // The block closes the seeding connection before the link opens the same file.
            Archive::Opened opened = Archive::Open(ArchivePath());
            QVERIFY(opened.archive);
            std::vector<Sighted> sightings;
            seeds.clear();
            for (const Seed& seed : kSeeds) {
                seeds.push_back(Made(seed.algorithmRow, seed.name, seed.category));
                Sighted s;
                s.data = seeds.back();
                s.kind = SightingKind::Opened;
                // Each seed is recorded as opened from a file named after it, with no slot.
                s.place = {Place::Type::File, "/banks/" + std::string(seed.name) + ".syx", std::nullopt};
                sightings.push_back(s);
            }
            // All six sightings go in with one Record call.
            opened.archive->Record(sightings);
        }
        manager = std::make_unique<VF1BankDlg>(VF1MIDI::Instance());
        window = std::make_unique<VF1main>(VF1MIDI::Instance());
        // Wires the editor and the bank manager together as the application does.
        VF1App::ConnectBankManager(*window, *manager);
        link = std::make_unique<ArchiveLink>(ArchivePath());
        link->Watch(*window, *manager, VF1MIDI::Instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The archive window is opened over the exposed main window; init fails if none is
        // returned.
        archiveWindow = link->OpenWindow(window.get());
        QVERIFY(archiveWindow);
        QVERIFY(QTest::qWaitForWindowExposed(archiveWindow));
    }

    void cleanup() {
        // The link goes first, before the window and the bank manager it watches.
        link.reset();
        archiveWindow = nullptr;
        window.reset();
        manager.reset();
        StopUnit();
    }

    void opensFocusedOnTheSearchAndNarrowsAsTheUserTypes() {
        // QTRY, because the focus reaches the search box through events after the window shows.
        QTRY_COMPARE(QApplication::focusWidget(), SearchBox());
        QCOMPARE(M().Count(), 6);
        // With no search, all six seeds are shown by name in alphabetical order.
        QCOMPARE(Shown(), QStringList({"Big Hall", "Clean Verb", "Lead Scream", "Lead Soft", "Leash", "Pad Chorus"}));
        // Each key narrows the rows; a word matches as a prefix.
        QTest::keyClick(SearchBox(), Qt::Key_L);
        QCoreApplication::processEvents();
        // "l" must begin a word: Lead Scream, Lead Soft and Leash match, while Clean Verb, whose
        // "l" is inside a word, does not.
        QCOMPARE(Shown(), QStringList({"Lead Scream", "Lead Soft", "Leash"}));
        QTest::keyClicks(SearchBox(), QStringLiteral("ead"));
        QCoreApplication::processEvents();
        // "lead" no longer matches Leash.
        QCOMPARE(Shown(), QStringList({"Lead Scream", "Lead Soft"}));
        Select(QStringLiteral("Lead Scream"));
        // The preview follows the selected row.
        QCOMPARE(W().Preview().Shown(), IdOf(QStringLiteral("Lead Scream")));
        QTest::keyClicks(SearchBox(), QStringLiteral(" so"));
        QCoreApplication::processEvents();
        // In "lead so" each word must begin some word of the name: "so" matches Soft but not
        // Scream.
        QCOMPARE(Shown(), QStringList({"Lead Soft"}));
        // The patch previewed is no longer found: the preview empties.
        QVERIFY(!W().Preview().Shown());
        // The status counts the rows left, in the singular for one.
        QVERIFY(W().StatusText().startsWith(QStringLiteral("1 patch")));
        // Enter goes to the results, the first row selected; a row reads as a screen reader has it.
        QTest::keyClick(SearchBox(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), W().Results());
        QCOMPARE(W().SelectedIds().size(), size_t{1});
        // The row summary is the name, the algorithm's name and the category's name joined by ",
        // "; category 2 is the one Lead Soft was seeded with.
        QCOMPARE(M().RowText(0), QStringLiteral("Lead Soft, %1, %2")
                                     .arg(QString::fromStdString(M().RowAt(0)->algorithmName),
                                          QString::fromLatin1(CategoryName(2))));
        // Read cell after cell, as a screen reader reads a row, the summary comes once and the
        // other cells add only what it does not say.
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(W().Results())->tableInterface();
        QStringList cells;
        // Blank cells are skipped, as a screen reader skips them.
        for (int column = 0; column < ArchiveModel::kColumns; ++column)
            if (const QString text = table->cellAt(0, column)->text(QAccessible::Name).trimmed(); !text.isEmpty())
                cells << text;
        // The first non-blank cell is the row summary.
        QCOMPARE(cells.first(), M().RowText(0));
        // Each part of the summary appears exactly once across all cells joined together, so no
        // other cell repeats the summary.
        for (const QString& said : {QStringLiteral("Lead Soft"), QString::fromStdString(M().RowAt(0)->algorithmName),
                                    QString::fromLatin1(CategoryName(2))})
            QCOMPARE(cells.join(QLatin1Char('|')).count(said), 1);
        // So does Down.
        SearchBox()->setFocus();
        // From the search box, Down also moves to the results with one row selected.
        QTest::keyClick(SearchBox(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), W().Results());
        QCOMPARE(W().SelectedIds().size(), size_t{1});
    }

    // The count is a notification (the line is shown anew, which a screen reader announces) once
    // the results have settled: once after a word typed quickly, not at each key.
    void theCountIsSpokenOnceTheResultsSettle() {
        QWidget* status = W().ControlById(Id::kStatus);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(status);
        // The Notification role is what makes a screen reader announce the line when it is shown.
        QCOMPARE(face->role(), QAccessible::Notification);
        // Lets any announcement from the opening settle before the watch starts.
        QTest::qWait(1000);
        QStringList announced;
        ShowWatch watch([&] { announced << face->text(QAccessible::Name); });
        status->installEventFilter(&watch);
        Type(QStringLiteral("lea"));
        QTest::qWait(200);
        // 200 ms after quick typing, nothing has been announced yet: the count waits for the
        // typing to stop.
        QVERIFY(announced.isEmpty());
        // "lea" leaves Lead Scream, Lead Soft and Leash: three patches.
        QTRY_COMPARE(announced, QStringList{QStringLiteral("3 patches")});
        QTest::qWait(1000);
        // A further second brings no second announcement for the same search.
        QCOMPARE(announced.size(), 1);
        QVERIFY(status->isVisible());
    }

    void filtersNarrowTheResults() {
        auto* algorithm = qobject_cast<QComboBox*>(W().ControlById(Id::kAlgorithmFilter));
        auto* category = qobject_cast<QComboBox*>(W().ControlById(Id::kCategoryFilter));
        // Index 0 is no filter (the test sets it back to 0 to clear it), so algorithm row 3 sits
        // at index 4; Big Hall and Clean Verb are the row-3 seeds.
        algorithm->setCurrentIndex(3 + 1);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), QStringList({"Big Hall", "Clean Verb"}));
        // Category 5, at index 6, narrows to Big Hall alone.
        category->setCurrentIndex(5 + 1);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), QStringList({"Big Hall"}));
        algorithm->setCurrentIndex(0);
        // Category 1 with no algorithm filter: Lead Scream and Leash.
        category->setCurrentIndex(1 + 1);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), QStringList({"Lead Scream", "Leash"}));
        category->setCurrentIndex(0);
        QCoreApplication::processEvents();

        // Favourites only, and hidden patches only with "Hidden and damaged".
        Select(QStringLiteral("Leash"));
        // F marks the selected row a favourite; H below hides Pad Chorus.
        QTest::keyClick(W().Results(), Qt::Key_F);
        Select(QStringLiteral("Pad Chorus"));
        QTest::keyClick(W().Results(), Qt::Key_H);
        // Hidden rows drop out of the default results: 6 - 1 = 5.
        QCOMPARE(Shown().size(), 5);
        QVERIFY(!Shown().contains(QStringLiteral("Pad Chorus")));
        auto* favourites = qobject_cast<MokCheckBox*>(W().ControlById(Id::kFavouritesOnly));
        auto* hidden = qobject_cast<MokCheckBox*>(W().ControlById(Id::kHiddenToo));
        QTest::mouseClick(favourites, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), QStringList({"Leash"}));
        // A second click clears favourites-only; checking "Hidden and damaged" brings Pad Chorus
        // back, making six.
        QTest::mouseClick(favourites, Qt::LeftButton);
        QTest::mouseClick(hidden, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(Shown().size(), 6);

        // A tag given shows up among the tag filter's choices and narrows by it.
        Select(QStringLiteral("Clean Verb"));
        QVERIFY(W().SetTags({QStringLiteral("ambient")}));
        auto* tags = qobject_cast<QComboBox*>(W().ControlById(Id::kTagFilter));
        // Index 0 is no filter, so the only tag sits at index 1.
        QCOMPARE(tags->findText(QStringLiteral("ambient")), 1);
        tags->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), QStringList({"Clean Verb"}));
        // Ctrl+F from a drop-down list (which would take the key for its search by typing) goes
        // back to the search box.
        tags->setFocus();
        QTest::keyClick(tags, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), SearchBox());
        // Ctrl+F moves the focus without changing the tag filter's choice.
        QCOMPARE(tags->currentIndex(), 1);
    }

    void sortsByAColumnAndBySimilarity() {
        W().Results()->sortByColumn(ArchiveModel::kName, Qt::DescendingOrder);
        // Descending by name puts Pad Chorus first.
        QCOMPARE(Shown().first(), QStringLiteral("Pad Chorus"));
        W().Results()->sortByColumn(ArchiveModel::kAlgorithm, Qt::AscendingOrder);
        // Sorting through the view's header reaches the model's sort.
        QCOMPARE(M().Sort(), ArchiveSort::Algorithm);
        // Similar: the patches of its algorithm, itself first.
        Select(QStringLiteral("Lead Soft"));
        // S shows the patches of the selected one's algorithm, itself first: Lead Soft, then Lead
        // Scream; Leash has another algorithm.
        QTest::keyClick(W().Results(), Qt::Key_S);
        QCOMPARE(Shown(), QStringList({"Lead Soft", "Lead Scream"}));
        QVERIFY(M().SimilarTo());
    }

    void opensInTheEditorAsLoadDoes() {
        const int before = window->Patches().GetCount();
        Select(QStringLiteral("Big Hall"));
        QTest::keyClick(W().Results(), Qt::Key_Return);
        // Enter adds a new entry to the editor's list.
        QCOMPARE(window->Patches().GetCount(), before + 1);
        QCOMPARE(window->Patches().GetCurrent()->GetPatchData(), seeds[3]);
        QTreeWidgetItem* row = window->PatchListView()->topLevelItem(window->Patches().GetCurrentIndex());
        QVERIFY(row);
        // The editor's "from" column names the archive as the source.
        QCOMPARE(row->text(VF1PatchListCtrl::kFromColumn), QStringLiteral("archive"));
        QCOMPARE(row->text(VF1PatchListCtrl::kNameColumn).trimmed(), QStringLiteral("Big Hall"));
    }

    void auditionReachesTheUnitAndEscapeSendsTheEditorsPatchBack() {
        // The editor's patch is taken before any audition, as what Escape must restore.
        const PatchData editors = window->Patches().GetCurrent()->GetPatchData();
        Select(QStringLiteral("Leash"));
        // Space auditions the row. QTRY waits for its bytes to reach the virtual unit.
        QTest::keyClick(W().Results(), Qt::Key_Space);
        QTRY_COMPARE(Unit().Patch(-1), seeds[4]);
        // A second audition: Escape still goes back to what the editor had before the first.
        Select(QStringLiteral("Clean Verb"));
        QTest::keyClick(W().Results(), Qt::Key_Space);
        QTRY_COMPARE(Unit().Patch(-1), seeds[2]);
        // Auditions reach only the unit; the editor's own patch stays as it was.
        QCOMPARE(window->Patches().GetCurrent()->GetPatchData(), editors);
        QTest::keyClick(W().Results(), Qt::Key_Escape);
        // Escape sends the patch from before the first audition, not the first audition's patch.
        QTRY_COMPARE(Unit().Patch(-1), editors);
        QVERIFY(!W().IsAuditioning());
        // The first Escape only ends the audition; the window stays open.
        QVERIFY(W().isVisible());
        // With no audition running, Escape closes the window.
        QTest::keyClick(W().Results(), Qt::Key_Escape);
        QVERIFY(!W().isVisible());
    }

    void favouritesTagsAndNotesStayInTheArchive() {
        Select(QStringLiteral("Lead Scream"));
        QTest::keyClick(W().Results(), Qt::Key_F);
        const int row = static_cast<int>(Shown().indexOf(QStringLiteral("Lead Scream")));
        // The favourite column reads "favourite" to a screen reader.
        QCOMPARE(M().data(M().index(row, ArchiveModel::kFavourite), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("favourite"));
        // With both rows selected, SetTags applies to each of them.
        SelectAlso(QStringLiteral("Lead Soft"));
        QVERIFY(W().SetTags({QStringLiteral("lead"), QStringLiteral("loud")}));
        // One tag off both, the other kept.
        QVERIFY(W().SetTags({QStringLiteral("lead")}));
        Select(QStringLiteral("Lead Scream"));
        auto* note = qobject_cast<QPlainTextEdit*>(W().ControlById(Id::kNote));
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("for the solo"));
        // The test expects the note to be in the archive by the time the focus leaves it.
        W().Results()->setFocus();

        // A fresh connection, so the checks below read what was stored, not the model's copy.
        const std::unique_ptr<Archive> archive = Reopened();
        QVERIFY(archive);
        const auto scream = archive->Find(IdOf(QStringLiteral("Lead Scream")));
        const auto soft = archive->Find(IdOf(QStringLiteral("Lead Soft")));
        QVERIFY(scream && soft);
        QVERIFY(scream->row.favourite);
        // Only Lead Scream was selected when F was pressed.
        QVERIFY(!soft->row.favourite);
        QCOMPARE(scream->row.tags, std::vector<std::string>{"lead"});
        QCOMPARE(soft->row.tags, std::vector<std::string>{"lead"});
        QCOMPARE(scream->note, std::string("for the solo"));
    }

    void aRowDroppedOnSlotB5GoesInAndTheBanksUndoTakesItOut() {
        manager->ShowManager();
        QVERIFY(QTest::qWaitForWindowExposed(manager.get()));
        VF1BankListBox* list = manager->List(2);
        const std::string wasAt5 = Trimmed(manager->Bank(2)->GetAt(4)->GetName());
        // Slot index 201 is the bank's last, in a bank of 202 slots.
        const std::string wasLast = Trimmed(manager->Bank(2)->GetAt(201)->GetName());
        Select(QStringLiteral("Big Hall"));
        // The dragged data is Big Hall's patch as an edit-buffer image.
        PatchDragData drag({EditBufferImage(seeds[3], 0)});
        // Scrolled into view so that the item's visual rectangle lies inside the viewport.
        list->scrollToItem(list->item(4));
        const QPoint at = list->visualItemRect(list->item(4)).center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &drag, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, offered, &drag, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        QVERIFY(move.isAccepted());
        // Of copy and move, the slot list takes a copy.
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, offered, &drag, Qt::LeftButton, {});
        // Enter, move and drop are sent to the viewport in the order a real drag sends them.
        QApplication::sendEvent(list->viewport(), &drop);
        QCoreApplication::processEvents();
        QCOMPARE(Trimmed(manager->Bank(2)->GetAt(4)->GetName()), std::string("Big Hall"));
        // The patch goes in at index 4 (B5) and the old B5 moves to index 5.
        QCOMPARE(Trimmed(manager->Bank(2)->GetAt(5)->GetName()), wasAt5);
        manager->History().Undo(2);
        QCOMPARE(Trimmed(manager->Bank(2)->GetAt(4)->GetName()), wasAt5);
        // Undo restores slot 4 and also the last slot, whose name the insertion had changed.
        QCOMPARE(Trimmed(manager->Bank(2)->GetAt(201)->GetName()), wasLast);

        // Onto the main window's patch list: it opens.
        const int before = window->Patches().GetCount();
        QWidget* patchList = window->PatchListView()->viewport();
        const QPoint middle = patchList->rect().center();
        QDragEnterEvent enterList(middle, offered, &drag, Qt::LeftButton, {});
        QApplication::sendEvent(patchList, &enterList);
        QVERIFY(enterList.isAccepted());
        QDropEvent dropOnList(middle, offered, &drag, Qt::LeftButton, {});
        QApplication::sendEvent(patchList, &dropOnList);
        // QTRY, because opening the dropped patch may go through queued events.
        QTRY_COMPARE(window->Patches().GetCount(), before + 1);
        QCOMPARE(window->Patches().GetCurrent()->GetPatchData(), seeds[3]);
    }

    void threeRowsExportedMakeABankWithThemInA1ToA3() {
        W().Results()->sortByColumn(ArchiveModel::kName, Qt::AscendingOrder);
        Select(QStringLiteral("Clean Verb"));
        SelectAlso(QStringLiteral("Big Hall"));
        // Selected in the order Clean Verb, Big Hall, Pad Chorus.
        SelectAlso(QStringLiteral("Pad Chorus"));
        QVERIFY(W().ExportBankFile(Path("three.syx")));
        QVERIFY(manager->LoadBankFile(1, Path("three.syx")));
        // In the order shown.
        QCOMPARE(Trimmed(manager->Bank(1)->GetAt(0)->GetName()), std::string("Big Hall"));
        QCOMPARE(Trimmed(manager->Bank(1)->GetAt(1)->GetName()), std::string("Clean Verb"));
        QCOMPARE(Trimmed(manager->Bank(1)->GetAt(2)->GetName()), std::string("Pad Chorus"));
        const PatchRead read = PatchFromImage(manager->Bank(1)->GetAt(0)->Image());
        QVERIFY(read);
        // The exported bytes read back equal to the seed's.
        QCOMPARE(*read, seeds[3]);
    }

    void aRemovalAsksAndComesBackWithAnUndo() {
        Select(QStringLiteral("Leash"));
        answer = 2;
        QTest::keyClick(W().Results(), Qt::Key_Delete);
        // With answer set to 2 the removal does not happen and all six rows remain; with 1 below
        // it does.
        QCOMPARE(Shown().size(), 6);
        answer = 1;
        QTest::keyClick(W().Results(), Qt::Key_Delete);
        QVERIFY(!Shown().contains(QStringLiteral("Leash")));
        // The row is gone from the stored archive, not only from the view.
        QVERIFY(Reopened()->Search({}).size() == 5);
        QTest::keyClick(W().Results(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Shown().contains(QStringLiteral("Leash")));
        const std::unique_ptr<Archive> archive = Reopened();
        // Ctrl+Z brings the row back into the archive itself.
        QCOMPARE(archive->Search({}).size(), size_t{6});
    }

    void importsOnAThreadOfItsOwnAndCountsAtTheEnd() {
        // A bank of 202 new patches, a patch file already known, and a file that is none.
        const std::vector<uint8_t> bank = MakeBankFile([](int slot) {
            // Names "Imported 0".."Imported 201"; the algorithms cycle through every row.
            return FreshPatch{AlgorithmAtRow(slot % kAlgorithmCount), "Imported " + std::to_string(slot)};
        });
        QCOMPARE(WriteFileSafely(Path("bank.syx").toStdString(), bank), 0);
        // Lead Scream's patch, already in the archive, so it counts as known.
        const auto known = PatchFileMessages(seeds[0], 0);
        QCOMPARE(WriteFileSafely(Path("known.syx").toStdString(), std::vector<uint8_t>(known.begin(), known.end())), 0);
        // Five text bytes that are no patch file.
        const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
        QCOMPARE(WriteFileSafely(Path("notes.syx").toStdString(), text), 0);

        QSignalSpy finished(&W(), &ArchiveWindow::importFinished);
        QVERIFY(W().Import({Path("bank.syx"), Path("known.syx"), Path("notes.syx")}));
        // Import returns as soon as the work has started; the work goes on in the background.
        QVERIFY(W().IsImporting());
        // A second import waits for the first; the window is in use meanwhile.
        QVERIFY(!W().Import({Path("bank.syx")}));
        Type(QStringLiteral("lead"));
        QCOMPARE(Shown(), QStringList({"Lead Scream", "Lead Soft"}));
        // Up to twenty seconds for the import's end signal.
        QVERIFY(finished.wait(20000));
        QVERIFY(!W().IsImporting());
        // bank.syx and known.syx are read: 202 + 1 = 203 patches found, 202 new, 1 known;
        // notes.syx is the one skipped.
        QCOMPARE(W().StatusText(), QStringLiteral("Imported: 2 files read, 203 patches found, 202 new, 1 already known, "
                                                  "0 damaged, 1 skipped"));
        Type(QStringLiteral("imported"));
        // Only the 202 imported names match "imported".
        QCOMPARE(M().Count(), 202);
    }

    void previewsVersionsAndSightingsAndKeepsThePlace() {
        // A save of an edit of "Big Hall" as "Big Hall 2": the one made from the other.
        {
            const std::unique_ptr<Archive> archive = Reopened();
            Sighted saved;
            saved.data = Made(3, "Big Hall 2", 5);
            saved.kind = SightingKind::Saved;
            saved.place = {Place::Type::File, "/banks/hall2.syx", std::nullopt};
            saved.openedAs = seeds[3];
            // openedAs set to Big Hall's data records the save as made from Big Hall.
            archive->Record(std::span(&saved, 1));
        }
        // The row was written through another connection, so the search is run again to show it.
        W().Search();
        Select(QStringLiteral("Big Hall 2"));
        auto* history = qobject_cast<QListWidget*>(W().ControlById(Id::kHistory));
        // Two history lines: where it was made from, and its saved sighting.
        QCOMPARE(history->count(), 2);
        QCOMPARE(history->item(0)->text(), QStringLiteral("Made from: Big Hall"));
        QVERIFY(history->item(1)->text().endsWith(QStringLiteral("saved  hall2.syx")));
        // Enter on a version shows it.
        history->setCurrentRow(0);
        // Emitted as Enter on the row does.
        emit history->itemActivated(history->item(0));
        QCOMPARE(W().Preview().Shown(), IdOf(QStringLiteral("Big Hall")));
        // Big Hall's history now shows the link the other way round.
        QVERIFY(history->item(0)->text().startsWith(QStringLiteral("Made into: Big Hall 2")));

        // Moved and made larger, closed and made anew: where it was left.
        W().SetPlaceFile(Path("archive-window").toStdString());
        // Moved by (7, 5) and made 40 by 30 larger.
        const QRect place(W().geometry().topLeft() + QPoint(7, 5), W().size() + QSize(40, 30));
        W().setGeometry(place);
        W().hide();
        link.reset();
        link = std::make_unique<ArchiveLink>(ArchivePath());
        link->Watch(*window, *manager, VF1MIDI::Instance());
        // The place file is set before OpenWindow, so the new window opens where the old one was
        // left.
        link->SetPlaceFile(Path("archive-window").toStdString());
        archiveWindow = link->OpenWindow(window.get());
        QVERIFY(archiveWindow);
        QCOMPARE(W().geometry(), place);
    }

    void everyControlIsNamedAndReachedByTab() {
        QStringList reached;
        QWidget* start = QApplication::focusWidget();
        QVERIFY(start);
        QWidget* at = start;
        // At most 30 presses, so the test cannot loop for ever if Tab never returns to the start.
        for (int n = 0; n < 30; ++n) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at);
            // Every stop must have a name; the class name is printed on failure.
            QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), at->metaObject()->className());
            reached << face->text(QAccessible::Name);
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (at == start) break;
        }
        // Tab came back round to where it started.
        QCOMPARE(at, start);
        for (const char* name : {"Search", "Algorithm", "Category", "Block", "Tag", "Favourites only",
                                 "Hidden and damaged", "Patches", "Note"})
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
    }

    // The diagram's preview is named by the patch it shows.
    void theDiagramIsNamedByItsPatch() {
        QWidget* diagram = W().ControlById(Id::kDiagram);
        // With no patch shown, the name is plain.
        QCOMPARE(AccessibleName(diagram), QStringLiteral("Diagram"));
        Select(QStringLiteral("Big Hall"));
        // Once a patch is selected, its name is part of the diagram's name.
        QCOMPARE(AccessibleName(diagram), QStringLiteral("Diagram of Big Hall"));
    }
};

QTEST_MAIN(ArchiveWindowTest)
#include "ArchiveWindow_test.moc"
