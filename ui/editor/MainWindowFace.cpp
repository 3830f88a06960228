/*
 * Builds the main window's face from fixed tables: controls laid out in dialog units through
 * BuildControls, two pictures and two bordered frames placed at client pixels, and fonts, colours
 * and accessible names applied by looking up control ids in the returned ControlMap.
 * CreateMainWindowPictures reads the window's current height, so that height must be set before it
 * is called. CreateMainWindowControls produces the map that ApplyMainWindowLook and
 * CreateTransferFrame then read. CreateTransferFrame borrows the geometry of the hidden transfer
 * group box, which draws no border of its own.
 */
#include "ui/editor/MainWindowFace.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <utility>

#include "model/PatchLayout.h"
#include "model/tables/AlgorithmInfo.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/Palettes.h"
#include "ui/widgets/PictureLabel.h"
#include "ui/widgets/PixelArt.h"

namespace {

using Id = VF1main::ControlId;

// The template's size in dialog units; MainWindowTemplateSize converts it to pixels with
// DialogSizeToPixels.
constexpr int kTemplateWidth = 577;
constexpr int kTemplateHeight = 302;

// The main part of the window; the Global section has a table of its own.
constexpr std::array kControls = {
    ControlSpec{Id::kPatchesLabel, DialogItemKind::Label, "Patches", 323, 7, 26, 8},
    ControlSpec{Id::kAddPatch, DialogItemKind::MokButton, "+", 355, 7, 13, 11},
    ControlSpec{Id::kRemovePatch, DialogItemKind::MokButton, "-", 372, 7, 13, 11},
    ControlSpec{Id::kLoad, DialogItemKind::MokButton, "Load", 401, 7, 23, 11},
    ControlSpec{Id::kSave, DialogItemKind::MokButton, "Save", 428, 7, 23, 11},
    ControlSpec{Id::kExpand, DialogItemKind::MokButton, ">", 468, 7, 11, 11},
    ControlSpec{Id::kPatchList, DialogItemKind::Custom, nullptr, 322, 22, 157, 93},
    ControlSpec{Id::kBanks, DialogItemKind::MokButton, "Banks", 322, 119, 36, 13},
    ControlSpec{Id::kPatchToBank, DialogItemKind::MokButton, "Patch -> Bank", 362, 119, 50, 13},
    ControlSpec{Id::kBankPatchLabel, DialogItemKind::Label, "Bank Patch:", 423, 117, 24, 15},
    ControlSpec{Id::kPreviousBankPatch, DialogItemKind::MokButton, "-", 449, 119, 13, 13},
    ControlSpec{Id::kNextBankPatch, DialogItemKind::MokButton, "+", 466, 119, 13, 13},
    ControlSpec{Id::kAlgorithmLabel, DialogItemKind::Label, "Algorithm", 384, 137, 32, 10},
    ControlSpec{Id::kAlgorithmList, DialogItemKind::DropDownList, nullptr, 384, 146, 95, 83},
    ControlSpec{Id::kNameLabel, DialogItemKind::Label, "Name", 384, 164, 19, 8},
    ControlSpec{Id::kNameBox, DialogItemKind::Edit, nullptr, 408, 162, 71, 12},
    ControlSpec{Id::kCategoryLabel, DialogItemKind::Label, "Ctgry", 384, 180, 19, 11},
    ControlSpec{Id::kCategoryList, DialogItemKind::DropDownList, nullptr, 408, 178, 46, 82},
    // The sound-design windows' menu, in the room the category list leaves, above Randomize.
    ControlSpec{Id::kDesign, DialogItemKind::MokButton, "Design", 457, 178, 22, 12},
    ControlSpec{Id::kRandomizeLabel, DialogItemKind::Label, "Randomize", 384, 202, 36, 8},
    ControlSpec{Id::kRandomizeEffect, DialogItemKind::MokButton, "Effect", 421, 201, 27, 11},
    ControlSpec{Id::kRandomizePatch, DialogItemKind::MokButton, "Patch", 452, 201, 27, 11},
    ControlSpec{Id::kTransferGroup, DialogItemKind::GroupBox, nullptr, 382, 219, 98, 78, kHidden},
    ControlSpec{Id::kSend, DialogItemKind::MokButton, "Send", 390, 224, 37, 14},
    ControlSpec{Id::kRequest, DialogItemKind::MokButton, "Request", 434, 224, 37, 14},
    ControlSpec{Id::kTargetEdit, DialogItemKind::MokRadio, "Edit", 390, 242, 27, 10},
    ControlSpec{Id::kTargetA, DialogItemKind::MokRadio, "A:", 419, 242, 20, 10},
    ControlSpec{Id::kTargetB, DialogItemKind::MokRadio, "B:", 419, 253, 19, 10},
    ControlSpec{Id::kPatchNumberList, DialogItemKind::DropDownList, nullptr, 441, 242, 29, 86},
    ControlSpec{Id::kAutoSend, DialogItemKind::MokCheckBox, "Auto-send Patch on change / selection", 391, 266,
                81, 16, kMultiLine},
    ControlSpec{Id::kRealTimeEdits, DialogItemKind::MokCheckBox, "Real-time Edits", 391, 284, 75, 11,
                kHidden},
    ControlSpec{Id::kAboutLabel, DialogItemKind::ClickLabel, "About", 521, 289, 20, 8},
};

// The controls that get the 7.5-point font; besides the labels, this includes three buttons and
// the patch number list.
constexpr Id kLabelFontControls[] = {
    Id::kNameLabel,      Id::kCategoryLabel, Id::kAlgorithmLabel,  Id::kBankPatchLabel, Id::kAboutLabel,
    Id::kRandomizeLabel, Id::kPatchToBank,   Id::kRandomizeEffect, Id::kRandomizePatch, Id::kPatchNumberList};
// The Design button's word fits its narrow room only in the lists' font.
constexpr Id kSmallFontControls[] = {Id::kNameBox, Id::kAlgorithmList, Id::kCategoryList, Id::kPatchList,
                                     Id::kDesign};
// Controls recoloured as MokCheckBox; the three target radios are fetched through
// Control<MokCheckBox> as well, so their MokRadio kind must yield that class.
constexpr Id kCheckBoxes[] = {Id::kRealTimeEdits, Id::kAutoSend, Id::kTargetEdit, Id::kTargetA, Id::kTargetB};
// What assistive technology calls the controls whose captions say too little ("Ctgry") or that
// show a value ("Alg36") or a sign ("+") rather than what they are.
constexpr std::pair<Id, const char*> kNames[] = {
    {Id::kNameBox, "Name"},
    {Id::kAlgorithmList, "Algorithm"},
    {Id::kCategoryList, "Category"},
    {Id::kPatchList, "Patches"},
    {Id::kAddPatch, "Add patch"},
    {Id::kRemovePatch, "Remove patch"},
    {Id::kPreviousBankPatch, "Previous bank patch"},
    {Id::kNextBankPatch, "Next bank patch"},
    {Id::kPatchNumberList, "Patch number"},
};
// The boxes drawn as the LCD's.
constexpr Id kLcdBoxes[] = {Id::kNameBox, Id::kAlgorithmList, Id::kCategoryList, Id::kPatchNumberList};
// The patch number list offers the numbers 1 through kGroupSize.
constexpr int kPatchNumbers = kGroupSize;

// Pictures and frames placed in client pixels.
constexpr QPoint kBannerAt(6, 5);
// Top-left corner of the LCD picture in client pixels; the picture's size comes from its pixmap.
constexpr QPoint kLcdAt(10, 50);
// The parameter panel frame runs from x 10 to 561. Its top lies 300 px above the bottom of the
// whole window, caption and borders included, which the platform's window measured as 29 px more
// than the client area; it is 261 px high.
constexpr int kPanelFrameLeft = 10;
constexpr int kPanelFrameRight = 561;
// Added to the client height to get the whole window's height, from which the panel's top is
// measured.
constexpr int kNonClientHeight = 29;
// For example, with a client height of 500 the top is 500 + 29 - 300 = 229, and the last row is
// 229 + 261 - 1 = 489.
constexpr int kPanelFrameTopFromBottom = 300;
constexpr int kPanelFrameHeight = 261;

// A one-pixel plain box drawn in the WindowText colour, here dark green. Because the frame is
// parented to the given widget, Qt deletes it along with that parent.
QFrame* BorderedFrame(QWidget* parent, const QRect& geometry) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette colours = frame->palette();
    colours.setColor(QPalette::WindowText, Colours::DarkGreen);
    frame->setPalette(colours);
    frame->setGeometry(geometry);
    return frame;
}

} // namespace

