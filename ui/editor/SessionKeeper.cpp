#include "ui/editor/SessionKeeper.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>

#include "model/FileIO.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "session/PatchHistory.h"
#include "ui/editor/SessionFiles.h"
#include "ui/editor/VF1PatchListCtrl.h"

namespace {

constexpr int kSessionDelayMs = 500;

constexpr const char* kSessionQuestion =
    "Patches you edited in the last session were neither saved nor sent.  Do you want to open them again?";
constexpr const char* kSessionWithBanksQuestion =
    "Patches you edited and banks you changed in the last session were neither saved nor sent.  Do you want "
    "to open them again?";
constexpr const char* kSessionBanksQuestion =
    "Banks you changed in the last session were neither saved nor sent.  Do you want to open them again?";
constexpr const char* kDamagedSession =
    "The patches kept from the last session could not be read.  The damaged copy was set aside as \"%s\".";
constexpr const char* kUnkeptSession =
    "The patches you edit cannot be kept for the next session in \"%s\": %s";

// The file's bytes, or false when it is larger than any session this program writes, or no
// regular file (a pipe or device is found out without waiting on it). A session never written
// (its window kept nothing yet) reads as empty.
bool ReadSessionFile(const std::string& path, std::vector<uint8_t>& bytes, bool& missing) {
    const int error = ReadFileQuietly(path, kMaxSessionBytes + 1, bytes, FileKinds::RegularOnly);
    missing = error == ENOENT;
    return error == 0 && bytes.size() <= kMaxSessionBytes;
}

} // namespace

SessionKeeper::SessionKeeper(VF1AlgorithmList& patches_, PatchHistory& history_, VF1PatchListCtrl& list_,
                             Reopen reopen_, QObject* parent)
    : QObject(parent), patches(patches_), history(history_), list(list_), reopen(std::move(reopen_)) {}

SessionKeeper::~SessionKeeper() {
    if (historyListener) history.RemoveListener(historyListener);
}

void SessionKeeper::Resume(const std::string& folder) {
    if (folder.empty()) return;
    std::vector<std::unique_ptr<SessionLock>> gone =
        TakeOverGoneSessions(folder, own ? own->Path() : std::string());
    std::vector<SessionPatch> offered;
    // The kept banks, each with the session it came from.
    std::vector<std::pair<KeptBank, SessionLock*>> offeredBanks;
    for (auto it = gone.begin(); it != gone.end();) {
        std::vector<uint8_t> bytes;
        Session session;
        bool missing = false;
        if (ReadSessionFile((*it)->Path(), bytes, missing) && ParseSession(bytes, session)) {
            for (SessionPatch& kept : session.patches)
                if (kept.edited) offered.push_back(std::move(kept));
            if (banks.restore)
                for (KeptBank& bank : session.banks) offeredBanks.emplace_back(std::move(bank), it->get());
            ++it;
        } else if (missing) {
            ++it;
        } else {
            const std::string aside = SetSessionAside((*it)->Path());
            (*it)->Discard();
            ShowMessage(Format(kDamagedSession, aside.c_str()), MessageStyle::Warning);
            it = gone.erase(it);
        }
    }
    const char* question = offeredBanks.empty() ? kSessionQuestion
                           : offered.empty()    ? kSessionBanksQuestion
                                                : kSessionWithBanksQuestion;
    // The sessions that stay, each with the banks that found no place.
    std::vector<std::pair<SessionLock*, Session>> keep;
    if ((!offered.empty() || !offeredBanks.empty()) && ShowMessage(question, MessageStyle::Question) == 1) {
        for (const SessionPatch& kept : offered) {
            if (!reopen(kept)) continue;
            // Still edited: what it was opened, saved or sent as is what Compare shows.
            history.SetReference(patches.GetCurrentIndex(), kept.stored);
            restored.push_back(kept.data);
        }
        // The bank manager has two places: a session with a bank that finds none stays, offered
        // again at the next start with that bank alone (its patches are open here now).
        for (const auto& [bank, from] : offeredBanks) {
            if (banks.restore(bank)) continue;
            auto at = std::find_if(keep.begin(), keep.end(), [from = from](const auto& k) { return k.first == from; });
            if (at == keep.end()) at = keep.insert(keep.end(), {from, Session{}});
            at->second.banks.push_back(bank);
        }
        // Their sessions go once this window's own holds them; without one of its own they stay.
        WriteNow();
        if (!own) return;
        for (const auto& [lock, left] : keep)
            WriteFileReplacing(lock->Path(), SessionBytes(left), FileKinds::RegularOnly);
    }
    for (const auto& session : gone)
        if (std::none_of(keep.begin(), keep.end(), [&](const auto& k) { return k.first == session.get(); }))
            session->Discard();
}

void SessionKeeper::Keep(const std::string& folder_) {
    if (folder_.empty()) return;
    folder = folder_;
    if (!own) {
        int error = 0;
        own = ClaimSession(folder, error);
        if (!own) {
            ShowMessage(Format(kUnkeptSession, folder.c_str(), FileErrorText(error).c_str()),
                        MessageStyle::Error);
            return;
        }
    }
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kSessionDelayMs);
        connect(timer, &QTimer::timeout, this, &SessionKeeper::WriteNow);
        historyListener = history.AddListener([this] { timer->start(); });
    }
    timer->start();
}

void SessionKeeper::KeepBanks(Banks banks_) {
    banks = std::move(banks_);
}

int SessionKeeper::OtherWindows() const {
    return own ? RunningWindows(folder, own->Path()) : 0;
}

bool SessionKeeper::KeepsBanks() const {
    return own && banks.unsaved;
}

void SessionKeeper::NoteChange() {
    if (timer) timer->start();
}

Session SessionKeeper::Current(bool closing) {
    history.Flush();
    Session session;
    session.current = std::max(patches.GetCurrentIndex(), 0);
    for (int i = 0; i < patches.GetCount() && i < history.PatchCount(); ++i) {
        SessionPatch kept;
        kept.data = history.EditedState(i);
        kept.stored = history.Reference(i);
        kept.edited = history.IsEdited(i);
        // Offered once already, and left as it came back: not asked about again.
        if (closing && std::find(restored.begin(), restored.end(), kept.data) != restored.end())
            kept.edited = false;
        kept.from = list.Text(i, VF1PatchListCtrl::kFromColumn).toStdString();
        session.patches.push_back(std::move(kept));
    }
    if (banks.unsaved) session.banks = banks.unsaved();
    return session;
}

void SessionKeeper::WriteNow() {
    if (!own) return;
    if (timer) timer->stop();
    // A session that cannot be written says so once, then is no longer kept.
    if (!WriteFileReplacing(own->Path(), SessionBytes(Current(false)), FileKinds::RegularOnly)) own.reset();
}

void SessionKeeper::Close() {
    if (!own) return;
    if (timer) timer->stop();
    const Session session = Current(true);
    const bool offers = !session.banks.empty() ||
                        std::any_of(session.patches.begin(), session.patches.end(),
                                    [](const SessionPatch& p) { return p.edited; });
    if (!offers) own->Discard();
    else WriteFileReplacing(own->Path(), SessionBytes(session), FileKinds::RegularOnly);
    own.reset();
}
