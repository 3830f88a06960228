/*
 * Fills the archive window's preview widgets for one patch id and writes the user's note back to
 * the archive. Show first stores any pending note, then clears every widget and looks the patch
 * up. It draws the diagram, lists the parameters, fills the history list with versions (each
 * carrying its id) and sightings, and loads the note with signals blocked. The shown id and the
 * noteEdited flag tie the pieces together: an edit is marked only while a patch is shown, and
 * StoreNote writes only a marked edit, whether the timer, a focus loss or the next Show calls it.
 * Archive errors go out through the failed signal instead of propagating.
 */
#include "ui/archive/ArchivePreview.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "archive/Archive.h"
#include "archive/PatchFacts.h"
#include "archive/Sqlite.h"
#include "midi/MessageRun.h"
#include "model/PatchText.h"
#include "model/SysEx.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "ui/archive/DiagramPicture.h"

namespace {

// Seconds since the epoch turned into local date and time to the minute, for the sightings list.
QString When(int64_t at) {
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// "old-dump.syx A17", "VF-1 edit buffer": where a sighting was, the folder left to the tooltip.
QString Where(const Place& place) {
    // A file shows only its file name; the whole text goes to the item's tooltip when the sighting
    // is listed in Show.
    QString text = place.type == Place::Type::File ? QFileInfo(QString::fromStdString(place.text)).fileName()
                                                   : QString::fromStdString(place.text);
    // A place without a slot shows its text alone; the edit-buffer slot is spelled out, and any
    // other slot uses its SlotName.
    if (place.slot) {
        text += QLatin1Char(' ');
        text += *place.slot == kEditBufferSlot ? QStringLiteral("edit buffer")
                                               : QString::fromLatin1(SlotName(*place.slot));
    }
    return text;
}

// What a screen reader says of the diagram: the algorithm and each block, on or off.
QString DiagramText(VF1Algorithm& patch) {
    QStringList blocks;
    for (int n = 0; n < patch.GetBlockCount(); ++n) {
        VF1Effect* block = patch.GetBlock(n);
        // The master block is left out of the spoken list. A block's on/off state is read from its
        // parameter 0, and a block without that parameter counts as off.
        if (block->IsMaster()) continue;
        const VF1Param* onOff = block->GetParam(0);
        blocks << QStringLiteral("%1 %2").arg(QString::fromStdString(block->GetName()),
                                             onOff && onOff->GetValue() != 0 ? QStringLiteral("on")
                                                                             : QStringLiteral("off"));
    }
    // A null display name leaves the text before the colon empty instead of passing null to
    // fromLatin1.
    const char* name = patch.GetDisplayName();
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(name ? name : ""), blocks.join(QStringLiteral(", ")));
}

} // namespace

ArchivePreview::ArchivePreview(Archive& archive_, QLabel* diagram_, QPlainTextEdit* parameters_,
                               QListWidget* history_, QPlainTextEdit* note_, QObject* parent)
    : QObject(parent), archive(archive_), diagram(diagram_), parameters(parameters_), history(history_),
      note(note_) {
    // Single-shot and restarted at each change, so the note is written once, kNoteDelayMs after
    // the last keystroke.
    noteTimer.setSingleShot(true);
    noteTimer.setInterval(kNoteDelayMs);
    connect(&noteTimer, &QTimer::timeout, this, &ArchivePreview::StoreNote);
    connect(note, &QPlainTextEdit::textChanged, this, [this] {
        // With no patch shown there is no record to write to, so the change is not marked.
        if (!shown) return;
        noteEdited = true;
        noteTimer.start();
    });
    // Lets eventFilter see the note box lose focus, so the note is stored then.
    note->installEventFilter(this);
    connect(history, &QListWidget::itemActivated, this, &ArchivePreview::OnHistoryActivated);
    // Starts empty, with the note box disabled until a patch is shown.
    Clear();
}

void ArchivePreview::Clear() {
    diagram->clear();
    diagram->setAccessibleName(QStringLiteral("Diagram"));
    diagram->setAccessibleDescription(QString());
    parameters->clear();
    history->clear();
    // Blocked so that clearing the note does not fire textChanged and mark an edit.
    const QSignalBlocker quiet(note);
    note->clear();
    note->setEnabled(false);
}

