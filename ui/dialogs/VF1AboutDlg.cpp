/*
 * Builds the About box from a fixed table of controls. It sizes the picture control to its pixmap,
 * colours the dialog lime and turns the link label blue. It connects that label to open the update
 * page in the desktop's browser and OK to accept. The link label and its hint are created hidden,
 * so the connection only matters if they are shown.
 */
#include "ui/dialogs/VF1AboutDlg.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <array>

#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/Palettes.h"
#include "ui/widgets/PixelArt.h"

namespace {

enum ControlId {
    kOk = 1,
    kVersion = 1072,
    kMakers = 1073,
    kUpdateLink = 1074,
    kTrademarks = 1075,
    kUpdateHint = 1076,
    kPicture = 1093,
};

constexpr int kWidth = 235;
constexpr int kHeight = 102;
// The page opened by a click on the link label, and also the label's own text.
constexpr const char* kUpdatePage = "https://quellin.example.org/updates";
const QColor kLinkBlue(0, 0, 255);

// The update link and its hint are in the layout but stay hidden.
constexpr std::array kControls = {
    ControlSpec{kPicture, DialogItemKind::Picture, nullptr, 11, 17, 23, 21, kBordered},
    ControlSpec{kVersion, DialogItemKind::Label, "Quellin v.0.11.0", 46, 10, 133, 8},
    ControlSpec{kMakers, DialogItemKind::Label, "\u00a9 2010 The Quellin developers\nquellin.example.org", 46,
                25, 119, 18},
    ControlSpec{kOk, DialogItemKind::DefaultButton, "OK", 193, 7, 35, 16},
    ControlSpec{kTrademarks, DialogItemKind::Label,
                "\"BOSS\" and the BOSS logo are trademarks of BOSS Corporation.\n\n"
                "BOSS Corporation is NOT affiliated with this program in any way.",
                13, 72, 213, 26},
    ControlSpec{kUpdateLink, DialogItemKind::ClickLabel, kUpdatePage, 46, 47, 111, 8, kHidden},
    ControlSpec{kUpdateHint, DialogItemKind::Label, "<-- Click to go and check for updates", 165, 47, 62, 17,
                kHidden},
};

} // namespace

VF1AboutDlg::VF1AboutDlg(QWidget* parent) : QDialog(parent) {
    // Unlike the other dialogs here, this one also stays on top of other windows.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    SetCaption(this, QStringLiteral(" About Quellin"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    // Every label is plain text, so nothing in the table's strings is read as rich-text markup.
    for (auto* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

    // The picture sizes its control, inside a one-pixel border.
    auto* picture = Control<QLabel>(controls, kPicture);
    picture->setPixmap(Picture(QString::fromLatin1(Pictures::About)));
    // Two pixels more than the pixmap, one on each side for the border, replace the table's 23 by
    // 21 size.
    picture->resize(picture->pixmap().size() + QSize(2, 2));
    FitLabels(this);

    ApplyDialogColours(this, Colours::Lime, Colours::Lime);
    auto* link = Control<QLabel>(controls, kUpdateLink);
    // The blue goes on the link's own palette after ApplyDialogColours, so only this label turns
    // blue and the dialog colours do not cover it.
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, kLinkBlue);
    link->setPalette(blue);
    // The same control, taken as a ClickLabel for its clicked signal. The page opens through
    // QDesktopServices, outside the program.
    connect(Control<ClickLabel>(controls, kUpdateLink), &ClickLabel::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUpdatePage))); });

    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
}
