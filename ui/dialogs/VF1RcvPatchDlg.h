#pragma once
// Shown while a patch is requested and received: sends the request when it opens and shows the
// growing byte count until enough has come for Load. Load accepts, Cancel rejects; the transfer
// checks the count itself.

#include <QDialog>
#include <QTimer>

#include "midi/SysExMessages.h"
#include "ui/widgets/DialogTemplate.h"

class VF1MIDI;

// VF1RcvPatchDlg: the dialog shown while a patch is received.
class VF1RcvPatchDlg : public QDialog {
    Q_OBJECT
  public:
    VF1RcvPatchDlg(VF1MIDI& midi, PatchTarget target, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SendRequest();
    void Tick();

    VF1MIDI& midi;
    const PatchTarget target;
    bool opened = false;
    QTimer timer;
    ControlMap controls;
};
