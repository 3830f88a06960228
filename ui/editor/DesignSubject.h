#pragma once
// What the sound-design windows (Mutate, Morph, Hill-climb) work on: the current patch of the
// window that opened them, its block locks, its history, the way a designed patch goes in and the
// way a candidate is heard. The windows depend on this, not on the main window, which is one
// implementation of it.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "design/Mutate.h"
#include "model/PatchLayout.h"

class BlockLocks;
class PatchHistory;
class VF1Algorithm;
class EditSession;

class DesignSubject {
  public:
    virtual ~DesignSubject() = default;

    // The window the design windows stand beside (their parent).
    virtual QWidget* DesignParent() = 0;
    virtual VF1Algorithm* CurrentPatch() const = 0;
    virtual int OpenPatchCount() const = 0;
    virtual BlockLocks& Locks() = 0;
    virtual bool IsBlockLocked(int block) const = 0;
    virtual DesignLocks CurrentLocks() const = 0;
    virtual PatchHistory& History() = 0;
    // The edit session the patch is open in: a morph drag and an audition send through it.
    virtual EditSession& Session() = 0;
    // A designed patch in place of the current one: one step, heard as a change is.
    virtual bool PutDesigned(const std::string& label, const PatchData& data) = 0;
    // A kept candidate as a new open patch whose history holds the change from from.
    virtual bool KeepPatch(const PatchData& from, const PatchData& kept) = 0;
    // Runs changed on context's thread each time the current patch, its diagram or its locks
    // changed.
    virtual void WhenSubjectChanges(QObject* context, std::function<void()> changed) = 0;
};
