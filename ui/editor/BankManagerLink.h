#pragma once
// What the main window asks of the bank manager. The bank manager window implements it; the main
// window holds a pointer that stays null until one is attached, and skips every call then.

#include "library/VF1Bank.h"
#include "model/PatchLayout.h"

class BankManagerLink {
  public:
    virtual ~BankManagerLink() = default;

    // Either bank has changes that no file holds yet.
    virtual bool HasUnsavedChanges() const = 0;

    // The bank manager is a top-level window of its own.
    virtual void ShowManager() = 0;
    virtual void HideManager() = 0;
    // Brings it to the top of the window order without activating it.
    virtual void RaiseManager() = 0;

    // Puts a patch image into the "Edited Patch" slot ("Patch -> Bank").
    virtual void PutEditedPatch(const PatchImage& image) = 0;

    // Moves the active bank's selection to the next or previous slot, wrapping, and opens that
    // patch in the main window.
    virtual void StepPatch(SlotStep step) = 0;
};
