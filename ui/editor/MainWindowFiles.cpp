// The main window's patch files: which file each open patch belongs to, what Load and Save offer,
// and their keys.
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>

#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"

void VF1main::SetUpFileKeys() {
    // The keys every desktop program has; Ctrl+Q and Ctrl+W close as the close box does, with the
    // question about unsaved banks.
    const auto onKeys = [this](QKeySequence::StandardKey keys, void (VF1main::*action)()) {
        for (const QKeySequence& sequence : QKeySequence::keyBindings(keys))
            connect(new QShortcut(sequence, this), &QShortcut::activated, this, action);
    };
    onKeys(QKeySequence::Open, &VF1main::LoadPatch);
    onKeys(QKeySequence::Save, &VF1main::SavePatch);
    for (const QKeySequence& sequence : {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, [this] { close(); });
}

void VF1main::NoteFile(const QString& path) {
    const QFileInfo file(path);
    if (const VF1Algorithm* patch = patchList.GetCurrent()) {
        patchFiles[patch] = file.absoluteFilePath();
        // Two patches of one name from two files are told apart by their files.
        patchListView->SetToolTip(patchList.GetCurrentIndex(), VF1PatchListCtrl::kFromColumn,
                                  file.absoluteFilePath());
    }
    lastFolder = file.absolutePath();
}

QString VF1main::FileNameOf(const VF1Algorithm* patch) const {
    const auto found = patchFiles.find(patch);
    return found != patchFiles.end() ? QFileInfo(found->second).fileName() : QString();
}

QString VF1main::SuggestedSavePath() const {
    const auto found = patchFiles.find(patchList.GetCurrent());
    return found != patchFiles.end() ? found->second : lastFolder;
}