void ArchivePreview::Show(std::optional<int64_t> id) {
    // Must come first, while shown still names the patch whose note is in the box; after
    // shown.reset the edit could not be written.
    StoreNote();
    // Showing the patch already shown leaves its widgets and the note's caret as they are. Asking
    // for no patch always clears.
    if (id == shown && id) return;
    // Reset before the lookup, so a failed or empty lookup leaves the preview cleared with nothing
    // marked as shown.
    shown.reset();
    Clear();
    if (!id) return;
    std::optional<PatchRecord> record;
    try {
        record = archive.Find(*id);
    } catch (const ArchiveError& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
    // Both a thrown ArchiveError and an empty result end here with the preview cleared.
    if (!record) return;
    shown = id;
    // Named by the patch it shows, as the eye reads the preview beside its row.
    diagram->setAccessibleName(QStringLiteral("Diagram of %1").arg(QString::fromStdString(record->row.name)));

    if (const auto patch = BuildQuietly(record->data)) {
        diagram->setPixmap(DiagramPicture(*patch));
        diagram->setAccessibleDescription(DiagramText(*patch));
        QStringList lines;
        for (const std::string& line : PatchTextLines(*patch)) lines << QString::fromStdString(line);
        parameters->setPlainText(lines.join(QLatin1Char('\n')));
    } else {
        parameters->setPlainText(QStringLiteral("Its data builds no patch of the unit's."));
    }

    // Each item is parented to the history list, which owns it. Only version rows store an id
    // under kIdRole, and that is how OnHistoryActivated tells versions from sightings.
    auto add = [this](const QString& text, std::optional<int64_t> version, const QString& tip = {}) {
        auto* item = new QListWidgetItem(text, history);
        if (version) item->setData(kIdRole, QVariant::fromValue<qlonglong>(*version));
        item->setToolTip(tip);
    };
    // Looks one id up at a time; an id with no row left in the archive reads "(removed)".
    auto nameOf = [this](int64_t other) {
        const std::vector<ArchiveRow> rows = archive.Rows(std::span<const int64_t>(&other, 1));
        return rows.empty() ? QStringLiteral("(removed)") : QString::fromStdString(rows.front().name);
    };
    for (const int64_t from : record->derivedFrom) add(QStringLiteral("Made from: %1").arg(nameOf(from)), from);
    for (const int64_t into : record->derivatives) add(QStringLiteral("Made into: %1").arg(nameOf(into)), into);
    for (const SightingRecord& s : record->sightings) {
        QString text = QStringLiteral("%1  %2").arg(When(s.at), QString::fromLatin1(SightingKindName(s.kind)));
        if (s.place) text += QStringLiteral("  ") + Where(*s.place);
        add(text, std::nullopt, s.place ? QString::fromStdString(s.place->text) : QString());
    }

    // Blocked so that loading the stored note is not taken for an edit; noteEdited is then reset
    // for the new patch.
    const QSignalBlocker quiet(note);
    note->setPlainText(QString::fromStdString(record->note));
    note->setEnabled(true);
    noteEdited = false;
}

void ArchivePreview::StoreNote() {
    // The timer is stopped even when nothing is written, so a store from a focus loss or from Show
    // is not followed by a second store when the timer fires.
    noteTimer.stop();
    if (!shown || !noteEdited) return;
    // Cleared before the write, so a failed write is reported once and is retried only after the
    // next edit.
    noteEdited = false;
    try {
        archive.SetNote(*shown, note->toPlainText().toStdString());
    } catch (const ArchiveError& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
}

bool ArchivePreview::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on, so the note box itself sees its focus loss.
    if (watched == note && event->type() == QEvent::FocusOut) StoreNote();
    return QObject::eventFilter(watched, event);
}

void ArchivePreview::OnHistoryActivated(QListWidgetItem* item) {
    // Sighting items carry no id, and a null item gives an invalid variant, so neither emits
    // versionPicked.
    const QVariant version = item ? item->data(kIdRole) : QVariant();
    if (version.isValid()) emit versionPicked(version.toLongLong());
}
