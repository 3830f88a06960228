// The main window's open patches kept between runs: the session it keeps and offers again, and the
// patches it reopens from it.
#include "session/PatchHistory.h"
#include "ui/editor/SessionKeeper.h"
#include "ui/editor/VF1main.h"

namespace {

// How far each further window of the program stands from the one before, down and right.
constexpr int kCascadePx = 40;

} // namespace

void VF1main::KeepSession(const std::string& folder) {
    session->Keep(folder);
    // Another window of the program runs: this one is told apart by its title ("Quellin (2)") and
    // stands below and beside the first instead of exactly over it.
    if (const int others = session->OtherWindows(); others > 0) {
        titleBase = QStringLiteral("Quellin (%1)").arg(others + 1);
        ShowComparing();
        move(pos() + QPoint(others * kCascadePx, others * kCascadePx));
    }
}

void VF1main::ResumeSession(const std::string& folder) {
    session->Resume(folder);
}

void VF1main::KeepBanksInSession(std::function<std::vector<KeptBank>()> unsaved,
                                 std::function<bool(const KeptBank&)> restore) {
    session->KeepBanks({std::move(unsaved), std::move(restore)});
}

void VF1main::NoteSessionChange() {
    session->NoteChange();
}

void VF1main::WriteSessionNow() {
    if (session) session->WriteNow();
}

bool VF1main::ReopenKeptPatch(const SessionPatch& kept) {
    history->Leave();
    if (!patchList.LoadFromPatchData(kept.data)) return false;
    InsertPatchRow(QString::fromStdString(kept.from));
    return true;
}
