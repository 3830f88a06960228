/*
 * Builds a window's controls from a ControlSpec table: Create picks the widget for each row's
 * kind, and BuildControls places it in pixels converted from dialog units, sets its font and
 * flags, and records it by id. NameByLabels, FitLabels and SetCaption then work on the built
 * window: accessible names taken from label texts, wrapped labels widened until their text fits,
 * and a window widened once, when first shown, to hold its whole caption. Font substitutions and
 * default-button focus are set up here too.
 */
#include "ui/widgets/DialogTemplate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/DropDownList.h"
#include "ui/widgets/MokButton.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/PictureLabel.h"

namespace {

// The closed box of a drop-down list, in dialog units.
constexpr int kDropDownBoxHeight = 12;

QWidget* Create(const ControlSpec& row, QWidget* parent, const CustomFactory& custom) {
    // A null text becomes an empty string; each kind reads only the flags that apply to it.
    const QString text = QString::fromUtf8(row.text ? row.text : "");
    switch (row.kind) {
    case DialogItemKind::Label:
    case DialogItemKind::ClickLabel: {
        auto* label =
            row.kind == DialogItemKind::ClickLabel ? new ClickLabel(text, parent) : new QLabel(text, parent);
        label->setWordWrap(true);
        label->setAlignment((row.flags & kCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        if (row.flags & kBordered) label->setFrameStyle(QFrame::Box | QFrame::Plain);
        return label;
    }
    case DialogItemKind::PushButton:
        return new QPushButton(text, parent);
    case DialogItemKind::DefaultButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(true);
        return button;
    }
    case DialogItemKind::MokButton:
        return new MokButton(text, parent);
    case DialogItemKind::MokCheckBox:
    case DialogItemKind::MokRadio: {
        auto* box =
            new MokCheckBox(text, (row.flags & kTextOnLeft) != 0, (row.flags & kMultiLine) != 0, parent);
        box->SetRadio(row.kind == DialogItemKind::MokRadio);
        return box;
    }
    case DialogItemKind::Edit:
        return new QLineEdit(text, parent);
    case DialogItemKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(true);
        return edit;
    }
    case DialogItemKind::DropDownList:
        return new DropDownList(parent);
    case DialogItemKind::ListBox:
        return new QListWidget(parent);
    case DialogItemKind::GroupBox:
        return new QGroupBox(text, parent);
    case DialogItemKind::Picture: {
        auto* picture = new PictureLabel(parent);
        if (row.flags & kBordered) picture->setFrameStyle(QFrame::Box | QFrame::Plain);
        return picture;
    }
    case DialogItemKind::Custom:
        // Without a factory a Custom row still gets a plain widget, so the geometry, font, flags
        // and id below apply to it.
        return custom ? custom(row, parent) : new QWidget(parent);
    }
    // Reached only for a kind value outside the enumerators.
    return new QWidget(parent);
}

} // namespace

ControlMap BuildControls(QWidget* parent, std::span<const ControlSpec> table, const CustomFactory& custom,
                         const DialogFace* face) {
    // No face means the default base units here and DialogFont below.
    const DialogBaseUnits units = face ? face->units : kDialogBaseUnits;
    ControlMap map;
    for (const ControlSpec& row : table) {
        QWidget* widget = Create(row, parent, custom);
        QRect rect = units.ToPixels(row.x, row.y, row.w, row.h);
        // A drop-down list's template height includes its open list; the closed box is one line.
        if (row.kind == DialogItemKind::DropDownList) {
            rect.setHeight(units.ToPixelsY(kDropDownBoxHeight));
            static_cast<DropDownList*>(widget)->SetListHeight(units.ToPixelsY(row.h) - rect.height());
        }
        widget->setGeometry(rect);
        widget->setFont(face ? face->font : DialogFont());
        if (row.flags & kHidden) widget->hide();
        if (row.flags & kDisabled) widget->setEnabled(false);
        // The id is also the object name; a repeated id replaces the earlier widget in the map,
        // though both stay children of parent.
        if (row.id >= 0) {
            widget->setObjectName(QString::number(row.id));
            map[row.id] = widget;
        }
    }
    return map;
}

