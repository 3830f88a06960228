#pragma once
// Patches dragged out of the archive window. Onto a bank list's row they go in as a patch from the
// other bank does (inserted; Ctrl: over the row); onto the main window's patch list they open. Like
// a bank list's drag record, the data travels inside this process only: a drop is taken only when
// it is this very object, never bytes another program put under the same type.

#include <QMimeData>

#include <functional>
#include <vector>

#include "model/PatchLayout.h"

class QWidget;

class PatchDragData : public QMimeData {
    Q_OBJECT
  public:
    static constexpr const char* kMimeType = "application/x-quellin-patches";

    // The images, in the order they were shown.
    explicit PatchDragData(std::vector<PatchImage> images);

    // The data of a drag that started in this process, or null.
    static const PatchDragData* From(const QMimeData* data);

    const std::vector<PatchImage>& Images() const { return images; }

  private:
    std::vector<PatchImage> images;
};

// Makes widget take drops of dragged patches and hand their images to open once the drop has been
// answered (so that what open shows does not hold the drag).
void AcceptPatchDrops(QWidget* widget, std::function<void(const std::vector<PatchImage>& images)> open);
