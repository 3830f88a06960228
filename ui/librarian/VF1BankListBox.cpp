/*
 * Shows one bank's slots, or the holder's single patch, as a list whose rows a private delegate
 * draws, and turns the user's gestures into bank changes. Drags between lists, dropped patch
 * files, dragged archive patches, copy and paste through the shared clipboard record, delete and
 * swap with the partner list all end in DropPatch or DeletePatch on the bank. After each change
 * the list calls Sync to redraw its rows and emits changed(this), and the source list does the
 * same when its bank changed too. SetBank must come before Refill or Sync. During a drag,
 * dragMoveEvent picks the effect or scrolls the list, dropEvent applies the drop, and the scroll
 * timer keeps scrolling while the pointer rests in an edge zone.
 */
#include "ui/librarian/VF1BankListBox.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#include "library/VF1Bank.h"
#include "midi/PatchFile.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "ui/librarian/VF1BankDropSource.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/FileDrops.h"
#include "ui/widgets/PatchDrag.h"

namespace {

// A drag starts once the pointer leaves this far from where the button went down.
constexpr int kDragStartDistance = 5;
// While the pointer rests in a scroll zone the list keeps scrolling at this pace.
constexpr int kScrollIntervalMs = 50;

// Maps a drop effect to the Qt action that stands for it: Insert is Copy, Replace is Move and Swap
// is Link. The result is checked against a drag's possible actions and shown on its cursor; None
// gives IgnoreAction.
Qt::DropAction ActionOf(DropEffect effect) {
    switch (effect) {
    case DropEffect::Insert:
        return Qt::CopyAction;
    case DropEffect::Replace:
        return Qt::MoveAction;
    case DropEffect::Swap:
        return Qt::LinkAction;
    case DropEffect::None:
        break;
    }
    return Qt::IgnoreAction;
}

// The 585-byte image of a single-patch file, checked as the editor's Load checks it (with its
// messages).
bool ReadPatchFileImage(const QString& path, PatchImage& image) {
    const PatchResult<PatchFileBytes> file = ReadCheckedPatchFile(path.toStdString(), FileKinds::RegularOnly);
    // An unreadable file fails at once. A file with wrong checksums goes to TakeDamagedPatchFile,
    // and a false answer from it also fails. In both cases image is left untouched.
    if (!file || !TakeDamagedPatchFile(path.toStdString(), file.wrongChecksums)) return false;
    // Only the first kPatchImageSize bytes of the file become the image.
    std::copy(file->begin(), file->begin() + kPatchImageSize, image.begin());
    return true;
}

QString TrimmedName(const VF1Patch& patch) {
    std::string name = patch.GetName();
    // "PIANO   " keeps "PIANO". A name of only spaces gives npos, and npos + 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return QString::fromLatin1(name.c_str());
}

// The colours of one row.
struct RowLook {
    QColor fill, letter, number, name, algorithm;
};

// A selected row is blue, with white text when the list has focus and silver when it has not.
// Other rows get their colours from their place in the group, from whether the slot is valid, and
// from which group the row is in.
RowLook LookOf(int row, bool valid, bool selected, bool focused) {
    if (selected) {
        const QColor text = focused ? Colours::White : Colours::Silver;
        return {Colours::SelectionBlue, text, text, text, text};
    }
    // Rows come in tens: 1-10 light, 11-20 dark, and so on; the 101st row is dark.
    const int tens = (row % kGroupSize) / 10;
    // Within a group, positions 0-9 give tens 0 (light), 10-19 give 1 (dark) and 20-29 give 2
    // (light). Position 100 gives tens 10, which is even, so only the second test makes it dark.
    const bool dark = tens % 2 == 1 || tens == 10;
    RowLook look;
    look.fill = dark ? Colours::LimeShade : Colours::Lime;
    look.name = !valid ? Colours::EmptyRed : dark ? Colours::NameOnShade : Colours::NameRed;
    // Only the slot letter tells the two groups apart: rows from kGroupSize on get GroupBBlue,
    // while the number always stays SlotBlue.
    look.letter = row >= kGroupSize ? Colours::GroupBBlue : Colours::SlotBlue;
    look.number = Colours::SlotBlue;
    look.algorithm = Colours::AlgorithmBlue;
    return look;
}

// Draws every row itself, as the bank lists look.
class BankRowDelegate : public QStyledItemDelegate {
  public:
    explicit BankRowDelegate(VF1BankListBox* list) : QStyledItemDelegate(list), list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        // SetRow stores 1 or 0 in UserRole, so this reads whether the slot holds a valid patch.
        const bool valid = index.data(Qt::UserRole).toInt() != 0;
        const RowLook look =
            LookOf(row, valid, option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect rect = option.rect;
        painter->save();
        painter->fillRect(rect, look.fill);
        painter->setFont(list->font());
        auto draw = [&](int left, int top, const QColor& colour, const QString& part) {
            painter->setPen(colour);
            painter->drawText(QRect(left, top, rect.right() - left + 1, rect.bottom() - top + 1),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, part);
        };
        // Splits the display text back into the parts MakeLabel joined: the padded name comes
        // first and the algorithm follows kAlgorithmColumn.
        const QString name = text.left(kPatchNameLength);
        const QString algorithm = text.mid(VF1BankListBox::kAlgorithmColumn);
        // A holder row draws the name in black with the algorithm 10 pixels below it, which is why
        // holder rows are taller. A bank row draws letter, number, name and algorithm side by side
        // at 2, 10, 38 and 128 pixels from the row's left edge.
        if (list->IsHolder()) {
            draw(rect.left() + 2, rect.top(), Colours::Black, name);
            draw(rect.left() + 2, rect.top() + 10, look.algorithm, algorithm);
        } else {
            const QString label = VF1BankListBox::SlotLabel(row);
            int left = rect.left() + 2;
            draw(left, rect.top(), look.letter, label.left(1));
            left += 8;
            draw(left, rect.top(), look.number, label.mid(1));
            left += 28;
            draw(left, rect.top(), look.name, name);
            left += 90;
            draw(left, rect.top(), look.algorithm, algorithm);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Uniform item sizes are set in the constructor, so only the height matters; the width of
        // 100 is nominal.
        return QSize(100, list->IsHolder() ? VF1BankListBox::kHolderRowHeight : VF1BankListBox::kRowHeight);
    }

  private:
    VF1BankListBox* list;
};

} // namespace

VF1BankListBox::VF1BankListBox(bool holder_, QWidget* parent) : QListWidget(parent), holder(holder_) {
    setItemDelegate(new BankRowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    // Drags are started and received here, not by the view's own drag and drop.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    scrollTimer.setInterval(kScrollIntervalMs);
    // The timer keeps calling ScrollStep while a drag rests in a scroll zone.
    connect(&scrollTimer, &QTimer::timeout, this, &VF1BankListBox::ScrollStep);
}

VF1BankListBox::~VF1BankListBox() = default;

void VF1BankListBox::SetBank(VF1Bank* bank_) {
    // Stores the bank only. The rows stay as they were until Refill or Sync runs.
    bank = bank_;
}

void VF1BankListBox::Attach() {
    // "Lucida Console" where it is installed; a monospaced face of the same width elsewhere.
    QFont::insertSubstitutions(QStringLiteral("Lucida Console"),
                               {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    QFont rows = NamedFont("Lucida Console", 8);
    rows.setStyleHint(QFont::Monospace);
    setFont(rows);
    // The holder takes no drops. Drop events arrive at the viewport, so both the list and its
    // viewport are set.
    setAcceptDrops(!holder);
    viewport()->setAcceptDrops(!holder);
}

// Rebuilds from scratch, one item per bank slot, so the selection is lost. With no bank the list
// stays empty.
void VF1BankListBox::Refill() {
    clear();
    if (bank == nullptr) return;
    for (int row = 0; row < bank->GetCount(); ++row) {
        auto* item = new QListWidgetItem;
        SetRow(item, row);
        addItem(item);
    }
}

void VF1BankListBox::Sync() {
    // When the row count is unchanged, each row is rewritten in place, which keeps the selection
    // and scroll position. A different count or a missing bank means a full rebuild.
    if (bank == nullptr || count() != bank->GetCount()) {
        Refill();
        return;
    }
    for (int row = 0; row < count(); ++row) SetRow(item(row), row);
}

void VF1BankListBox::SetRow(QListWidgetItem* item, int row) {
    // Expects bank to be set and GetAt(row) to give a patch.
    const VF1Patch& patch = *bank->GetAt(row);
    item->setText(MakeLabel(patch));
    item->setData(Qt::UserRole, patch.IsValid() ? 1 : 0);
    item->setData(Qt::AccessibleTextRole, AccessibleText(row));
}

// The name is padded with spaces or cut to kPatchNameLength, then two spaces are added, so the
// algorithm always starts at the same column.
QString VF1BankListBox::MakeLabel(const VF1Patch& patch) {
    return QString::fromLatin1(patch.GetName().c_str())
               .leftJustified(kPatchNameLength, QLatin1Char(' '), true) +
           QStringLiteral("  ") + QString::fromLatin1(patch.GetAlgorithmName());
}

QString VF1BankListBox::SlotLabel(int index) {
    // %2d pads one digit with a space: index 0 gives "A 1:", index 9 gives "A10:", and index
    // kGroupSize starts again at "B 1:".
    return QString::fromStdString(Format("%s%2d:", index < kGroupSize ? "A" : "B", index % kGroupSize + 1));
}

// Gives the slot label (left out for the holder), the name without trailing spaces and, when there
// is one, the algorithm name, joined by spaces.
QString VF1BankListBox::AccessibleText(int row) const {
    const VF1Patch* patch = bank ? bank->GetAt(row) : nullptr;
    if (patch == nullptr) return {};
    QStringList parts;
    if (!holder) parts << SlotLabel(row);
    parts << TrimmedName(*patch);
    const QString algorithm = QString::fromLatin1(patch->GetAlgorithmName());
    if (!algorithm.isEmpty()) parts << algorithm;
    return parts.join(QLatin1Char(' '));
}

int VF1BankListBox::SelectedIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With single selection there is at most one index; -1 means nothing is selected.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void VF1BankListBox::SelectIndex(int row) {
    // Rows out of range are ignored. This lets callers pass count() - 1 on an empty list.
    if (row < 0 || row >= count()) return;
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
}

QRect VF1BankListBox::visualRect(const QModelIndex& index) const {
    // A hidden list reports no rectangle for any row.
    if (!isVisible()) return {};
    return QListWidget::visualRect(index);
}

void VF1BankListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A hidden list does not scroll. The last request is kept and carried out in showEvent.
    if (!isVisible()) {
        scrollWhenShown = index;
        scrollWhenShownHint = hint;
        return;
    }
    QListWidget::scrollTo(index, hint);
}

void VF1BankListBox::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    // The persistent index follows its row if rows move and turns invalid if the row goes. The
    // request is done once and then forgotten.
    if (scrollWhenShown.isValid()) QListWidget::scrollTo(scrollWhenShown, scrollWhenShownHint);
    scrollWhenShown = QPersistentModelIndex();
}

bool VF1BankListBox::RowIsValid(int row) const {
    // False for -1, for a missing bank and wherever GetAt gives no patch.
    const VF1Patch* patch = bank ? bank->GetAt(row) : nullptr;
    return patch != nullptr && patch->IsValid();
}

// ---- The gestures

bool VF1BankListBox::DropFrom(VF1BankListBox* source, int sourceIndex, int row, DropEffect effect) {
    // Uses the source list's own bank; with no source list or no bank, nothing changes.
    if (source == nullptr || source->GetBank() == nullptr) return false;
    return ApplyDrop(*source->GetBank(), sourceIndex, source, row, effect);
}

bool VF1BankListBox::ApplyDrop(VF1Bank& sourceBank, int sourceIndex, VF1BankListBox* sourceList, int row,
                               DropEffect effect, bool announce) {
    if (bank == nullptr) return false;
    // DropPatch decides what changes. When nothing changed, this list neither resyncs nor signals.
    const DropResult result = DropPatch(sourceBank, sourceIndex, *bank, row, effect);
    if (!result.changed) return false;
    Sync();
    SelectIndex(result.selectRow);
    // DropImages passes announce false so its many drops make one change.
    if (announce) emit changed(this);
    // When a move or swap also changed the source bank, the source list resyncs and emits its own
    // changed signal, even when announce is false.
    if (result.sourceChanged && sourceList != nullptr) {
        sourceList->Sync();
        emit sourceList->changed(sourceList);
    }
    return true;
}

bool VF1BankListBox::DeleteSelected() {
    const int row = SelectedIndex();
    // DeletePatch gets the row as it is, even -1, and decides whether anything goes.
    if (bank == nullptr || !DeletePatch(*bank, row)) return false;
    Sync();
    // The selection stays on the same row, or moves to the new last row. An emptied list gives -1,
    // which SelectIndex ignores.
    SelectIndex(std::min(row, count() - 1));
    emit changed(this);
    return true;
}

bool VF1BankListBox::CopySelected() {
    const int row = SelectedIndex();
    // Needs a clipboard record and a valid selected slot.
    if (clipboard == nullptr || !RowIsValid(row)) return false;
    clipboard->list = this;
    clipboard->patch = bank->GetAt(row);
    // The image is kept as well as the patch pointer. A later paste compares the two to tell
    // whether the slot still holds what was copied.
    clipboard->image = clipboard->patch->Image();
    return true;
}

bool VF1BankListBox::PasteAtSelection(DropEffect effect) {
    const int row = SelectedIndex();
    // Pasting needs a copy and a selected row.
    if (clipboard == nullptr || clipboard->patch == nullptr || row < 0) return false;
    // From where it was copied, as long as that slot still holds what was copied; else the copy
    // comes in as a patch from outside.
    VF1BankListBox* from = clipboard->list;
    VF1Bank* fromBank = from ? from->GetBank() : nullptr;
    const int index = fromBank ? fromBank->Find(clipboard->patch) : -1;
    const VF1Patch* there = index >= 0 ? fromBank->GetAt(index) : nullptr;
    if (there != nullptr && there->IsValid() && there->Image() == clipboard->image)
        return ApplyDrop(*fromBank, index, from, row, effect);
    // A one-slot bank with no source list. The copy comes in as a patch from outside and no other
    // list changes.
    VF1Bank copy(1);
    copy.GetAt(0)->SetImage(clipboard->image);
    return ApplyDrop(copy, 0, nullptr, row, effect);
}

bool VF1BankListBox::SwapWithPartner() {
    if (partner == nullptr) return false;
    // Pairs the partner's selection with this list's own selection; a -1 on either side is left
    // for DropPatch to refuse.
    return DropFrom(partner, partner->SelectedIndex(), SelectedIndex(), DropEffect::Swap);
}

bool VF1BankListBox::DropFiles(const QStringList& paths, int row, DropEffect effect) {
    if (holder || bank == nullptr || paths.isEmpty()) return false;
    // Every file is checked before the bank changes.
    std::vector<PatchImage> images(static_cast<size_t>(paths.size()));
    // The first file that fails stops everything before the bank changes.
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!ReadPatchFileImage(paths[i], images[static_cast<size_t>(i)])) return false;
    return DropImages(images, row, effect);
}

// Each image is dropped from a one-slot bank at row + i, so images land in consecutive rows: three
// dropped at row 5 go to 5, 6 and 7. The images that apply still stay when others fail.
bool VF1BankListBox::DropImages(const std::vector<PatchImage>& images, int row, DropEffect effect) {
    if (holder || bank == nullptr) return false;
    bool any = false;
    for (size_t i = 0; i < images.size(); ++i) {
        VF1Bank outside(1);
        outside.GetAt(0)->SetImage(images[i]);
        any |= ApplyDrop(outside, 0, nullptr, row + static_cast<int>(i), effect, false);
    }
    // All of them one change, which one undo takes back.
    if (any) emit changed(this);
    return any;
}

// ---- Mouse and keys

void VF1BankListBox::mousePressEvent(QMouseEvent* event) {
    // The base class handles the press first, so SelectedIndex already shows the row that was
    // pressed.
    QListWidget::mousePressEvent(event);
    dragStart.reset();
    if (event->button() != Qt::LeftButton) return;
    // Empty slots cannot be dragged.
    const int row = SelectedIndex();
    // A drag can only start from a press on the selected row, and only when that row holds a valid
    // patch.
    if (row >= 0 && RowIsValid(row) && itemAt(event->position().toPoint()) == item(row)) {
        dragStart = event->position().toPoint();
        dragRow = row;
    }
}

void VF1BankListBox::mouseMoveEvent(QMouseEvent* event) {
    // Without a recorded press, or once the left button is up, the move is handled as a plain list
    // move.
    if (!dragStart || !(event->buttons() & Qt::LeftButton)) {
        dragStart.reset();
        QListWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint moved = event->position().toPoint() - *dragStart;
    // Stays in place within 5 pixels on both axes: a move of (3, -5) starts nothing, while (6, 0)
    // starts the drag.
    if (std::abs(moved.x()) <= kDragStartDistance && std::abs(moved.y()) <= kDragStartDistance) return;
    // Cleared first, so one press starts at most one drag.
    dragStart.reset();
    const Qt::DropActions allowed =
        holder ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    VF1BankDropSource::Run(this, bank->GetAt(dragRow), dragRow, allowed);
}

void VF1BankListBox::mouseReleaseEvent(QMouseEvent* event) {
    dragStart.reset();
    QListWidget::mouseReleaseEvent(event);
}

void VF1BankListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (const QListWidgetItem* clicked = itemAt(event->position().toPoint()))
        emit rowDoubleClicked(row(clicked));
}

void VF1BankListBox::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped, so the keypad's Enter counts as a plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Shift+V is checked first, so it always means replace.
    if (event->key() == Qt::Key_V && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        PasteAtSelection(DropEffect::Replace);
    } else if (event->matches(QKeySequence::Copy)) {
        CopySelected();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteAtSelection(DropEffect::Insert);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               modifiers == Qt::NoModifier && SelectedIndex() >= 0) {
        emit openRequested(SelectedIndex());
    } else {
        // Other keys, such as the arrows, keep the list's own handling.
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void VF1BankListBox::keyReleaseEvent(QKeyEvent* event) {
    // Acts on release and skips auto-repeats, so holding Delete removes only one patch.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) DeleteSelected();
    QListWidget::keyReleaseEvent(event);
}

void VF1BankListBox::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click first selects the row under the pointer, so the menu acts on that row. A menu
    // opened from the keyboard uses the current selection.
    if (event->reason() == QContextMenuEvent::Mouse)
        if (QListWidgetItem* under = itemAt(event->pos()))
            setCurrentItem(under, QItemSelectionModel::ClearAndSelect);
    const int row = SelectedIndex();
    const bool valid = RowIsValid(row);
    const bool copied = clipboard != nullptr && clipboard->patch != nullptr;
    QMenu menu(this);
    auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto action) {
        QAction* entry = menu.addAction(text, this, action);
        entry->setShortcut(keys);
        // The shortcuts only show in the menu; the keys themselves are handled in keyPressEvent
        // and keyReleaseEvent.
        entry->setShortcutContext(Qt::WidgetShortcut);
        entry->setEnabled(enabled);
    };
    add(QStringLiteral("Copy"), QKeySequence::Copy, valid, [this] { CopySelected(); });
    add(QStringLiteral("Paste (insert)"), QKeySequence::Paste, copied && !holder && row >= 0,
        [this] { PasteAtSelection(DropEffect::Insert); });
    add(QStringLiteral("Paste (replace)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        copied && !holder && row >= 0, [this] { PasteAtSelection(DropEffect::Replace); });
    // A swap needs valid selected slots in both lists.
    const bool swappable = partner != nullptr && valid && partner->RowIsValid(partner->SelectedIndex());
    add(QStringLiteral("Swap with the other bank's selection"), QKeySequence(), swappable && !holder,
        [this] { SwapWithPartner(); });
    menu.addSeparator();
    add(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete), valid, [this] { DeleteSelected(); });
    menu.addSeparator();
    add(QStringLiteral("Archive..."), QKeySequence(Qt::CTRL | Qt::Key_L), true, [this] { emit archiveRequested(); });
    menu.exec(event->globalPos());
}

// ---- Drops

int VF1BankListBox::NearestRow(const QPoint& point) const {
    // Gives the row under the point. Off the rows, the row is worked out from the scroll value,
    // which counts rows under ScrollPerItem: with top row 20, rows 12 pixels high and y 100, that
    // gives 20 + 8 = 28. A point above the viewport gives the row before the top. The result is
    // clamped to the list, and an empty list gives -1.
    if (count() == 0) return -1;
    const QModelIndex under = indexAt(point);
    if (under.isValid()) return under.row();
    // At least 1, so the division never divides by zero.
    const int rowHeight = std::max(sizeHintForRow(0), 1);
    const int row = verticalScrollBar()->value() + (point.y() < 0 ? -1 : point.y() / rowHeight);
    return std::clamp(row, 0, count() - 1);
}

// Gives the new top row while a drag is in an edge zone, or nothing otherwise. In the top 25
// pixels it moves up 2 rows, or 10 rows in the top 10 pixels. In the bottom 30 pixels it moves
// down 2 rows, or 10 in the bottom 10. With height 300, y 295 moves 10 down and y 280 moves 2.
// With y 5 and top 3, the top becomes 0.
std::optional<int> VF1BankListBox::AutoScrollTop(int y, int height, int top, int nearest, int count) {
    if (count <= 1) return std::nullopt;
    if (y < 25 && top > 0) return std::max(top - (y > 9 ? 2 : 10), 0);
    if (y > height - 30 && nearest < count - 2) return std::min(top + (y > height - 10 ? 10 : 2), count);
    return std::nullopt;
}

DropEffect VF1BankListBox::EffectAt(const QDropEvent* event, bool fromFiles) {
    const QPoint at = event->position().toPoint();
    // In a scroll zone no drop happens, whatever the keys say.
    if (AutoScrollTop(at.y(), viewport()->height(), verticalScrollBar()->value(), NearestRow(at), count()))
        return DropEffect::None;
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool ctrl = keys & Qt::ControlModifier;
    const bool alt = keys & Qt::AltModifier;
    const bool shift = keys & Qt::ShiftModifier;
    // A file or an archive's patch comes in like a patch from another bank: inserted, or copied
    // over the row with Ctrl.
    if (fromFiles) return ctrl && !alt && !shift ? DropEffect::Replace : DropEffect::Insert;
    const DropEffect effect = ChooseDropEffect(ctrl, alt, shift, RowIsValid(NearestRow(at)));
    // The effect must be among the drag's possible actions. A holder drag offers no Link, so a
    // swap from it is refused.
    return event->possibleActions() & ActionOf(effect) ? effect : DropEffect::None;
}

void VF1BankListBox::dragEnterEvent(QDragEnterEvent* event) {
    // The holder accepts nothing; the banks take patches of this program and files.
    const bool known = BankDragRecord::From(event->mimeData()) || PatchDragData::From(event->mimeData()) ||
                       !DroppedFiles(event->mimeData()).isEmpty();
    if (holder || bank == nullptr || !known) {
        event->ignore();
        return;
    }
    // The drag's record is noted so the drag's view can be told when the list is scrolling.
    if (const BankDragRecord* record = BankDragRecord::From(event->mimeData())) overDrag = record->drag;
    // A move follows at once and decides what a drop would do.
    event->acceptProposedAction();
}

void VF1BankListBox::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* data = event->mimeData();
    // Anything that is not a bank record, archive patches included, counts as coming from files.
    const bool fromFiles = BankDragRecord::From(data) == nullptr;
    if (holder || bank == nullptr) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const auto top =
        AutoScrollTop(at.y(), viewport()->height(), verticalScrollBar()->value(), NearestRow(at), count());
    // In a scroll zone the list moves one step now and the timer keeps it going. The event is
    // ignored, so no drop is offered there.
    if (top) {
        verticalScrollBar()->setValue(*top);
        StartScrolling(at.y());
        VF1BankDropSource::ShowScrolling(overDrag, true);
        event->ignore();
        return;
    }
    StopScrolling();
    const DropEffect effect = EffectAt(event, fromFiles);
    if (effect == DropEffect::None) {
        event->ignore();
        return;
    }
    // A file manager must never take a drop as a move: it would delete the file. The archive's
    // drag keeps what it carries either way, and its cursor says what a drop would do.
    const bool files = fromFiles && PatchDragData::From(data) == nullptr;
    event->setDropAction(files ? Qt::CopyAction : ActionOf(effect));
    event->accept();
}

