/*
 * Builds the Morph window from a control table, fills its list with the partner labels and ties
 * the list, the slider and a pause timer to one MorphDrag. Choosing a partner starts the drag
 * toward that partner's data and puts the slider back at 0. Each later slider move sends pos/100
 * to the drag. A mouse drag ends on the slider's end code, while keys and wheel notches end theirs
 * when the timer fires after 700 ms of rest. The event filter tracks the left button so the timer
 * never splits a mouse drag. Closing or destroying the window calls Finish on the drag.
 */
#include "ui/editor/VF1MorphDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <array>

#include "ui/editor/DesignEdits.h"
#include "ui/editor/DesignWindows.h"
#include "ui/editor/VF1ValueBox.h"
#include "session/BlockLocks.h"
#include "ui/editor/DesignSubject.h"
#include "ui/widgets/MokSliderCtrl.h"
#include "ui/widgets/Palettes.h"

namespace {

using Id = VF1MorphDlg::ControlId;

// Size of the window's template, in the units of the control rows below.
constexpr QSize kTemplateSize(200, 118);
// A run of keys or wheel notches is one drag until the slider rests this long.
constexpr int kPauseEndsDragMs = 700;

// Each row gives a control's id, kind and caption, then four placement numbers; the two Custom
// rows are made by the factory in the constructor.
constexpr std::array kControls = {
    ControlSpec{Id::kPartnerLabel, DialogItemKind::Label, "Toward", 7, 7, 60, 8},
    ControlSpec{Id::kPartnerList, DialogItemKind::ListBox, nullptr, 7, 17, 186, 52},
    ControlSpec{Id::kALabel, DialogItemKind::Label, "A", 7, 78, 8, 8},
    ControlSpec{Id::kSlider, DialogItemKind::Custom, nullptr, 16, 77, 130, 10},
    ControlSpec{Id::kBLabel, DialogItemKind::Label, "B", 150, 78, 8, 8},
    ControlSpec{Id::kValueBox, DialogItemKind::Custom, nullptr, 162, 76, 31, 12},
    ControlSpec{Id::kNote, DialogItemKind::Label, nullptr, 7, 94, 140, 18},
    ControlSpec{Id::kClose, DialogItemKind::MokButton, "Close", 160, 98, 33, 13},
};

} // namespace

VF1MorphDlg::VF1MorphDlg(DesignSubject& window_, std::vector<MorphPartner> partners_)
    : QDialog(window_.DesignParent()), window(window_), partners(std::move(partners_)),
      drag(new MorphDrag(window_.History(), this)) {
    MakeDesignWindow(this, QStringLiteral("Morph"), kTemplateSize);
    // The patch moves only here while the window is open.
    setWindowModality(Qt::ApplicationModal);
    // The slider row gets a percent slider; every other row the factory is asked for gets a value
    // box.
    controls = BuildControls(this, kControls, [](const ControlSpec& row, QWidget* parent) -> QWidget* {
        if (row.id == Id::kSlider) return MakePercentSlider(parent);
        return MakeValueBox(parent);
    });
    list = Control<QListWidget>(controls, kPartnerList);
    slider = Control<MokSliderCtrl>(controls, kSlider);
    valueBox = qobject_cast<VF1ValueBox*>(controls.at(kValueBox));
    auto* note = Control<QLabel>(controls, kNote);
    note->setTextFormat(Qt::PlainText);

    list->setAccessibleName(QStringLiteral("Toward"));
    slider->setAccessibleName(QStringLiteral("Morph from A to B"));
    valueBox->setAccessibleName(QStringLiteral("Morph"));
    ApplyDesignLook(this, controls);
    ApplyLcdColours(list);
    ShowPercent(slider, valueBox, 0);

    for (const MorphPartner& partner : partners) list->addItem(partner.label);
    note->setText(partners.empty() ? QStringLiteral("No other open patch has this algorithm.")
                                   : QStringLiteral("A is the patch as it stood when B was chosen."));
    // The slider stays disabled until ChoosePartner starts a drag; OnSlider also ignores moves
    // while chosen is still -1.
    slider->setEnabled(false);
    slider->installEventFilter(this);
    // Each start pushes the single shot back, so EndDrag fires once, 700 ms after the last key or
    // notch.
    pause.setSingleShot(true);
    pause.setInterval(kPauseEndsDragMs);
    connect(&pause, &QTimer::timeout, drag, &MorphDrag::EndDrag);

    connect(list, &QListWidget::currentRowChanged, this, &VF1MorphDlg::ChoosePartner);
    connect(slider, &MokSliderCtrl::scrolled, this, &VF1MorphDlg::OnSlider);
    connect(Control<QPushButton>(controls, kClose), &QPushButton::clicked, this, &QDialog::close);
    // Selecting row 0 emits currentRowChanged, so ChoosePartner(0) runs here and enables the
    // slider; with no partners the list stays empty and the slider disabled.
    if (!partners.empty()) list->setCurrentRow(0);
}

VF1MorphDlg::~VF1MorphDlg() {
    // The unit ends holding the patch shown, whichever way the window went.
    drag->Finish();
}

QWidget* VF1MorphDlg::ControlById(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

int VF1MorphDlg::Position() const {
    return slider->GetPos();
}

void VF1MorphDlg::ChoosePartner(int index) {
    // Out-of-range rows, including the -1 the list sends when its current row is cleared, are
    // ignored and chosen keeps the previous partner.
    if (index < 0 || index >= static_cast<int>(partners.size())) return;
    // A pending pause must not end the new drag that Start begins below.
    pause.stop();
    chosen = index;
    // When called directly rather than from the list, the list is moved with its signals blocked
    // so this slot is not entered a second time.
    if (list->currentRow() != index) {
        const QSignalBlocker blocker(list);
        list->setCurrentRow(index);
    }
    drag->Start(partners[static_cast<size_t>(index)].data);
    ShowPercent(slider, valueBox, 0);
    slider->setEnabled(true);
}

void VF1MorphDlg::OnSlider(int code, int pos) {
    if (chosen < 0) return;
    ShowPercent(slider, valueBox, pos);
    // The end code moves nothing; it only ends the drag at the position already reached.
    if (code == kEndScroll) {
        pause.stop();
        drag->EndDrag();
        return;
    }
    // Example: pos 35 moves the patch to 0.35 of the way from A to B.
    drag->MoveTo(pos / 100.0);
    // The mouse ends its drag when it lets go; keys and the wheel when they rest.
    if (!mouseHeld) pause.start();
}

// A left press stops the timer so a pause while the button is held does not split the drag; the
// event still goes on to the slider.
bool VF1MorphDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mouseHeld = true;
            pause.stop();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mouseHeld = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The timer is stopped first so no EndDrag fires after Finish; the destructor calls Finish again.
void VF1MorphDlg::closeEvent(QCloseEvent* event) {
    pause.stop();
    drag->Finish();
    QDialog::closeEvent(event);
}
