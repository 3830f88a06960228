// What the archive window does with the selected patches (open, audition, favourite, tag, hide,
// similar, export, remove), its context menu, and the imports it runs.

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <set>

#include "archive/ArchiveExport.h"
#include "archive/Sqlite.h"
#include "midi/PatchFile.h"
#include "midi/VF1MIDI.h"
#include "session/EditSession.h"
#include "model/Report.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchivePreview.h"
#include "ui/archive/ArchiveTexts.h"
#include "ui/archive/ArchiveView.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/archive/ImportJob.h"
#include "ui/archive/TagDialog.h"
#include "ui/dialogs/SysExFileDialog.h"
#include "ui/widgets/MokCheckBox.h"

namespace {

// Once a dialog this window opened is gone, this window is the active one again: the window
// manager hands the focus to a window of its choosing (the main window, which brings the bank
// manager up with it), and the user's next click and keys belong here.
class FocusComesBack {
  public:
    // Held on the stack around a modal dialog or file chooser. The pointer is not owned, so the
    // window must outlive the guard; every use here passes this.
    explicit FocusComesBack(QWidget* window_) : window(window_) {}
    ~FocusComesBack() {
        // When the window has been hidden meanwhile, nothing is raised or activated.
        if (!window->isVisible()) return;
        window->raise();
        window->activateWindow();
    }
    // Not copyable, so one guard gives exactly one raise and activation when its scope ends.
    FocusComesBack(const FocusComesBack&) = delete;
    FocusComesBack& operator=(const FocusComesBack&) = delete;

  private:
    QWidget* window;
};

// A damaged patch stays in the archive: sent, opened or written out it would get fresh checksums
// and look sound.
constexpr const char* kDamagedStays =
    "%s is damaged (a checksum was wrong where it was found): it stays in the archive and is not %s.";

// Taken out of the archive, and put back by an undo while the window is open.
class RemoveStep : public QUndoCommand {
  public:
    // ids are the patches to take out, and text is the step's name on the undo stack.
    // QUndoStack::push calls redo at once, so pushing the step performs the removal.
    RemoveStep(Archive& archive_, std::vector<int64_t> ids_, const QString& text)
        : QUndoCommand(text), archive(archive_), ids(std::move(ids_)) {}

    void redo() override {
        // Remove returns what it took out. That is kept in removed so undo can put the same
        // patches back, and each redo replaces it with a fresh result.
        Run([this] { removed = archive.Remove(ids); });
    }
    void undo() override {
        // Restores exactly what the last redo removed. The results table is not read again here.
        Run([this] { archive.Restore(removed); });
    }

  private:
    // An ArchiveError is shown as a message and swallowed, so the stack's push, undo and redo
    // return normally. Unlike the window's Change, this does not refresh the results.
    void Run(const std::function<void()>& change) {
        try {
            change();
        } catch (const ArchiveError& e) {
            ShowMessage(Format("The archive \"%s\" could not be changed: %s", archive.Path().c_str(), e.what()),
                        MessageStyle::Error);
        }
    }

    Archive& archive;
    std::vector<int64_t> ids;
    std::vector<RemovedPatch> removed;
};

// The rows of ids that are sound; the first damaged one is named (what: what it is not).
std::vector<ArchiveRow> SoundRows(Archive& archive, const std::vector<int64_t>& ids, const char* what) {
    // Damaged rows are dropped, and only the first one found produces a message. For ids naming A
    // (sound), B (damaged) and C (damaged), the result is A, with one message naming B.
    std::vector<ArchiveRow> sound;
    bool told = false;
    // An ArchiveError thrown by Rows reaches the caller; every caller here runs this inside
    // Change.
    for (ArchiveRow& row : archive.Rows(ids)) {
        if (!row.damaged) sound.push_back(std::move(row));
        else if (!told) {
            told = true;
            ShowMessage(Format(kDamagedStays, Quoted(row.name).toStdString().c_str(), what), MessageStyle::Info);
        }
    }
    return sound;
}

} // namespace

// Only ArchiveError is caught; other exceptions pass through. On failure the message names the
// archive's path, and Refresh reads the results again. This matters because a change made of
// several calls may have completed some of them before the one that threw.
bool ArchiveWindow::Change(const std::function<void()>& change) {
    try {
        change();
        return true;
    } catch (const ArchiveError& e) {
        ShowMessage(Format("The archive \"%s\" could not be changed: %s", archive->Path().c_str(), e.what()),
                    MessageStyle::Error);
        Refresh();
        return false;
    }
}

