/*
 * Lists one line per found unit and selects the first. Choose runs the dialog modally. It returns
 * the current row when OK is clicked or an item is double-clicked, and -1 on Cancel or close.
 */
#include "ui/dialogs/VF1FoundUnitsDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/Palettes.h"

namespace {

enum ControlId { kOk = 1, kCancel = 2, kLabel = 1101, kList = 1102 };

constexpr int kWidth = 238;
constexpr int kHeight = 96;

constexpr std::array kControls = {
    ControlSpec{kLabel, DialogItemKind::Label, "More than one unit answered.  Choose the one to use:", 7, 7, 224, 9},
    ControlSpec{kList, DialogItemKind::ListBox, nullptr, 7, 19, 224, 52},
    ControlSpec{kCancel, DialogItemKind::PushButton, "Cancel", 127, 76, 50, 14},
    ControlSpec{kOk, DialogItemKind::DefaultButton, "OK", 181, 76, 50, 14},
};

} // namespace

VF1FoundUnitsDlg::VF1FoundUnitsDlg(const std::vector<std::string>& texts, QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Units Found"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    FitLabels(this);
    list = Control<QListWidget>(controls, kList);
    // The list borrows the prompt's text as its accessible name, so a screen reader reads the
    // prompt with the list.
    list->setAccessibleName(Control<QLabel>(controls, kLabel)->text());
    for (const std::string& text : texts) list->addItem(QString::fromStdString(text));
    // With no texts nothing is current, so an accepted dialog still gives -1 from Choose, the same
    // as a cancel.
    if (list->count() > 0) list->setCurrentRow(0);
    // As the MIDI settings: a lime dialog, the list and the buttons on red.
    SetControlBackground(this, Colours::Lime);
    // Without auto-fill the lime background set just above would not be painted behind the
    // controls.
    setAutoFillBackground(true);
    for (QWidget* control : {static_cast<QWidget*>(list), controls.at(kOk), controls.at(kCancel)})
        SetControlBackground(control, Colours::Red);
    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(controls, kCancel), &QPushButton::clicked, this, &QDialog::reject);
    // A double-click makes its item current before accepting, so Choose returns that row.
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int VF1FoundUnitsDlg::Choose() {
    // The list is still there after exec returns, since the dialog is only hidden, so currentRow
    // reads the final choice.
    return exec() == QDialog::Accepted ? list->currentRow() : -1;
}
