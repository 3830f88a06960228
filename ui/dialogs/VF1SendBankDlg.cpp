/*
 * Shows a bank send's progress from two callables, one that reads the count of patches sent and
 * one that cancels the send. Each public constructor hands both to the private one: from a counter
 * and a flag owned by the send, or from a link ticket. The ticket form polls the count on its own
 * timer; the other one changes only when the send calls Refresh. Cancel and Escape both go through
 * reject, which runs the cancel callable before the dialog closes.
 */
#include "ui/dialogs/VF1SendBankDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <array>

#include "midi/TransferDialogs.h"
#include "midi/UnitLink.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/Palettes.h"

namespace {

enum ControlId { kSentLabel = 1110, kCounterText = 1111, kCancel = 1113 };

constexpr int kWidth = 79;
constexpr int kHeight = 52;
constexpr int kFrameWidth = 1;

constexpr std::array kControls = {
    ControlSpec{kSentLabel, DialogItemKind::Label, "Sent:", 11, 10, 18, 8},
    ControlSpec{kCounterText, DialogItemKind::Label, "0/202", 35, 10, 32, 8},
    ControlSpec{kCancel, DialogItemKind::PushButton, "Cancel", 18, 26, 43, 14},
};

} // namespace

// How often a view of a ticket reads the count.
constexpr int kTicketRefreshMs = 40;

// The lambdas hold references, so the counter and the flag must outlive the dialog; cancelling
// only sets the flag, and the send has to check it.
VF1SendBankDlg::VF1SendBankDlg(const int& counter_, bool& cancelFlag_, QWidget* parent)
    : VF1SendBankDlg([&counter_] { return counter_; }, [&cancelFlag_] { cancelFlag_ = true; }, parent) {}

// The lambdas keep copies of the shared pointer, so the ticket lives as long as the dialog does.
VF1SendBankDlg::VF1SendBankDlg(std::shared_ptr<LinkTicket> ticket, QWidget* parent)
    : VF1SendBankDlg([ticket] { return ticket->Patches(); }, [ticket] { ticket->Cancel(); }, parent) {
    // Only this form reads the count by itself, every 40 ms.
    connect(&refresh, &QTimer::timeout, this, &VF1SendBankDlg::Refresh);
    refresh.start(kTicketRefreshMs);
}

VF1SendBankDlg::VF1SendBankDlg(std::function<int()> counter_, std::function<void()> cancel_, QWidget* parent)
    : QDialog(parent), counter(std::move(counter_)), cancel(std::move(cancel_)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    FitLabels(this);

    ApplyDialogColours(this, Colours::Lime, Colours::Lime, Colours::DarkGreen);

    connect(Control<QPushButton>(controls, kCancel), &QPushButton::clicked, this, &QDialog::reject);
}

void VF1SendBankDlg::Refresh() {
    ShowCounter();
    update();
}

void VF1SendBankDlg::reject() {
    // Cancels first, so the send or ticket has already been told by the time the dialog hides.
    cancel();
    QDialog::reject();
}

void VF1SendBankDlg::showEvent(QShowEvent* event) {
    // Sets the text before the first paint, so the dialog never shows the label's placeholder
    // count.
    ShowCounter();
    QDialog::showEvent(event);
}

void VF1SendBankDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Colours::DarkGreen, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    // The right and bottom edges are pulled in by the pen width, so the one-pixel outline falls on
    // the widget's last column and row rather than outside it.
    painter.drawRect(rect().adjusted(0, 0, -kFrameWidth, -kFrameWidth));
}

void VF1SendBankDlg::ShowCounter() {
    Control<QLabel>(controls, kCounterText)->setText(QString::fromStdString(BankSendProgress(counter())));
}
