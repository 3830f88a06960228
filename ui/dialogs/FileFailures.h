#pragma once
// What opening a batch of files (those named on the command line, or dropped together) reports,
// gathered file by file instead of shown: a batch makes one message at most, naming each file
// that could not be opened and why. While it lives, every message of the program is taken as the
// reason the file being opened failed.

#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "model/Report.h"

class FileFailures {
  public:
    FileFailures();
    ~FileFailures();
    FileFailures(const FileFailures&) = delete;
    FileFailures& operator=(const FileFailures&) = delete;

    // The file whose opening the messages from now on are about.
    void Opening(const QString& path);
    // Gives the message handler back and shows the one message, if any file failed; later
    // messages are shown as ever.
    void Report();

    // Each file that failed, with what was said about it, in order.
    const std::vector<std::pair<QString, std::string>>& Failed() const { return failed; }
    // The message Report shows for the failures.
    static std::string Message(const std::vector<std::pair<QString, std::string>>& failed);

  private:
    MessageHandler previous;
    bool reported = false;
    QString current;
    std::vector<std::pair<QString, std::string>> failed;
};