QSize MainWindowTemplateSize() {
    return DialogSizeToPixels(kTemplateWidth, kTemplateHeight);
}

// Each picture's geometry takes the size of its own pixmap, so both pictures are drawn unscaled at
// their fixed corners.
MainWindowPictures CreateMainWindowPictures(QWidget* window) {
    auto* banner = new PictureLabel(window);
    banner->setPixmap(Picture(Pictures::Banner));
    banner->setGeometry(QRect(kBannerAt, banner->pixmap().size()));

    auto* lcd = new PictureLabel(window);
    lcd->setPixmap(Picture(Pictures::Lcd));
    lcd->setGeometry(QRect(kLcdAt, lcd->pixmap().size()));

    const int top = window->height() + kNonClientHeight - kPanelFrameTopFromBottom;
    // QRect built from two points treats both corners as inclusive, hence the -1s. This gives x 10
    // to 560, which is 551 px wide, and exactly 261 px high.
    QFrame* panelFrame =
        BorderedFrame(window, QRect(QPoint(kPanelFrameLeft, top),
                                    QPoint(kPanelFrameRight - 1, top + kPanelFrameHeight - 1)));
    // Names the frame with the decimal value of its control id.
    panelFrame->setObjectName(QString::number(Id::kParamPanelFrame));
    QPalette lime = panelFrame->palette();
    lime.setColor(QPalette::Window, Colours::Lime);
    panelFrame->setPalette(lime);
    // Without autoFillBackground, the lime Window colour set above would never be painted behind
    // the panels.
    panelFrame->setAutoFillBackground(true);
    return {banner, lcd, panelFrame};
}