void NameByLabels(const ControlMap& map, std::span<const Caption> captions) {
    for (const Caption& caption : captions) {
        const auto* label = Control<QLabel>(map, caption.label);
        QWidget* control = map.at(caption.control);
        // "&Bytes Received :" loses its mark, then its colon once trimmed ("Bytes Received "), and
        // the second trim leaves "Bytes Received".
        QString name = label->text();
        name.remove(QLatin1Char('&'));
        name = name.trimmed();
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        control->setAccessibleName(name.trimmed());
    }
}

namespace {
// The widest word of the label's text, which no wrapping can break.
int LongestWord(const QLabel& label) {
    int longest = 0;
    const QFontMetrics metrics(label.font());
    // Runs of blanks split the text and empty parts are skipped, so empty text gives 0.
    for (const QString& word :
         label.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    return longest;
}
} // namespace

void FitLabels(QWidget* parent, int maxGrowth) {
    for (auto* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // Only word-wrapped labels with text are fitted; frames is the width the frame and margins
        // take, so the word test compares against the contents' width.
        if (!label->wordWrap() || label->text().isEmpty()) continue;
        const QRect rect = label->geometry();
        const int frames = rect.width() - label->contentsRect().width();
        const int longestWord = LongestWord(*label);
        // Grows one pixel a side per step from 0, so the first width that fits is the narrowest;
        // if none up to maxGrowth fits, the label keeps its geometry.
        for (int grow = 0; grow <= maxGrowth; ++grow) {
            const QRect wider = rect.adjusted(-grow, 0, grow, 0);
            if (label->heightForWidth(wider.width()) <= wider.height() &&
                longestWord <= wider.width() - frames) {
                label->setGeometry(wider);
                break;
            }
        }
    }
}

void OfferDefaultButton(QPushButton* button) {
    // A button that is already enabled and default is left alone, so repeated calls do not take
    // the focus back.
    if (button->isEnabled() && button->isDefault()) return;
    button->setEnabled(true);
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void InstallFontSubstitutions() {
    // The static flag makes later calls return at once.
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"));
}

namespace {

// What a title bar holds beside its caption, in pixels: the window's icon, three buttons and the
// margins between them, as the usual window managers draw them.
constexpr int kTitleBarChrome = 120;

// Widens a window narrower than its caption the first time it is shown, once its own size is
// set: a fixed-size window stays fixed at the new width, and its controls move to stay centred.
class CaptionFit : public QObject {
  public:
    explicit CaptionFit(QWidget* window) : QObject(window) { setObjectName(QLatin1String(kName)); }
    static constexpr const char* kName = "captionFit";
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts on its own window's Show only, and returning false lets the show go on.
        if (event->type() != QEvent::Show || watched != parent()) return false;
        auto* window = static_cast<QWidget*>(watched);
        const int extra = CaptionWidth(window->windowTitle()) - window->width();
        if (extra > 0) {
            // Equal minimum and maximum widths count as fixed; children move by half the extra, so
            // 41 extra pixels move each by 20, and child windows stay where they are.
            const bool fixed = window->minimumWidth() == window->maximumWidth();
            if (fixed) window->setFixedWidth(window->width() + extra);
            else window->resize(window->width() + extra, window->height());
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow()) child->move(child->x() + extra / 2, child->y());
        }
        // Removed after the first show whether or not it widened anything, so the fit is made
        // once.
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

} // namespace

int CaptionWidth(const QString& caption) {
    // The bold application font, on the trimmed caption, so leading blanks add no width.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption.trimmed()) + kTitleBarChrome;
}

void SetCaption(QWidget* window, const QString& caption) {
    window->setWindowTitle(caption);
    const QString spoken = caption.trimmed();
    // Gets an empty name when trimming leaves the caption unchanged.
    window->setAccessibleName(spoken == caption ? QString() : spoken);
    // A window whose caption the title bar would cut ("Reques... Patch") is made wide enough.
    if (window->findChild<QObject*>(QLatin1String(CaptionFit::kName), Qt::FindDirectChildrenOnly) == nullptr)
        window->installEventFilter(new CaptionFit(window));
}
