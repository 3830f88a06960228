// The main window's keys and its own menu: undo, redo and Compare, the archive, MIDI Settings and
// About.
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QShortcut>

#include "ui/editor/VF1main.h"

void VF1main::SetUpHistoryKeys() {
    // Window-wide, except where a text box keeps these keys for its own typing.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Undo)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &VF1main::Undo);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &VF1main::Redo);
    // C compares while the diagram (its buttons or its panels) has the focus.
    for (QWidget* diagramPart : {static_cast<QWidget*>(lcdPicture), static_cast<QWidget*>(paramPanelFrame)})
        connect(new QShortcut(QKeySequence(Qt::Key_C), diagramPart, nullptr, nullptr,
                              Qt::WidgetWithChildrenShortcut),
                &QShortcut::activated, this, &VF1main::Compare);
}

void VF1main::contextMenuEvent(QContextMenuEvent* event) {
    // The window's own menu: the platform's system menu is not the same on every desktop.
    QMenu menu(this);
    // A parameter's name is shown as it is: an ampersand in it is no mnemonic.
    auto plain = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    menu.addAction(plain(history->UndoText()), this, &VF1main::Undo)->setEnabled(history->CanUndo());
    menu.addAction(plain(history->RedoText()), this, &VF1main::Redo)->setEnabled(history->CanRedo());
    QAction* compare = menu.addAction(QStringLiteral("Compare"), this, &VF1main::Compare);
    compare->setCheckable(true);
    compare->setChecked(history->IsComparing());
    compare->setEnabled(history->IsComparing() || history->IsEdited(patchList.GetCurrentIndex()));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Archive..."), this, &VF1main::archiveRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    menu.addAction(QStringLiteral("MIDI Settings..."), this, &VF1main::OpenMidiSettings);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&About Quellin..."), this, &VF1main::ShowAbout);
    menu.exec(event->globalPos());
}
