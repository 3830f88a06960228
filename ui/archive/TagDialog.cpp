/*
 * Builds the tag dialog from a fixed table of controls, sized in the same units as kWidth and
 * kHeight. The line is filled with the shared tags joined by ", ". A completer over the known tags
 * works on the word after the last comma only. Tags and Split turn the line back into a list.
 */
#include "ui/archive/TagDialog.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

#include <array>

#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/Palettes.h"

namespace {

using Id = TagDialog::ControlId;

constexpr int kWidth = 200;
constexpr int kHeight = 56;

constexpr std::array kControls = {
    ControlSpec{Id::kPrompt, DialogItemKind::Label, "Tags, separated by commas:", 7, 6, 186, 8},
    ControlSpec{Id::kTagsBox, DialogItemKind::Edit, "", 7, 17, 186, 12},
    ControlSpec{Id::kOk, DialogItemKind::DefaultButton, "OK", 87, 36, 50, 14},
    ControlSpec{Id::kCancel, DialogItemKind::PushButton, "Cancel", 143, 36, 50, 14},
};

// Completes the word after the last comma, keeping what stands before it.
class LastTagCompleter : public QCompleter {
  public:
    LastTagCompleter(const QStringList& tags, QObject* parent) : QCompleter(tags, parent) {
        setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Matching uses only the text after the last comma, trimmed, so "rock, pi" looks up "pi",
    // ignoring case. With no comma, section returns the whole line.
    QStringList splitPath(const QString& path) const override {
        return {path.section(QLatin1Char(','), -1).trimmed()};
    }

    // Rebuilds the whole line on a choice: from "rock, pi", choosing "piano" gives "rock, " +
    // "piano". With no comma, the choice replaces the line. widget() is the tags box, since the
    // constructor installs this completer on it.
    QString pathFromIndex(const QModelIndex& index) const override {
        const QString line = static_cast<QLineEdit*>(widget())->text();
        const int comma = static_cast<int>(line.lastIndexOf(QLatin1Char(',')));
        const QString before = comma < 0 ? QString() : line.left(comma + 1) + QLatin1Char(' ');
        return before + index.data().toString();
    }
};

} // namespace

TagDialog::TagDialog(const QStringList& shared, const QStringList& known, int patches, QWidget* parent)
    : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // One patch gives " Tags"; more give their count, e.g. " Tags of 3 patches".
    SetCaption(this, patches == 1 ? QStringLiteral(" Tags") : QStringLiteral(" Tags of %1 patches").arg(patches));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    controls = BuildControls(this, kControls);
    ApplyDialogColours(this, Colours::Lime, Colours::Lime, Colours::DarkGreen);
    QLineEdit* box = TagsBox();
    ApplyLcdColours(box);
    box->setAccessibleName(QStringLiteral("Tags"));
    box->setText(shared.join(QStringLiteral(", ")));
    // The completer is parented to the box, so it is deleted with it.
    box->setCompleter(new LastTagCompleter(known, box));
    Control<QLabel>(controls, kPrompt)->setBuddy(box);
    connect(Control<QPushButton>(controls, kOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(controls, kCancel), &QPushButton::clicked, this, &QDialog::reject);
    box->setFocus();
}

QLineEdit* TagDialog::TagsBox() const {
    return Control<QLineEdit>(controls, kTagsBox);
}

// Empty parts from doubled or trailing commas are dropped, and a repeat that differs only in case
// keeps the first spelling: "Rock, , rock,Jazz" gives Rock and Jazz.
QStringList TagDialog::Split(const QString& line) {
    QStringList tags;
    for (const QString& part : line.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty() && !tags.contains(tag, Qt::CaseInsensitive)) tags << tag;
    }
    return tags;
}

QStringList TagDialog::Tags() const {
    return Split(TagsBox()->text());
}