// Empty when Data throws (the error is then already shown) or when Data has nothing for id.
std::optional<PatchData> ArchiveWindow::DataOf(int64_t id) {
    std::optional<PatchData> data;
    Change([&] { data = archive->Data(id); });
    return data;
}

// ---- With the editor and the unit

void ArchiveWindow::OpenSelected() {
    // Without an open link nothing is read or opened.
    if (!links.open) return;
    std::vector<ArchiveRow> rows;
    // Damaged patches are filtered out with a single message. Each sound patch is then read and
    // handed to the editor on its own, so one failed read skips only that patch.
    if (!Change([&] { rows = SoundRows(*archive, SelectedIds(), "opened"); })) return;
    for (const ArchiveRow& row : rows)
        if (const auto data = DataOf(row.id)) links.open(*data);
    // The count is of the sound rows, including any whose data read came back empty or whose open
    // returned false.
    if (!rows.empty()) SetStatus(QStringLiteral("Opened in the editor: %1").arg(Patches(rows.size())));
}

// Only the current row is auditioned, not the whole selection.
bool ArchiveWindow::AuditionSelected() {
    const QModelIndex current = results->currentIndex();
    if (!current.isValid()) return false;
    std::vector<ArchiveRow> rows;
    if (!Change([&] { rows = SoundRows(*archive, {model->IdAt(current.row())}, "sent"); }) || rows.empty())
        return false;
    const std::optional<PatchData> data = DataOf(rows.front().id);
    if (!data) return false;
    // What Escape sends back: the editor's patch as it was before the first audition.
    const std::optional<PatchData> back = auditioning ? beforeAudition : links.current ? links.current() : std::nullopt;
    // When the send fails, neither beforeAudition nor auditioning changes, so a running audition
    // keeps its original patch to send back.
    if (!session.SendEditBuffer(*data)) return false;
    beforeAudition = back;
    auditioning = true;
    SetStatus(QStringLiteral("The unit plays %1; Escape sends the editor's patch back").arg(Quoted(rows.front().name)));
    return true;
}

bool ArchiveWindow::EndAudition() {
    // The audition state is cleared before sending. An absent or failed send still ends the
    // audition and returns true, but leaves the status unchanged.
    if (!auditioning) return false;
    auditioning = false;
    const std::optional<PatchData> back = std::exchange(beforeAudition, std::nullopt);
    if (back && session.SendEditBuffer(*back))
        SetStatus(QStringLiteral("The unit has the editor's patch again"));
    return true;
}

// Builds the images for a drag: each sound selected patch becomes an edit-buffer image carrying
// the unit's device ID. If a read fails part way, the images built before it are kept.
std::vector<PatchImage> ArchiveWindow::SelectedImages() {
    std::vector<PatchImage> images;
    Change([&] {
        for (const ArchiveRow& row : SoundRows(*archive, SelectedIds(), "dragged"))
            if (const auto data = archive->Data(row.id)) images.push_back(EditBufferImage(*data, midi.GetDeviceID()));
    });
    return images;
}

// ---- The user's data

void ArchiveWindow::ToggleFavourite() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    Change([&] {
        const std::vector<ArchiveRow> rows = archive->Rows(ids);
        // The selection is treated as a whole: if every row is already a favourite, all are
        // cleared, otherwise all are set. For two rows of which one is a favourite, both become
        // favourites.
        const bool all = std::all_of(rows.begin(), rows.end(), [](const ArchiveRow& r) { return r.favourite; });
        for (const int64_t id : ids) archive->SetFavourite(id, !all);
        SetStatus(QStringLiteral("%1 %2").arg(Patches(ids.size()),
                                             all ? QStringLiteral("no longer favourite") : QStringLiteral("favourite")));
    });
    Refresh();
}

void ArchiveWindow::ToggleHidden() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    Change([&] {
        const std::vector<ArchiveRow> rows = archive->Rows(ids);
        // The same all-or-none rule as favourites: all hidden becomes all shown, and anything else
        // hides every selected patch.
        const bool all = std::all_of(rows.begin(), rows.end(), [](const ArchiveRow& r) { return r.hidden; });
        for (const int64_t id : ids) archive->SetHidden(id, !all);
    });
    Refresh();
    // The wording follows the hidden-too box. With it off, hidden patches leave the results, so
    // the text says how to see them.
    SetStatus(QStringLiteral("%1 %2").arg(Patches(ids.size()),
                                         hiddenToo->GetCheck() ? QStringLiteral("hidden or shown again")
                                                               : QStringLiteral("hidden (\u201CHidden and damaged\u201D shows them)")));
}

