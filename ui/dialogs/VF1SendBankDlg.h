#pragma once
// The bank send's progress: patches sent of 202 and a Cancel that the send sees between chunks.
// Modeless and on top; the send creates, refreshes and destroys it. Or a view of a bank send the
// link runs: the count is its ticket's, read as it grows, and Cancel is said on the ticket.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "ui/widgets/DialogTemplate.h"

class LinkTicket;

// VF1SendBankDlg: the progress dialog of a bank being sent.
class VF1SendBankDlg : public QDialog {
    Q_OBJECT
  public:
    // A unit that takes a bank at once (the built-in virtual unit) would show the progress for no
    // time at all: the last count stays kEndShownMs at least, and the dialog kShortestShownMs in
    // all.
    static constexpr qint64 kEndShownMs = 400;
    static constexpr qint64 kShortestShownMs = 800;

    VF1SendBankDlg(const int& counter, bool& cancelFlag, QWidget* parent = nullptr);
    VF1SendBankDlg(std::shared_ptr<LinkTicket> ticket, QWidget* parent = nullptr);

    // Shows the counter as it is now.
    void Refresh();
    // Cancel, Escape: the send stops after the chunk in progress.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    // A window without a caption, lime on the lime display behind it: a dark green frame shows
    // where it is.
    void paintEvent(QPaintEvent* event) override;

  private:
    VF1SendBankDlg(std::function<int()> counter, std::function<void()> cancel, QWidget* parent);
    void ShowCounter();

    std::function<int()> counter;
    std::function<void()> cancel;
    QTimer refresh;
    ControlMap controls;
};
