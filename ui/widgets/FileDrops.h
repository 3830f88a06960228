#pragma once
// Drops onto a window's parts: files dragged in from a file manager, and any data a window takes.

#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

// The local files a drag carries; empty for anything else.
QStringList DroppedFiles(const QMimeData* data);

// What a drop of data does: the action to run once the drop has been answered, or none when the
// data is not taken.
using DropTaker = std::function<std::function<void()>(const QMimeData* data)>;
// Makes widget take the drops taker takes, always as a copy, and run their action once the drop
// has been answered (so a message box the action shows does not hold the drag). Several takers may
// stand on one widget; each passes over what it does not take.
void AcceptDrops(QWidget* widget, DropTaker taker);

// Makes widget take drops of files and hand them to open once the drop has been answered (so a
// message box that open shows does not hold the file manager's drag). Files are always taken as
// a copy: a file manager must never delete a file it thinks was moved.
void AcceptFileDrops(QWidget* widget, std::function<void(const QStringList& paths)> open);
