#pragma once
// The archive window's results table: rows in the unit's display colours, whole rows selected,
// its keys (Enter opens, Space auditions, F favourite, T tags, H hides, S similar, Delete
// removes) and its context menu handed to the window as requests, and its rows dragged out as
// patches: onto a bank list's slot they go in (Ctrl: over it), onto the main window's patch list
// they open.

#include <QTableView>

#include <functional>
#include <vector>

#include "model/PatchLayout.h"

class ArchiveView : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 15;

    explicit ArchiveView(QWidget* parent = nullptr);

    // The rows selected, in the order shown.
    std::vector<int> SelectedRows() const;
    // The images a drag of the selected rows carries (the window builds them).
    void SetDragImages(std::function<std::vector<PatchImage>()> images) { dragImages = std::move(images); }

  signals:
    void openRequested();
    void auditionRequested();
    void favouriteRequested();
    void tagRequested();
    void hideRequested();
    void similarRequested();
    void removeRequested();
    void menuRequested(const QPoint& globalPosition);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supported) override;

  private:
    std::function<std::vector<PatchImage>()> dragImages;
};
