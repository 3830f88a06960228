/*
 * Runs one archive import on a worker thread that the constructor starts at once. Run opens its
 * own connection to the archive at archivePath. It hands Import the shared cancel flag, a
 * collector for skipped files and a progress callback. Each progress report and the final result
 * are posted back to this object's thread as queued calls, so the signals are emitted there. The
 * destructor sets cancel and joins, so the thread never outlives the object.
 */
#include "ui/archive/ImportJob.h"

#include <QMetaObject>

#include "archive/Sqlite.h"
#include "midi/ThreadName.h"
#include "model/Report.h"

ImportJob::ImportJob(std::string archivePath, const QStringList& paths, QObject* parent) : QObject(parent) {
    std::vector<std::string> files;
    for (const QString& path : paths) files.push_back(path.toStdString());
    // The thread captures this and may start before the constructor returns; cancel and running
    // are declared before worker, so they are already initialised when it starts.
    worker = std::thread([this, archivePath = std::move(archivePath), files = std::move(files)]() mutable {
        Run(std::move(archivePath), std::move(files));
    });
}

ImportJob::~ImportJob() {
    cancel = true;
    worker.join();
}

void ImportJob::Run(std::string archivePath, std::vector<std::string> paths) {
    NameThisThread("archive-import");
    // What reading the files would show is counted and listed instead.
    const MessageCapture quiet;
    ImportCounts counts;
    QStringList skipped;
    QString failure;
    try {
        Archive::Opened opened = Archive::Open(archivePath);
        if (!opened.archive) {
            failure = QString::fromStdString(opened.message);
        } else {
            ImportOptions options;
            options.cancel = &cancel;
            // skipped is a local taken by reference; it stays valid because Import only calls this
            // before it returns, inside this scope.
            options.skipped = [&skipped](const std::string& path, const std::string& reason) {
                skipped << QString::fromStdString(path + ": " + reason);
            };
            // This callback runs on the worker thread. Its values are copied into the queued call
            // because p need not outlive it, and with this as the context the emit runs on this
            // object's thread.
            options.progress = [this](const ImportProgress& p) {
                QMetaObject::invokeMethod(
                    this,
                    [this, done = p.filesDone, total = p.filesTotal, path = QString::fromStdString(p.path)] {
                        emit progress(done, total, path);
                    },
                    Qt::QueuedConnection);
            };
            counts = opened.archive->Import(paths, options);
        }
    } catch (const std::exception& e) {
        // SQLite's reason (a full disk, a damaged file); the files imported before it stay.
        failure = QString::fromUtf8(e.what());
    }
    // running turns false in the same queued call that emits finished, so Running reads true until
    // the window sees the end. cancelled is read once here, so a Cancel that arrives after the
    // last file is still reported.
    QMetaObject::invokeMethod(
        this,
        [this, counts, skipped, failure, cancelled = cancel.load()] {
            running = false;
            emit finished(counts, skipped, failure, cancelled);
        },
        Qt::QueuedConnection);
}
