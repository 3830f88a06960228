/*
 * Wraps dragged patch images in a mime object and makes widgets accept them. A drop is recognised
 * by the object's type, not by the format's bytes.
 */
#include "ui/widgets/PatchDrag.h"

#include "ui/widgets/FileDrops.h"

PatchDragData::PatchDragData(std::vector<PatchImage> images_) : images(std::move(images_)) {
    // The empty payload only announces the format; the images travel in the object itself.
    setData(QString::fromLatin1(kMimeType), QByteArray());
}

const PatchDragData* PatchDragData::From(const QMimeData* data) {
    return qobject_cast<const PatchDragData*>(data);
}

void AcceptPatchDrops(QWidget* widget, std::function<void(const std::vector<PatchImage>& images)> open) {
    AcceptDrops(widget, [open = std::move(open)](const QMimeData* data) -> std::function<void()> {
        const PatchDragData* patches = PatchDragData::From(data);
        if (patches == nullptr) return {};
        return [open, images = patches->Images()] { open(images); };
    });
}
