/*
 * Sets up the archive's results table for very many rows and turns its keys, right clicks and
 * drags into signals and drag data for the window that owns it. The constructor fixes how rows
 * look and are selected. keyPressEvent maps bare keys to request signals, and contextMenuEvent
 * adjusts the selection before asking for the menu. startDrag builds its payload through the
 * callback given to SetDragImages.
 */
#include "ui/archive/ArchiveView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

#include "ui/librarian/DragCursors.h"
#include "ui/widgets/Palettes.h"
#include "ui/widgets/PatchDrag.h"
#include "ui/widgets/PixelArt.h"

ArchiveView::ArchiveView(QWidget* parent) : QTableView(parent) {
    // Whole rows, several at a time, with no editing in place: the table is for picking patches
    // only.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setDragEnabled(true);
    // Rows can be dragged out, but nothing can be dropped on the table.
    setDragDropMode(QAbstractItemView::DragOnly);
    // 100,000 rows: every row the same height, no row headers to measure.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(true);
    ApplyLcdColours(this);
    setAccessibleName(QStringLiteral("Patches"));
}

std::vector<int> ArchiveView::SelectedRows() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) return rows;
    // selectedRows lists rows whose every column is selected, in selection order; sorting puts
    // them in the order the table shows.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ArchiveView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked so keypad Enter counts as a bare key, the same as Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Only bare keys are taken. With any modifier, and for every other key such as the arrows, the
    // table's own handling runs.
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit openRequested();
            return;
        case Qt::Key_Space:
            emit auditionRequested();
            return;
        case Qt::Key_F:
            emit favouriteRequested();
            return;
        case Qt::Key_T:
            emit tagRequested();
            return;
        case Qt::Key_H:
            emit hideRequested();
            return;
        case Qt::Key_S:
            emit similarRequested();
            return;
        case Qt::Key_Delete:
            emit removeRequested();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void ArchiveView::contextMenuEvent(QContextMenuEvent* event) {
    // A right click on a row outside the selection selects that row first.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex under = indexAt(event->pos());
        // A keyboard-opened menu keeps the selection as it is. A click on empty space selects
        // nothing, but the menu is still requested.
        if (under.isValid() && !selectionModel()->isRowSelected(under.row(), {}))
            selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    }
    emit menuRequested(event->globalPos());
}

void ArchiveView::startDrag(Qt::DropActions) {
    // With no callback set, or with no images, no drag starts.
    if (!dragImages) return;
    std::vector<PatchImage> images = dragImages();
    if (images.empty()) return;
    RegisterDragCursors();
    auto* drag = new QDrag(this);
    drag->setMimeData(new PatchDragData(std::move(images)));
    drag->setDragCursor(Picture(Pictures::InsertCursor), Qt::CopyAction);
    drag->setDragCursor(Picture(Pictures::ReplaceCursor), Qt::MoveAction);
    // Nothing leaves the archive, whatever the drop does.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // The drag object is deleted once the event loop returns, after exec has finished.
    drag->deleteLater();
}
