// The main window's sound-design tools: the Mutate panel, the Morph and Hill-climb windows, the
// patches they put in or keep, and the blocks locked against them.
#include <QMenu>
#include <QScreen>

#include <vector>

#include "session/PatchHistory.h"
#include "ui/editor/DesignEdits.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXButtonWnd.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1HillClimbDlg.h"
#include "ui/editor/VF1MorphDlg.h"
#include "ui/editor/VF1MutateDlg.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"

namespace {

// Between the window and a sound-design window beside it.
constexpr int kDesignWindowGap = 8;

} // namespace

void VF1main::AddDesignActions(QMenu& menu) {
    menu.addAction(QStringLiteral("Mutate..."), this, [this] { OpenMutate(); });
    menu.addAction(QStringLiteral("Morph..."), this, [this] { OpenMorph(); });
    menu.addAction(QStringLiteral("Hill-climb..."), this, [this] { OpenHillClimb(); });
}

void VF1main::PlaceDesignWindow(QWidget* tool) const {
    // Beside the window, so that the diagram and the list stay in sight; below it where the screen
    // has no room at its side; else where the desktop puts it.
    const QRect main = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const QSize size = tool->frameGeometry().size().expandedTo(tool->size());
    const QPoint right(main.right() + 1 + kDesignWindowGap, main.top());
    const QPoint below(main.left(), main.bottom() + 1 + kDesignWindowGap);
    if (screen.contains(QRect(right, size))) tool->move(right);
    else if (screen.contains(QRect(below, size))) tool->move(below);
}

VF1MutateDlg* VF1main::OpenMutate() {
    if (mutatePanel == nullptr) {
        mutatePanel = new VF1MutateDlg(*this);
        PlaceDesignWindow(mutatePanel);
    }
    mutatePanel->Refresh();
    mutatePanel->show();
    mutatePanel->raise();
    mutatePanel->activateWindow();
    return mutatePanel;
}

VF1MorphDlg* VF1main::OpenMorph() {
    history->Flush();
    const VF1Algorithm* current = patchList.GetCurrent();
    std::vector<MorphPartner> partners;
    for (int row = 0; row < patchList.GetCount(); ++row) {
        VF1Algorithm* patch = patchList.GetAt(row);
        if (row == patchList.GetCurrentIndex() || patch->GetNumber() != current->GetNumber()) continue;
        const QString name = QString::fromLatin1(patch->GetName().c_str());
        // Its file's name where it has one: two patches of one name from two files differ there.
        const QString file = FileNameOf(patch);
        const QString from = file.isEmpty() ? patchListView->Text(row, VF1PatchListCtrl::kFromColumn) : file;
        QString label =
            QStringLiteral("%1  %2").arg(row + 1).arg(name.isEmpty() ? QStringLiteral("(no name)") : name);
        if (!from.isEmpty()) label += QStringLiteral("  (%1)").arg(from);
        partners.push_back({row, label, patch->GetPatchData()});
    }
    auto* morph = new VF1MorphDlg(*this, std::move(partners));
    morph->setAttribute(Qt::WA_DeleteOnClose);
    designSession = morph;
    PlaceDesignWindow(morph);
    morph->show();
    return morph;
}

VF1HillClimbDlg* VF1main::OpenHillClimb() {
    history->Flush();
    auto* climb = new VF1HillClimbDlg(*this);
    climb->setAttribute(Qt::WA_DeleteOnClose);
    designSession = climb;
    PlaceDesignWindow(climb);
    climb->show();
    return climb;
}

void VF1main::CloseDesignWindows() {
    // Every one open, not only the last: Morph and Hill-climb each open as often as they are asked.
    qDeleteAll(findChildren<VF1MorphDlg*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<VF1HillClimbDlg*>(Qt::FindDirectChildrenOnly));
    delete mutatePanel.data();
}

bool VF1main::IsBlockLocked(int block) const {
    const VF1Algorithm* patch = patchList.GetCurrent();
    return patch && locks.IsLocked(patchList.GetCurrentIndex(), *patch, block);
}

void VF1main::SetBlockLocked(int block, bool locked) {
    VF1Algorithm* patch = patchList.GetCurrent();
    if (patch == nullptr) return;
    locks.SetLocked(patchList.GetCurrentIndex(), *patch, block, locked);
    if (diagram)
        for (const auto& pair : diagram->GetPairs())
            if (pair->button->GetId() == VF1FXButton::kFirstId + block)
                pair->button->SetLocked(IsBlockLocked(block));
    emit diagramChanged();
}

DesignLocks VF1main::CurrentLocks() const {
    const VF1Algorithm* patch = patchList.GetCurrent();
    return patch ? locks.For(patchList.GetCurrentIndex(), *patch) : DesignLocks{};
}

bool VF1main::PutDesigned(const std::string& label, const PatchData& data) {
    return PutDesignedPatch(*history, label, data);
}

bool VF1main::KeepPatch(const PatchData& from, const PatchData& kept) {
    history->Flush();
    const int current = patchList.GetCurrentIndex();
    if (!patchList.LoadFromPatchData(kept)) return false;
    const int row = patchList.GetCount() - 1;
    VF1Algorithm* patch = patchList.GetAt(row);
    // The list's current patch stays the one the window shows.
    patchList.Select(current);
    history->PatchAddedAsChange(*patch, from, "Hill-climb");
    patchListView->InsertRow(row, QString::fromLatin1(patch->GetDisplayName()),
                             QString::fromLatin1(patch->GetName().c_str()), QStringLiteral("climb"));
    emit patchKept(row, from);
    return true;
}
