#pragma once
// Keeps the main window's open patches across runs and crashes (the file of PatchSession.h): at
// start it offers to open again what the last run left edited, and from then on it rewrites the
// file a moment after each change, and at once when asked (the window closing).

#include <QObject>

#include <functional>
#include <string>

#include "ui/editor/PatchSession.h"

class PatchHistory;
class QTimer;
class VF1AlgorithmList;
class VF1PatchListCtrl;

class SessionKeeper : public QObject {
  public:
    // Opens a kept patch as a new row of the patch list; false when it cannot be built.
    using Reopen = std::function<bool(const SessionPatch& kept)>;

    SessionKeeper(VF1AlgorithmList& patches, PatchHistory& history, VF1PatchListCtrl& list, Reopen reopen,
                  QObject* parent);

    // When the last run left edited patches that were never saved or sent in the file at path,
    // asks whether to open them again (Yes opens them after the patches already open, No discards
    // the kept copy); a damaged file is set aside.
    void Resume(const std::string& path);
    // From now on the file at path is rewritten a moment after each change.
    void Keep(const std::string& path);
    // A change the history does not record (a name being typed) is kept a moment later too.
    void NoteChange();
    // Writes the file now. A file that cannot be written says so once and is no longer kept.
    void WriteNow();

  private:
    VF1AlgorithmList& patches;
    PatchHistory& history;
    VF1PatchListCtrl& list;
    Reopen reopen;
    std::string path;
    QTimer* timer = nullptr;
};
