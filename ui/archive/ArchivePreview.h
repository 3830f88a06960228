#pragma once
// The archive window's preview of the selected patch: its diagram as the unit's display shows it,
// its parameters as the tool's show lists them, its versions (the patches it was made from and
// made into) and its sightings, oldest first, and its note, which the user edits in place. The
// note is written to the archive when another patch is shown, when the box loses the focus, and
// a moment after typing stops.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>

class Archive;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

class ArchivePreview : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIdRole = 0x0100; // Qt::UserRole: a version's patch id
    static constexpr int kNoteDelayMs = 800;

    ArchivePreview(Archive& archive, QLabel* diagram, QPlainTextEdit* parameters, QListWidget* history,
                   QPlainTextEdit* note, QObject* parent = nullptr);

    // Shows the patch (none: the preview is empty).
    void Show(std::optional<int64_t> id);
    std::optional<int64_t> Shown() const { return shown; }
    // Writes the note if it was changed.
    void StoreNote();

  signals:
    // A version in the list was opened (double-click, Enter).
    void versionPicked(int64_t id);
    // The archive could not answer (its words).
    void failed(const QString& message);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Clear();
    void OnHistoryActivated(QListWidgetItem* item);

    Archive& archive;
    QLabel* diagram;
    QPlainTextEdit* parameters;
    QListWidget* history;
    QPlainTextEdit* note;
    std::optional<int64_t> shown;
    bool noteEdited = false;
    QTimer noteTimer;
};
