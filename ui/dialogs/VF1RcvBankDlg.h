#pragma once
// Shown while the unit dumps a bank: the growing byte count, and Load once the expected count
// has come or the dump has ended. Load accepts, Cancel rejects. Or a view of a reception the link
// runs: the count is its ticket's, and Load and Cancel are said on the ticket.

#include <QDialog>
#include <QTimer>

#include <memory>

#include "ui/widgets/DialogTemplate.h"

class LinkTicket;
class VF1MIDI;

// VF1RcvBankDlg: the dialog shown while a bank dump is received.
class VF1RcvBankDlg : public QDialog {
    Q_OBJECT
  public:
    VF1RcvBankDlg(VF1MIDI& midi, int expected, QWidget* parent = nullptr);
    VF1RcvBankDlg(std::shared_ptr<LinkTicket> ticket, int expected, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    VF1RcvBankDlg(int expected, QWidget* parent);
    void Tick();

    VF1MIDI* midi = nullptr;
    std::shared_ptr<LinkTicket> ticket;
    const int expected;
    QTimer timer;
    ControlMap controls;
};