ControlMap CreateMainWindowControls(QWidget* window) {
    // Only the patch list has the Custom kind in kControls, so the factory ignores the spec and
    // always makes a VF1PatchListCtrl.
    ControlMap controls =
        BuildControls(window, kControls, [](const ControlSpec&, QWidget* parent) -> QWidget* {
            return new VF1PatchListCtrl(parent);
        });

    // The window has no default button: Enter presses nothing.
    for (QPushButton* button : window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* nameBox = Control<QLineEdit>(controls, Id::kNameBox);
    nameBox->setMaxLength(kPatchNameLength);
    // The window's eventFilter receives the name box's events before the box does.
    nameBox->installEventFilter(window);
    // Starts with the Edit target and Auto-send checked.
    Control<MokCheckBox>(controls, Id::kTargetEdit)->SetCheck(1);
    Control<MokCheckBox>(controls, Id::kAutoSend)->SetCheck(1);

    auto* patchNumberList = Control<QComboBox>(controls, Id::kPatchNumberList);
    // Items "1" to "N", so a combo index equals the patch number minus one. Index 0 selects "1".
    for (int n = 1; n <= kPatchNumbers; ++n) patchNumberList->addItem(QString::number(n));
    patchNumberList->setCurrentIndex(0);
    patchNumberList->setEnabled(false);
    auto* algorithmList = Control<QComboBox>(controls, Id::kAlgorithmList);
    // One item per AlgorithmTable row, in table order, so a combo index is the table row index.
    for (const AlgorithmInfo& row : AlgorithmTable())
        algorithmList->addItem(QString::fromLatin1(row.longName));
    auto* categoryList = Control<QComboBox>(controls, Id::kCategoryList);
    // Item c is category c, so the combo index and the category number match.
    for (int c = 0; c < kCategoryCount; ++c) categoryList->addItem(QString::fromLatin1(CategoryName(c)));

    // at() requires each id in kNames to be present in the map that BuildControls returned.
    for (const auto& [id, name] : kNames) controls.at(id)->setAccessibleName(QString::fromLatin1(name));
    return controls;
}

void ApplyMainWindowLook(const ControlMap& controls) {
    // Both fonts are built once and shared by every control that uses them.
    const QFont labelFont = NamedFont("Arial", 7.5);
    const QFont smallFont = NamedFont("Arial", 7);
    for (const Id id : kLabelFontControls) controls.at(id)->setFont(labelFont);
    for (const Id id : kSmallFontControls) controls.at(id)->setFont(smallFont);

    // ApplyLcdColours gives the name box and the three drop-down lists the LCD look.
    for (const Id id : kLcdBoxes) ApplyLcdColours(controls.at(id));

    // The About label is a ClickLabel, fetched here as a QLabel so that its text can be drawn in
    // lime.
    auto* about = Control<QLabel>(controls, Id::kAboutLabel);
    QPalette lime = about->palette();
    lime.setColor(QPalette::WindowText, Colours::Lime);
    about->setPalette(lime);

    // A checked box shows a dark green square, an unchecked one an empty frame; black text on red.
    for (const Id id : kCheckBoxes)
        Control<MokCheckBox>(controls, id)
            ->SetColours(Colours::Red, Colours::Red, Colours::DarkGreen, Qt::black);
}

QFrame* CreateTransferFrame(QWidget* window, const ControlMap& controls) {
    // Takes the hidden transfer group box's geometry, so the visible border is this frame rather
    // than the box.
    QFrame* frame = BorderedFrame(window, controls.at(Id::kTransferGroup)->geometry());
    // The frame has no text, so it needs this name to be announced to assistive technology.
    frame->setAccessibleName(QStringLiteral("Transfer Controls"));
    // Behind the transfer controls, so that it never takes their clicks.
    frame->lower();
    return frame;
}
