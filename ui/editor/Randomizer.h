#pragma once
// Randomize "Effect" and "Patch": random values for the selected block (never the Master) or for
// every block but the Master. Each is one step of the patch's history, and the unit hears it
// once, not once per value: with real-time editing on, the block goes out whole, or the patch
// through the window's auto-send step.
//
// A locked block (BlockLocks) keeps its values: "Effect" leaves it alone, "Patch" passes it by,
// and a variable-position block randomised into the locked one's place goes back to its own.

#include <functional>

#include "design/Mutate.h"

class PatchHistory;
class VF1Algorithm;
class EditSession;

class Randomizer {
  public:
    // sendPatch: the window's auto-send step.
    Randomizer(PatchHistory& history, EditSession& session, std::function<void()> sendPatch);

    void RandomizeEffect(VF1Algorithm& patch, const DesignLocks& locks);
    void RandomizePatch(VF1Algorithm& patch, const DesignLocks& locks);

    // The window reports a variable-position effect that moved the other one here first. While a
    // randomiser runs, the move is noted rather than sent, and true comes back: the unit hears of
    // it once the randomiser has finished.
    bool NoteMove(bool moved);

  private:
    // Runs randomise with real-time editing off; true if a variable-position effect moved the
    // other one meanwhile.
    bool RunQuietly(VF1Algorithm& patch, const DesignLocks& locks, const std::function<void()>& randomise);

    PatchHistory& history;
    EditSession& session;
    std::function<void()> sendPatch;
    bool running = false;
    bool moved = false;
};
