#pragma once
// The archive window: every patch the program has seen, found as the user types and narrowed by
// algorithm, category, block, tag, favourites, and (when asked) hidden and damaged patches. The
// results are a table that fetches the rows it shows; the selected patch is previewed beside it
// (its diagram, parameters, versions and sightings, its note). What can be done with the
// selection is in the context menu, each with its key: open it in the editor, audition it on the
// unit (Escape sends back what was current before), favourite, tag, hide, find similar patches,
// export to a bank or to files, remove (undoable while the window is open). Rows drag into a bank
// or onto the editor's patch list; files and folders dropped on the window are imported, as
// "Import..." does, on a thread of the import's own while the window stays in use.
//
// Modeless, above the window it was opened from; it remembers its size and place.

#include <QDialog>
#include <QTimer>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "ui/widgets/DialogTemplate.h"

class ArchiveModel;
class ArchivePreview;
class ArchiveView;
class ImportJob;
class MokCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class StatusLine;
class EditSession;
class VF1MIDI;

class ArchiveWindow : public QDialog {
    Q_OBJECT
  public:
    enum ControlId {
        kSearchLabel = 2101,
        kSearchBox = 2102,
        kImport = 2103,
        kAlgorithmFilter = 2104,
        kCategoryFilter = 2105,
        kBlockFilter = 2106,
        kTagFilter = 2107,
        kFavouritesOnly = 2108,
        kHiddenToo = 2109,
        kResults = 2110,
        kDiagram = 2111,
        kParameters = 2112,
        kHistory = 2113,
        kNoteLabel = 2114,
        kNote = 2115,
        kStatus = 2116,
        kImportProgress = 2117,
        kCancelImport = 2118,
    };

    // What the window asks of the rest of the program: to open a patch in the editor, and the
    // patch the editor has current (sent back to the unit when an audition ends).
    struct Links {
        std::function<bool(const PatchData& data)> open;
        std::function<std::optional<PatchData>()> current;
    };

    // archive: the window's own connection (the user-interface thread's); midi: the device ID of
    // what it exports; session: the editor's edit session, through which auditions reach the unit.
    ArchiveWindow(std::unique_ptr<Archive> archive, VF1MIDI& midi, EditSession& session, Links links,
                  QWidget* owner = nullptr);
    ~ArchiveWindow() override;

    // Shows the window above owner (the window it was opened from), the search box focused and
    // the results as the archive holds them now.
    void ShowFor(QWidget* owner);
    // Where the window keeps its size and place between runs; empty: not kept.
    void SetPlaceFile(std::string path) { placeFile = std::move(path); }

    // The actions, as the keys, the menu and the buttons run them.
    void OpenSelected();
    bool AuditionSelected();
    // Sends back the patch that was current before the first audition; false when none runs.
    bool EndAudition();
    bool IsAuditioning() const { return auditioning; }
    void ToggleFavourite();
    void TagSelected();
    bool SetTags(const QStringList& tags);
    void ToggleHidden();
    bool ShowSimilar();
    void ExportToBank();
    bool ExportBankFile(const QString& path);
    void ExportToFiles();
    bool ExportFiles(const QString& folder);
    void RemoveSelected();
    void ImportChosen(bool folder);
    void ImportFiles() { ImportChosen(false); }
    void UndoRemoval() { removals.undo(); }
    void RedoRemoval() { removals.redo(); }
    // Starts an import of files and folders; false while another runs.
    bool Import(const QStringList& paths);
    void CancelImport();
    bool IsImporting() const { return importJob != nullptr; }

    // Runs the search as the search box and the filters have it now.
    void Search();
    // Selects the row of a patch (when it is shown) and previews it.
    void SelectPatch(int64_t id);
    std::vector<int64_t> SelectedIds() const;

    Archive& GetArchive() { return *archive; }
    ArchiveModel& Model() { return *model; }
    ArchiveView* Results() const { return results; }
    ArchivePreview& Preview() { return *preview; }
    QUndoStack& Removals() { return removals; }
    QWidget* ControlById(int id) const;
    QString StatusText() const;

  signals:
    // The window has painted itself once since it was shown.
    void painted();
    // An import ended (its counts are in the status line).
    void importFinished();

  public slots:
    // Escape: ends an audition if one runs, else closes the window.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Runs (or, with run false, only recognises) one of the window's own keys, pressed in receiver.
    bool RunKey(const QKeyEvent* event, QObject* receiver, bool run);
    void TakeKeys();
    void FocusSearch();
    // From the search box to the results, their first row selected when none is.
    void FocusResults();
    void SelectRow(int row);
    void SetUpControls();
    void SetUpFilters();
    void Connect();
    void FillChoices();
    void ScheduleSearch();
    ArchiveQuery QueryNow() const;
    void ShowCount();
    void ShowMenu(const QPoint& globalPosition);
    void OnCurrentRowChanged();
    void OnImportFinished(const ImportCounts& counts, const QStringList& skipped, const QString& failure,
                          bool cancelled);
    std::optional<PatchData> DataOf(int64_t id);
    std::vector<PatchImage> SelectedImages();
    // Runs change over the archive; a failure is shown and the results read again.
    bool Change(const std::function<void()>& change);
    void Refresh();
    void SetStatus(const QString& text, const QString& details = {});
    void RestorePlace(QWidget* owner);
    void StorePlace();

    std::unique_ptr<Archive> archive;
    VF1MIDI& midi;
    EditSession& session;
    Links links;
    std::unique_ptr<ArchiveModel> model;
    std::unique_ptr<ArchivePreview> preview;
    QUndoStack removals;
    std::unique_ptr<ImportJob> importJob;
    std::optional<PatchData> beforeAudition;
    bool auditioning = false;
    QString status;
    std::string placeFile;
    bool placeRestored = false;
    bool paintReported = false;
    QTimer searchTimer;
    QTimer countSpoken;

    ControlMap controls;
    std::map<int, QRect> templateRects;
    QSize templateSize;
    ArchiveView* results = nullptr;
    QLineEdit* searchBox = nullptr;
    QComboBox* algorithmFilter = nullptr;
    QComboBox* categoryFilter = nullptr;
    QComboBox* blockFilter = nullptr;
    QComboBox* tagFilter = nullptr;
    MokCheckBox* favouritesOnly = nullptr;
    MokCheckBox* hiddenToo = nullptr;
    StatusLine* statusLine = nullptr;
    QProgressBar* progress = nullptr;
};