void ArchiveWindow::TagSelected() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    QStringList shared, known;
    if (!Change([&] {
            std::vector<ArchiveRow> rows = archive->Rows(ids);
            // shared collects the first row's tags that every selected row also has, as the
            // dialog's starting line. known is every tag in the archive.
            for (const std::string& tag : rows.front().tags) {
                const bool everywhere = std::all_of(rows.begin(), rows.end(), [&tag](const ArchiveRow& r) {
                    return std::find(r.tags.begin(), r.tags.end(), tag) != r.tags.end();
                });
                if (everywhere) shared << QString::fromStdString(tag);
            }
            for (const std::string& tag : archive->AllTags()) known << QString::fromStdString(tag);
        }))
        return;
    QStringList tags;
    {
        // The guard ends with the inner scope, so focus comes back before SetTags runs. A
        // cancelled dialog returns here with nothing changed.
        const FocusComesBack back(this);
        TagDialog dialog(shared, known, static_cast<int>(ids.size()), this);
        if (dialog.exec() != QDialog::Accepted) return;
        tags = dialog.Tags();
    }
    // SetTags reads the selection again rather than reusing ids.
    SetTags(tags);
}

// tags is the whole line from the dialog. Tags that every selected patch had and the line drops
// are untagged, and each tag in the line is asked for on every patch; tags only some patches had
// are left alone. For example, with A tagged x,y, B tagged x,z and the line x,w: shared is {x},
// off is empty, and x and w are tagged on both.
bool ArchiveWindow::SetTags(const QStringList& tags) {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return false;
    const bool changed = Change([&] {
        const std::vector<ArchiveRow> rows = archive->Rows(ids);
        // Off: the tags every one of them had that the line no longer holds. On: the line's.
        std::set<std::string> shared(rows.front().tags.begin(), rows.front().tags.end());
        for (const ArchiveRow& row : rows)
            for (auto it = shared.begin(); it != shared.end();)
                it = std::find(row.tags.begin(), row.tags.end(), *it) == row.tags.end() ? shared.erase(it) : ++it;
        std::vector<std::string> on, off;
        for (const QString& tag : tags) on.push_back(tag.toStdString());
        for (const std::string& tag : shared)
            if (!tags.contains(QString::fromStdString(tag), Qt::CaseInsensitive)) off.push_back(tag);
        for (const int64_t id : ids) {
            if (!off.empty()) archive->Untag(id, off);
            if (!on.empty()) archive->Tag(id, on);
        }
    });
    // The tag filter's choices are filled again because tags may have been added or dropped.
    FillChoices();
    Refresh();
    return changed;
}

bool ArchiveWindow::ShowSimilar() {
    const QModelIndex current = results->currentIndex();
    if (!current.isValid()) return false;
    // Uses the current row's patch; the model then shows patches similar to it, and the first row
    // of those is selected.
    if (!model->ShowSimilar(model->IdAt(current.row()))) return false;
    ShowCount();
    results->selectRow(0);
    return true;
}

// ---- Out of the archive

void ArchiveWindow::ExportToBank() {
    // An empty selection asks for no file.
    if (SelectedIds().empty()) return;
    const QString path = AskSysExFileToSave(this);
    if (!path.isEmpty()) ExportBankFile(path);
}

bool ArchiveWindow::ExportBankFile(const QString& path) {
    const std::vector<int64_t> ids = SelectedIds();
    ExportResult result;
    // ids is read once and serves both the export and the count in the status line.
    if (!Change([&] { result = ExportBank(*archive, ids, path.toStdString(), midi.GetDeviceID()); })) return false;
    // There are two kinds of failure: an ArchiveError, which Change has already shown, and an
    // export failure reported in result, which is shown here.
    if (result.failure != ExportFailure::None) {
        ShowMessage(ExportFailureText(result), MessageStyle::Error);
        return false;
    }
    SetStatus(QStringLiteral("%1 written to %2, from A1 on").arg(Patches(ids.size()), QFileInfo(path).fileName()));
    return true;
}