void VF1BankListBox::dragLeaveEvent(QDragLeaveEvent* event) {
    StopScrolling();
    overDrag = nullptr;
    QListWidget::dragLeaveEvent(event);
}

void VF1BankListBox::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    StopScrolling();
    overDrag = nullptr;
    const BankDragRecord* record = BankDragRecord::From(data);
    const PatchDragData* patches = PatchDragData::From(data);
    // Dropped files are read only when the data carries no bank record and no archive patches.
    const QStringList files = record || patches ? QStringList() : DroppedFiles(data);
    const DropEffect effect =
        holder || bank == nullptr ? DropEffect::None : EffectAt(event, record == nullptr);
    if (effect == DropEffect::None || (record == nullptr && patches == nullptr && files.isEmpty())) {
        event->ignore();
        return;
    }
    const int row = NearestRow(event->position().toPoint());
    if (patches) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        DropImages(patches->Images(), row, effect);
        return;
    }
    if (record) {
        // The record names the patch, its list and its row; they must still agree.
        VF1BankListBox* source = record->source;
        // The record's list, row and patch must still agree. The bank may have changed since the
        // drag began.
        if (source == nullptr || source->GetBank() == nullptr ||
            source->GetBank()->GetAt(record->index) != record->patch) {
            event->ignore();
            return;
        }
        event->setDropAction(ActionOf(effect));
        event->accept();
        DropFrom(source, record->index, row, effect);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Read after the file manager has its answer: a message box must not hold its drag.
    QTimer::singleShot(0, this, [this, files, row, effect] { DropFiles(files, row, effect); });
}

void VF1BankListBox::StartScrolling(int y) {
    // Updates the pointer height that ScrollStep uses while the timer keeps running.
    scrollY = y;
    if (!scrollTimer.isActive()) scrollTimer.start();
}

void VF1BankListBox::StopScrolling() {
    scrollTimer.stop();
    VF1BankDropSource::ShowScrolling(overDrag, false);
}

void VF1BankListBox::ScrollStep() {
    // Recomputes the zone from the last stored height. The timer stops once the list reaches the
    // top or the bottom zone's limit.
    const auto top = AutoScrollTop(scrollY, viewport()->height(), verticalScrollBar()->value(),
                                   NearestRow(QPoint(0, scrollY)), count());
    if (top) verticalScrollBar()->setValue(*top);
    else scrollTimer.stop();
}
