#pragma once
// Shown while a patch is requested and received: sends the request when it opens and shows the
// growing byte count until enough has come for Load. Load accepts, Cancel rejects; the transfer
// checks the count itself. Or a view of a reception the link runs: the link sends the request,
// the count is the ticket's, and Load and Cancel are said on the ticket; the dialog closes with
// either, and its owner takes the outcome.

#include <QDialog>
#include <QTimer>

#include <memory>

#include "midi/SysExMessages.h"
#include "ui/widgets/DialogTemplate.h"

class LinkTicket;
class VF1MIDI;

// VF1RcvPatchDlg: the dialog shown while a patch is received.
class VF1RcvPatchDlg : public QDialog {
    Q_OBJECT
  public:
    VF1RcvPatchDlg(VF1MIDI& midi, PatchTarget target, QWidget* parent = nullptr);
    VF1RcvPatchDlg(std::shared_ptr<LinkTicket> ticket, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    explicit VF1RcvPatchDlg(QWidget* parent);
    void SendRequest();
    void Tick();

    VF1MIDI* midi = nullptr;
    std::shared_ptr<LinkTicket> ticket;
    PatchTarget target;
    bool opened = false;
    QTimer timer;
    ControlMap controls;
};
