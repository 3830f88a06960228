#pragma once
// Keeps the main window's open patches across runs and crashes (the file of PatchSession.h, one
// per running window, SessionFiles.h): at start it offers to open again what windows that are gone
// left edited, and from then on it rewrites its own file a moment after each change, and at once
// when asked (the window closing).

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/editor/PatchSession.h"

class PatchHistory;
class QTimer;
class VF1AlgorithmList;
class VF1PatchListCtrl;

class SessionLock;

class SessionKeeper : public QObject {
  public:
    // Opens a kept patch as a new row of the patch list; false when it cannot be built.
    using Reopen = std::function<bool(const SessionPatch& kept)>;
    // The bank manager's part: its unsaved banks now, and a kept one put back (false when it has
    // no place for it).
    struct Banks {
        std::function<std::vector<KeptBank>()> unsaved;
        std::function<bool(const KeptBank& kept)> restore;
    };

    SessionKeeper(VF1AlgorithmList& patches, PatchHistory& history, VF1PatchListCtrl& list, Reopen reopen,
                  QObject* parent);
    ~SessionKeeper() override;

    // From now on this window's session is kept in a file of its own in folder (SessionFiles.h),
    // rewritten a moment after each change. A folder that cannot take it says so, with the reason.
    void Keep(const std::string& folder);
    // When windows that are gone (closed or crashed) left edited patches that were never saved or
    // sent in folder, asks once whether to open them again (Yes opens them after the patches
    // already open); either way their sessions are then deleted. Sessions of running windows are
    // never touched; a damaged one is set aside.
    void Resume(const std::string& folder);
    // How many other windows of the program run now (0 before Keep).
    int OtherWindows() const;
    // From now on the bank manager's unsaved banks are kept too, and offered back at the next
    // start, after a crash as after a normal close.
    void KeepBanks(Banks banks);
    // True while this window's session keeps the bank manager's unsaved banks: closing then
    // throws none of them away.
    bool KeepsBanks() const;
    // A change the history does not record (a name being typed, a bank changed) is kept a moment
    // later too.
    void NoteChange();
    // Writes the file now. A file that cannot be written says so once and is no longer kept.
    void WriteNow();
    // The window closes normally: the last write, in which patches opened again from a session and
    // not changed since are no longer offered; unsaved banks are, until they are saved or declined
    // at a start. A session with nothing to offer is deleted.
    void Close();

  private:
    Session Current(bool closing);

    VF1AlgorithmList& patches;
    PatchHistory& history;
    VF1PatchListCtrl& list;
    Reopen reopen;
    Banks banks;
    std::unique_ptr<SessionLock> own;
    std::string folder;
    // The patches opened again from sessions, as they were then.
    std::vector<PatchData> restored;
    QTimer* timer = nullptr;
    int historyListener = 0;
};
