#pragma once
// The transfers' waits on the user, with the window's dialogs: the receive dialogs run modally,
// the bank send shows its progress dialog while the windows that could start another transfer
// are disabled.

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "midi/TransferDialogs.h"

class VF1SendBankDlg;

class DialogTransfers : public TransferDialogs {
  public:
    // mainWindow (may be null) is disabled during a bank send and owns the receive-patch dialog.
    explicit DialogTransfers(QWidget* mainWindow = nullptr);
    ~DialogTransfers() override;

    bool RunReceivePatch(VF1MIDI& midi, PatchTarget target) override;
    bool RunReceiveBank(VF1MIDI& midi, int expectedBytes) override;
    void BeginSendBank(const int& patchesSent, bool& cancel) override;
    void UpdateSendBank() override;
    void EndSendBank() override;

    // The bank send's progress dialog while a send runs, else null.
    VF1SendBankDlg* SendBankDialog() const { return sendDialog.get(); }

  private:
    void EnableWindows(bool enable);
    // Keeps the progress on screen for ms more, the windows still disabled, unless the user
    // closes it first.
    void HoldProgress(qint64 ms);

    QPointer<QWidget> mainWindow;
    QPointer<QWidget> startedFrom; // the window that was active when the send began
    std::unique_ptr<VF1SendBankDlg> sendDialog;
    QElapsedTimer sendShown;  // since the progress dialog opened
    QElapsedTimer stepShown;  // since the last count was shown
};
