/*
 * Lets a widget take drops through an event filter the widget owns: on each drag enter, drag move
 * and drop the taker is asked about the data, and data it takes is accepted as a copy. A drop's
 * action is queued on a zero-delay timer, so it runs only after the drop event has returned.
 * AcceptFileDrops builds such a taker from the local file paths a drag carries.
 */
#include "ui/widgets/FileDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DropFilter : public QObject {
  public:
    DropFilter(QWidget* widget, DropTaker taker_) : QObject(widget), taker(std::move(taker_)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Not taken: returning false leaves the event to the widget itself or to another
            // filter on it.
            if (!taker(drag->mimeData())) return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::function<void()> action = taker(drop->mimeData());
            if (!action) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The filter is the timer's context, so if the widget and its filter go before the
            // timer fires, the action is not run.
            QTimer::singleShot(0, this, std::move(action));
            return true;
        }
        default:
            return false;
        }
    }

  private:
    DropTaker taker;
};

} // namespace

QStringList DroppedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile());
    return paths;
}

void AcceptDrops(QWidget* widget, DropTaker taker) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(new DropFilter(widget, std::move(taker)));
}

void AcceptFileDrops(QWidget* widget, std::function<void(const QStringList& paths)> open) {
    AcceptDrops(widget, [open = std::move(open)](const QMimeData* data) -> std::function<void()> {
        const QStringList paths = DroppedFiles(data);
        if (paths.isEmpty()) return {};
        return [open, paths] { open(paths); };
    });
}
