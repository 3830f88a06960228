#pragma once
// The window's link to the archive: opens it at start for recording and hands what the main window
// and the bank manager see of patches (opened, received, saved, sent; banks loaded, received,
// saved, sent) to its recorder, whose own thread writes them. Opening a patch and its save are the
// ends of a version: a save or send of an edited patch links it to the patch it was opened as.
//
// When the archive can't be opened, or a write fails, the user is told once in the run; the
// window works on as it does without an archive.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "archive/ArchiveRecorder.h"

class ArchiveWindow;
class QWidget;
class VF1BankDlg;
class VF1MIDI;
class VF1main;

class ArchiveLink : public QObject {
    Q_OBJECT
  public:
    // Opens the archive at path (on this thread, so that a failure is known at once) and starts
    // its writer.
    explicit ArchiveLink(std::string path, QObject* parent = nullptr);
    // Writes what is queued, then stops the writer.
    ~ArchiveLink() override;

    // Records what the two windows see from now on, and opens the archive window when either asks
    // (auditions go to the unit through the window's edit session; exports take midi's device ID).
    void Watch(VF1main& window, VF1BankDlg& manager, VF1MIDI& midi);

    // The archive window above owner, made on first use with a connection of its own. An archive
    // that can't be opened is said; a damaged one is set aside and a new one started only when
    // the user says so. Null when there is no window.
    ArchiveWindow* OpenWindow(QWidget* owner);
    ArchiveWindow* Window() const;
    // Where the archive window keeps its size and place between runs (empty: not kept).
    void SetPlaceFile(std::string path) { placeFile = std::move(path); }

    const std::string& Path() const { return path; }
    // Null when the archive could not be opened.
    ArchiveRecorder* Recorder() const { return recorder.get(); }
    // Why it could not be opened (None: it is open).
    ArchiveOpenFailure Failure() const { return failure; }
    // Tells the user, once, that the archive could not be opened (nothing when it is open).
    void TellFailure();
    // Tries again (after the archive was set aside, say): true once it is open.
    bool Reopen();
    // Waits until what was handed over so far is written.
    void Flush();

    // Where the unit is, for a sighting: the remembered name of the MIDI In or Out device, and the
    // slot (kEditBufferSlot: the edit buffer; none: a whole bank, whose patches carry their own).
    static Place DevicePlace(std::optional<int> slot, bool input);

  private:
    void Start();
    // Shown once in a run, whatever it is.
    void TellOnce(const std::string& message);

    std::string path;
    std::unique_ptr<ArchiveRecorder> recorder;
    ArchiveOpenFailure failure = ArchiveOpenFailure::None;
    std::string failureMessage;
    bool told = false;
    VF1main* editor = nullptr;
    VF1MIDI* midi = nullptr;
    QPointer<ArchiveWindow> archiveWindow;
    std::string placeFile;
};
