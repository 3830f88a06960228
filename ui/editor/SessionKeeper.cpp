#include "ui/editor/SessionKeeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "model/FileIO.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "ui/editor/PatchHistory.h"
#include "ui/editor/VF1PatchListCtrl.h"

namespace {

constexpr int kSessionDelayMs = 500;

constexpr const char* kSessionQuestion =
    "Patches you edited in the last session were neither saved nor sent.  Do you want to open them again?";
constexpr const char* kDamagedSession =
    "The patches kept from the last session could not be read.  The damaged copy was set aside as \"%s\".";

// The file's bytes, or false when it is larger than any session this program writes.
bool ReadSessionFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return ReadFileQuietly(path, kMaxSessionBytes + 1, bytes) == 0 && bytes.size() <= kMaxSessionBytes;
}

} // namespace

SessionKeeper::SessionKeeper(VF1AlgorithmList& patches_, PatchHistory& history_, VF1PatchListCtrl& list_,
                             Reopen reopen_, QObject* parent)
    : QObject(parent), patches(patches_), history(history_), list(list_), reopen(std::move(reopen_)) {}

void SessionKeeper::Resume(const std::string& from) {
    if (from.empty() || !QFileInfo::exists(QString::fromStdString(from))) return;
    std::vector<uint8_t> bytes;
    Session session;
    if (!ReadSessionFile(from, bytes) || !ParseSession(bytes, session)) {
        const std::string aside = from + ".damaged";
        QFile::remove(QString::fromStdString(aside));
        QFile::rename(QString::fromStdString(from), QString::fromStdString(aside));
        ShowMessage(Format(kDamagedSession, aside.c_str()), MessageStyle::Warning);
        return;
    }
    const bool anyEdited = std::any_of(session.patches.begin(), session.patches.end(),
                                       [](const SessionPatch& p) { return p.edited; });
    if (!anyEdited) return;
    if (ShowMessage(kSessionQuestion, MessageStyle::Question) != 1) {
        QFile::remove(QString::fromStdString(from));
        return;
    }
    for (const SessionPatch& kept : session.patches) {
        if (!kept.edited || !reopen(kept)) continue;
        // Still edited: what it was opened, saved or sent as is what Compare shows.
        history.SetReference(patches.GetCurrentIndex(), kept.stored);
    }
}

void SessionKeeper::Keep(const std::string& to) {
    path = to;
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kSessionDelayMs);
        connect(timer, &QTimer::timeout, this, &SessionKeeper::WriteNow);
        connect(&history, &PatchHistory::changed, timer, qOverload<>(&QTimer::start));
    }
    timer->start();
}

void SessionKeeper::NoteChange() {
    if (timer) timer->start();
}

void SessionKeeper::WriteNow() {
    if (path.empty()) return;
    if (timer) timer->stop();
    history.Flush();
    Session session;
    session.current = std::max(patches.GetCurrentIndex(), 0);
    for (int i = 0; i < patches.GetCount() && i < history.PatchCount(); ++i) {
        SessionPatch kept;
        kept.data = history.EditedState(i);
        kept.stored = history.Reference(i);
        kept.edited = history.IsEdited(i);
        kept.from = list.Text(i, VF1PatchListCtrl::kFromColumn).toStdString();
        session.patches.push_back(std::move(kept));
    }
    const QFileInfo file(QString::fromStdString(path));
    // The state folder is the user's alone.
    QDir().mkpath(file.absolutePath());
    QFile::setPermissions(file.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A session that cannot be written says so once, then is no longer kept.
    if (!WriteFileReplacing(path, SessionBytes(session))) path.clear();
}
