#include "ui/dialogs/DialogTransfers.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include "ui/dialogs/VF1RcvBankDlg.h"
#include "ui/dialogs/VF1RcvPatchDlg.h"
#include "ui/dialogs/VF1SendBankDlg.h"

namespace {

// Each count of a bank send stays at least kStepShownMs (the last one and the dialog as long as
// VF1SendBankDlg says). A unit at MIDI speed takes seconds per count and waits for none.
constexpr qint64 kStepShownMs = 40;
constexpr qint64 kEndShownMs = VF1SendBankDlg::kEndShownMs;
constexpr qint64 kShortestSendShownMs = VF1SendBankDlg::kShortestShownMs;

} // namespace

DialogTransfers::DialogTransfers(QWidget* mainWindow_) : mainWindow(mainWindow_) {}

DialogTransfers::~DialogTransfers() = default;

bool DialogTransfers::RunReceivePatch(VF1MIDI& midi, PatchTarget target) {
    VF1RcvPatchDlg dialog(midi, target, mainWindow);
    return dialog.exec() == QDialog::Accepted;
}

bool DialogTransfers::RunReceiveBank(VF1MIDI& midi, int expectedBytes) {
    VF1RcvBankDlg dialog(midi, expectedBytes, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void DialogTransfers::BeginSendBank(const int& patchesSent, bool& cancel) {
    startedFrom = QApplication::activeWindow();
    sendDialog = std::make_unique<VF1SendBankDlg>(patchesSent, cancel, startedFrom);
    sendDialog->show();
    EnableWindows(false);
    // The progress dialog is a window of its own: it stays usable while its parent is disabled,
    // so its Cancel is the one thing that takes input during the send.
    sendDialog->setEnabled(true);
    sendShown.start();
    stepShown.start();
}

void DialogTransfers::UpdateSendBank() {
    if (!sendDialog) return;
    HoldProgress(kStepShownMs - stepShown.elapsed());
    if (!sendDialog) return;
    sendDialog->Refresh();
    stepShown.start();
    // Repaints the count and lets a click on Cancel through between chunks.
    QCoreApplication::processEvents();
}

void DialogTransfers::EndSendBank() {
    // The end is seen too: the last count stays a moment, and the windows stay disabled meanwhile,
    // so that a second click on Send is not a second send.
    if (sendDialog && sendDialog->isVisible()) {
        sendDialog->Refresh();
        HoldProgress(std::max(kEndShownMs, kShortestSendShownMs - sendShown.elapsed()));
    }
    EnableWindows(true);
    if (sendDialog) sendDialog->hide();
    sendDialog.reset();
    startedFrom = nullptr;
}

void DialogTransfers::HoldProgress(qint64 ms) {
    if (ms <= 0 || !sendDialog || !sendDialog->isVisible()) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    QObject::connect(sendDialog.get(), &QDialog::rejected, &loop, &QEventLoop::quit);
    loop.exec();
}

void DialogTransfers::EnableWindows(bool enable) {
    if (startedFrom) startedFrom->setEnabled(enable);
    if (mainWindow) mainWindow->setEnabled(enable);
}
