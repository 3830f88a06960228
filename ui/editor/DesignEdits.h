#pragma once
// How the sound-design tools change the current patch: the patch they made goes in as one step of
// its history, and with real-time editing on the unit hears what changed as the design functions
// plan it (design/PatchChanges.h): one block message for one changed block, the patch send of
// Auto-send for more; while a morph is dragged, only what changed since the last message and no
// more than the wire carries (design/DragSender.h).

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "model/PatchLayout.h"

class DragSender;
class EditSession;
class PatchHistory;

// Puts data in place of the current patch as one step named label and sends the unit what it has
// to hear of it. False when data is the patch as it is.
// The unit hears it through the history's session.
bool PutDesignedPatch(PatchHistory& history, const std::string& label, const PatchData& data);

// A morph dragged: the current patch moved from A, where it stood when B was chosen, toward B. A
// drag begins with its first move and ends when the slider is let go; what it changed is one step.
class MorphDrag : public QObject {
    Q_OBJECT
  public:
    // What the unit hears goes through the history's session.
    explicit MorphDrag(PatchHistory& history, QObject* parent = nullptr);
    ~MorphDrag() override;

    // b is the far end; A is the current patch as it is now (a comparison ends first).
    void Start(const PatchData& b);
    // The current patch becomes A moved fraction (0..1) of the way to B.
    void MoveTo(double fraction);
    // The drag has ended: what it changed becomes one step named "Morph".
    void EndDrag();
    // Ends the drag and waits, as the wire allows, until the unit holds the patch shown.
    void Finish();

    bool Started() const { return started; }
    bool Dragging() const { return dragFrom.has_value(); }
    const PatchData& A() const { return a; }
    // The unit holds the patch shown, or real-time editing is off and it follows nothing.
    bool Settled() const;

  signals:
    // What the drag sent at once, bytes in all, has gone to the driver.
    void planSent(int bytes);

  private:
    // Sends what the unit has not heard yet if the wire is free, else asks again once it is.
    void Pump();
    double Now() const;

    PatchHistory& history;
    EditSession& session;
    bool started = false;
    PatchData a{};
    PatchData b{};
    std::optional<PatchData> dragFrom;
    std::unique_ptr<DragSender> sender;
    QTimer wake;
    QElapsedTimer clock;
};