void ArchiveWindow::ExportToFiles() {
    if (SelectedIds().empty()) return;
    QString folder;
    {
        const FocusComesBack back(this);
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Export to a folder"));
    }
    if (!folder.isEmpty()) ExportFiles(folder);
}

bool ArchiveWindow::ExportFiles(const QString& folder) {
    ExportResult result;
    if (!Change([&] { result = ExportEach(*archive, SelectedIds(), folder.toStdString(), midi.GetDeviceID()); }))
        return false;
    if (result.failure != ExportFailure::None) {
        ShowMessage(ExportFailureText(result), MessageStyle::Error);
        return false;
    }
    // The count here is of the files actually written, not of the selection.
    SetStatus(QStringLiteral("%1 written to %2").arg(Patches(result.written.size()), folder));
    return true;
}

void ArchiveWindow::RemoveSelected() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    // The name is quoted only for a single patch whose row the model returns; when RowAt gives
    // null, or several are selected, the count is used instead.
    const ArchiveRow* first = model->RowAt(results->SelectedRows().front());
    const QString what = ids.size() == 1 && first ? Quoted(first->name) : Patches(ids.size());
    const std::string question =
        Format("Remove %s from the archive, with all that was kept of %s?  Undo (Ctrl+Z) brings %s back while "
               "this window is open.",
               what.toStdString().c_str(), ids.size() == 1 ? "it" : "them", ids.size() == 1 ? "it" : "them");
    // Any answer other than 1 cancels the removal.
    if (ShowMessage(question, MessageStyle::Question) != 1) return;
    // push runs RemoveStep::redo, which shows its own archive errors.
    Change([&] { removals.push(new RemoveStep(*archive, ids, QStringLiteral("Remove"))); });
}

// ---- Into the archive

void ArchiveWindow::ImportChosen(bool folder) {
    QStringList paths;
    {
        // The guard covers only the chooser, so focus returns before Import starts.
        const FocusComesBack back(this);
        if (folder) {
            const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Import a folder"));
            if (!chosen.isEmpty()) paths << chosen;
        } else {
            paths = QFileDialog::getOpenFileNames(
                this, QStringLiteral("Import files"), QString(),
                QStringLiteral("Exclusive-message and MIDI files (*.syx *.mid *.midi);;All files (*)"));
        }
    }
    // A cancelled chooser gives no paths, and nothing is imported.
    if (!paths.isEmpty()) Import(paths);
}

bool ArchiveWindow::Import(const QStringList& paths) {
    // Only one import runs at a time; a second request is refused with a status line.
    if (importJob) {
        SetStatus(QStringLiteral("An import is running: wait for it or cancel it first"));
        return false;
    }
    // The job is given only the archive's path, not the window's Archive object.
    importJob = std::make_unique<ImportJob>(archive->Path(), paths);
    connect(importJob.get(), &ImportJob::progress, this, [this](int done, int total, const QString& path) {
        // With a maximum of 0, a QProgressBar shows a busy indicator, so the maximum is kept at 1
        // or more.
        progress->setMaximum(std::max(total, 1));
        progress->setValue(done);
        progress->setToolTip(path);
    });
    connect(importJob.get(), &ImportJob::finished, this, &ArchiveWindow::OnImportFinished);
    // Reset so the bar starts empty and not at a former import's end.
    progress->setMaximum(1);
    progress->setValue(0);
    progress->show();
    controls.at(kCancelImport)->show();
    controls.at(kImport)->setEnabled(false);
    SetStatus(QStringLiteral("Importing..."));
    return true;
}

void ArchiveWindow::CancelImport() {
    // Cancel only asks the job to stop; the window is tidied up when finished arrives.
    if (importJob) importJob->Cancel();
}

