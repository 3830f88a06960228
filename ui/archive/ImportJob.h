#pragma once
// An import the archive window runs while the user goes on working: a thread of its own with a
// connection of its own to the archive, telling its progress after each file and its counts at
// the end, on the window's thread. Cancel stops it after the file it is in; each file is one
// transaction, so what was imported stays.

#include <QObject>
#include <QStringList>

#include <atomic>
#include <string>
#include <thread>

#include "archive/Archive.h"

class ImportJob : public QObject {
    Q_OBJECT
  public:
    // Starts at once.
    ImportJob(std::string archivePath, const QStringList& paths, QObject* parent = nullptr);
    // Cancels what is still running and waits for it.
    ~ImportJob() override;

    void Cancel() { cancel = true; }
    bool Running() const { return running; }

  signals:
    void progress(int filesDone, int filesTotal, const QString& path);
    // At the end, on the window's thread: the counts, the files passed over with why, and the
    // failure that stopped it (empty when none).
    void finished(const ImportCounts& counts, const QStringList& skipped, const QString& failure,
                  bool cancelled);

  private:
    void Run(std::string archivePath, std::vector<std::string> paths);

    std::atomic<bool> cancel = false;
    bool running = true;
    std::thread worker;
};
