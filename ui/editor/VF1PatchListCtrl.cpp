/*
 * A three-column, flat list of patches with single-row selection, painted by its own drawRow. Rows
 * are lime with a text colour per column; the selected row is blue with white or silver text. Rows
 * are addressed by index, and the setters and Text do nothing for a row that does not exist.
 * Selection changes become rowSelected(row), clicks on empty space become emptyClicked, and left
 * double-clicks on a row become rowDoubleClicked. The view's current index is the focus state that
 * picks white over silver. It is cleared on focus loss, except for popups, and when its row is
 * deleted.
 */
#include "ui/editor/VF1PatchListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "ui/widgets/Colours.h"

namespace {

// A column's header title and its width in pixels.
struct ColumnSpec {
    const char* title;
    int width;
};
// Together 210 pixels wide, the width drawRow paints each row across.
constexpr ColumnSpec kColumns[] = {
    {"Algorithm", 70},
    {"Name", 100},
    {"From", 40},
};

// Texts of a row that is not selected, by column.
const std::array<QColor, 3> kColumnColours = {Colours::AlgorithmBlue, Colours::Black, Colours::NameRed};

} // namespace

VF1PatchListCtrl::VF1PatchListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    QStringList titles;
    for (const ColumnSpec& column : kColumns) titles << QString::fromLatin1(column.title);
    setHeaderLabels(titles);
    // The count of three matches kColumns and the colour table.
    for (int c = 0; c < 3; ++c) setColumnWidth(c, kColumns[c].width);
    headerItem()->setTextAlignment(kAlgorithmColumn, Qt::AlignLeft | Qt::AlignVCenter);
    // With sections fixed in place, visual order equals column order, which drawRow relies on when
    // it steps x from column 0 to 2. With no stretch, the From column keeps its 40 pixels.
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // The header keeps the desktop's own colours, also beside its last column.
    QPalette desktop = QApplication::palette(header());
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::WindowText, QPalette::ButtonText})
        desktop.setColor(role, desktop.color(role)); // set, so the list's lime is not inherited
    header()->setPalette(desktop);
    setSortingEnabled(false);

    // A flat list: no root decoration or indentation, and rows cannot expand.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Colours::Lime);
    colours.setColor(QPalette::Text, Colours::DarkGreen);
    setPalette(colours);

    // With whole-row selection each selected row brings one index per column; keeping only column
    // 0 emits rowSelected once per row.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0) emit rowSelected(index.row());
            });
}

void VF1PatchListCtrl::InsertRow(int row, const QString& algorithm, const QString& name,
                                 const QString& from) {
    auto* item = new QTreeWidgetItem({algorithm, name, from});
    insertTopLevelItem(row, item);
}

// A row that does not exist is ignored.
void VF1PatchListCtrl::DeleteRow(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return;
    // Without a current row on it, the view selects no other row for the one it loses.
    if (currentIndex().row() == row)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    if (SelectedRow() == row) selectionModel()->clearSelection();
    // The item is detached from the list and then freed.
    delete takeTopLevelItem(row);
}

void VF1PatchListCtrl::SetText(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

void VF1PatchListCtrl::SetToolTip(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setToolTip(column, text);
}

QString VF1PatchListCtrl::Text(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

// Single selection leaves at most one row, or -1 when nothing is selected.
int VF1PatchListCtrl::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// With focus the row also becomes current and paints white text; without, it is only selected and
// paints silver unless it was already current. A row that does not exist is ignored.
void VF1PatchListCtrl::SelectRow(int row, bool focus) {
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) return;
    const auto command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    if (focus) selectionModel()->setCurrentIndex(index, command);
    else selectionModel()->select(index, command);
}

bool VF1PatchListCtrl::HasFocusState(int row) const {
    return currentIndex().isValid() && currentIndex().row() == row;
}

// Example: row 2 selected and current gives SelectionBlue with white in all three columns;
// selected but not current gives silver; any other row gives lime with blue, black and red by
// column.
VF1PatchListCtrl::RowLook VF1PatchListCtrl::Look(int row) const {
    if (row == SelectedRow()) {
        const QColor text = HasFocusState(row) ? Colours::White : Colours::Silver;
        return {Colours::SelectionBlue, {text, text, text}};
    }
    return {Colours::Lime, kColumnColours};
}

void VF1PatchListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int row = index.row();
    const RowLook look = Look(row);
    // The row spans its columns, as wide as they are together.
    const int left = header()->sectionViewportPosition(kAlgorithmColumn);
    const int right = header()->sectionViewportPosition(kFromColumn) + columnWidth(kFromColumn);
    const QRect rowRect(left, option.rect.top(), right - left, option.rect.height());
    painter->save();
    painter->fillRect(rowRect, look.fill);
    // A row index with no item gets the fill only.
    if (topLevelItem(row) != nullptr) {
        painter->setFont(font());
        // Texts start 2 pixels in and each cell is 2 pixels narrower than its column: at left 0
        // the cells start at 2, 72 and 172 with widths 68, 98 and 38.
        int x = left + 2;
        for (int column = 0; column < 3; ++column) {
            // Each text stays inside its own column.
            const QRect cell(x, rowRect.top(), columnWidth(column) - 2, rowRect.height());
            painter->setPen(look.text[static_cast<size_t>(column)]);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text(row, column));
            x += columnWidth(column);
        }
    }
    painter->restore();
}

void VF1PatchListCtrl::mousePressEvent(QMouseEvent* event) {
    // A press below the last row is not passed on, so the selection stays as it is.
    if (!indexAt(event->position().toPoint()).isValid()) {
        emit emptyClicked();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void VF1PatchListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        emit emptyClicked();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
    // Emitted after the view has handled the click, and only for the left button.
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked(index.row());
}

// Losing focus clears only the current index and keeps the selection, so the selected row turns
// from white to silver text.
void VF1PatchListCtrl::focusOutEvent(QFocusEvent* event) {
    // A menu opening over the list leaves its rows as they are.
    if (event->reason() != Qt::PopupFocusReason) {
        const int selected = SelectedRow();
        if (selected >= 0 && HasFocusState(selected))
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QTreeWidget::focusOutEvent(event);
}

// Accepting the event keeps it from reaching the parent window's menu.
void VF1PatchListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click in the list only selects; the window's menu belongs to its background.
    event->accept();
}