void ArchiveWindow::OnImportFinished(const ImportCounts& counts, const QStringList& skipped, const QString& failure,
                                     bool cancelled) {
    // The job is still in its own signal.
    importJob.release()->deleteLater();
    progress->hide();
    controls.at(kCancelImport)->hide();
    controls.at(kImport)->setEnabled(true);
    FillChoices();
    Refresh();
    // The unreadable count is added only when it is nonzero. The details hold at most the first 20
    // skipped paths, one per line.
    SetStatus(QStringLiteral("%1: %2 files read, %3 found, %4 new, %5 already known, %6 damaged, %7 skipped")
                  .arg(cancelled ? QStringLiteral("Import cancelled") : QStringLiteral("Imported"))
                  .arg(counts.files)
                  .arg(Patches(static_cast<size_t>(counts.patches)))
                  .arg(counts.added)
                  .arg(counts.known)
                  .arg(counts.damaged)
                  .arg(counts.skipped) +
                  (counts.unreadable ? QStringLiteral(", %1 could not be read").arg(counts.unreadable) : QString()),
              skipped.mid(0, 20).join(QLatin1Char('\n')));
    // A failure is shown as an error message in addition to the status line's counts.
    if (!failure.isEmpty())
        ShowMessage(Format("The import stopped: %s", failure.toStdString().c_str()), MessageStyle::Error);
    emit importFinished();
}

// ---- The menu

void ArchiveWindow::ShowMenu(const QPoint& globalPosition) {
    const std::vector<int64_t> ids = SelectedIds();
    const bool any = !ids.empty();
    // The menu is built afresh each time. any enables entries for selected patches, and one
    // enables those needing a current row.
    const bool one = results->currentIndex().isValid();
    std::vector<ArchiveRow> rows;
    // If Rows fails, rows stays empty, and all_of over an empty range is true. With a selection,
    // the menu then shows Favourite checked and Show Again.
    Change([&] { rows = archive->Rows(ids); });
    const bool allFavourite =
        any && std::all_of(rows.begin(), rows.end(), [](const ArchiveRow& r) { return r.favourite; });
    const bool allHidden = any && std::all_of(rows.begin(), rows.end(), [](const ArchiveRow& r) { return r.hidden; });

    QMenu menu(this);
    // Qt::WidgetShortcut ties each shortcut to the menu widget, so the keys shown act only while
    // the menu has focus.
    auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto action) {
        QAction* entry = menu.addAction(text, this, action);
        entry->setShortcut(keys);
        entry->setShortcutContext(Qt::WidgetShortcut);
        entry->setEnabled(enabled);
        return entry;
    };
    add(QStringLiteral("Open in the Editor"), QKeySequence(Qt::Key_Return), any, [this] { OpenSelected(); });
    add(QStringLiteral("Audition"), QKeySequence(Qt::Key_Space), one, [this] { AuditionSelected(); });
    add(QStringLiteral("Send the Editor's Patch Back"), QKeySequence(Qt::Key_Escape), auditioning,
        [this] { EndAudition(); });
    menu.addSeparator();
    QAction* favourite = add(QStringLiteral("Favourite"), QKeySequence(Qt::Key_F), any, [this] { ToggleFavourite(); });
    favourite->setCheckable(true);
    favourite->setChecked(allFavourite);
    add(QStringLiteral("Tag..."), QKeySequence(Qt::Key_T), any, [this] { TagSelected(); });
    add(allHidden ? QStringLiteral("Show Again") : QStringLiteral("Hide"), QKeySequence(Qt::Key_H), any,
        [this] { ToggleHidden(); });
    add(QStringLiteral("Similar"), QKeySequence(Qt::Key_S), one, [this] { ShowSimilar(); });
    menu.addSeparator();
    add(QStringLiteral("Export to a Bank File..."), QKeySequence(Qt::CTRL | Qt::Key_E), any, [this] { ExportToBank(); });
    add(QStringLiteral("Export to Files..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), any,
        [this] { ExportToFiles(); });
    add(QStringLiteral("Remove..."), QKeySequence(Qt::Key_Delete), any, [this] { RemoveSelected(); });
    // The labels name the removal only when there is one to undo or redo.
    add(removals.canUndo() ? QStringLiteral("Undo Remove") : QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
        removals.canUndo(), [this] { removals.undo(); });
    add(removals.canRedo() ? QStringLiteral("Redo Remove") : QStringLiteral("Redo"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), removals.canRedo(), [this] { removals.redo(); });
    menu.addSeparator();
    // The import entries are off while an import runs, matching Import's refusal.
    add(QStringLiteral("Import Files..."), QKeySequence(Qt::CTRL | Qt::Key_I), !importJob, [this] { ImportChosen(false); });
    add(QStringLiteral("Import a Folder..."), QKeySequence(), !importJob, [this] { ImportChosen(true); });
    // exec blocks until an entry is chosen or the menu is dismissed.
    menu.exec(globalPosition);
}
