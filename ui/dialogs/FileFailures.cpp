#include "ui/dialogs/FileFailures.h"

#include <QFileInfo>

namespace {
constexpr const char* kFailedFiles = "These files could not be opened:";
} // namespace

FileFailures::FileFailures() {
    previous = SetMessageHandler([this](const std::string& text, MessageStyle) {
        // A file's first word on the matter is its reason; a second (rare) joins it.
        if (!failed.empty() && failed.back().first == current) failed.back().second += "  " + text;
        else failed.emplace_back(current, text);
        return 1;
    });
}

FileFailures::~FileFailures() {
    if (!reported) SetMessageHandler(previous);
}

void FileFailures::Opening(const QString& path) {
    current = path;
}

void FileFailures::Report() {
    if (reported) return;
    reported = true;
    SetMessageHandler(previous);
    if (!failed.empty()) ShowMessage(Message(failed), MessageStyle::Error);
}

std::string FileFailures::Message(const std::vector<std::pair<QString, std::string>>& failed) {
    std::string message = kFailedFiles;
    message += "\n";
    for (const auto& [path, why] : failed) {
        std::string reason = why;
        for (char& c : reason)
            if (c == '\n') c = ' ';
        // Paragraph breaks in the reason become one blank, not three.
        for (size_t at; (at = reason.find("   ")) != std::string::npos;) reason.erase(at, 1);
        message += "\n" + QFileInfo(path).fileName().toStdString() + ": " + reason;
    }
    return message;
}
