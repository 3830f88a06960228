// The main window's keys and its own menu: a block's lock, undo, redo and Compare, the design
// tools, the archive, MIDI Settings and About.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

#include "ui/editor/ControllerMapper.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1control.h"
#include "ui/editor/VF1main.h"

namespace {
// A control's parts that take the keyboard's focus, in the order Tab visits them.
QList<QWidget*> FocusParts(QWidget* control) {
    QList<QWidget*> parts;
    if (control->focusPolicy() & Qt::TabFocus) parts.push_back(control);
    for (QWidget* child : control->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) parts.push_back(child);
    return parts;
}
} // namespace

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

VF1main::DiagramFocus VF1main::FocusInDiagram() const {
    QWidget* focus = focusWidget();
    if (focus == nullptr || !(lcdPicture->isAncestorOf(focus) || paramPanelFrame->isAncestorOf(focus)))
        return {};
    DiagramFocus place{true};
    if (const VF1ParamControlWnd* panel = diagram ? diagram->GetSelectedPanel() : nullptr) {
        const auto& controls = panel->GetControls();
        for (size_t i = 0; i < controls.size(); ++i) {
            QWidget* control = controls[i].get();
            if (control != focus && !control->isAncestorOf(focus)) continue;
            place.control = static_cast<int>(i);
            place.part = static_cast<int>(FocusParts(control).indexOf(focus));
        }
    }
    return place;
}

void VF1main::RestoreFocus(const DiagramFocus& focus) {
    if (!focus.inDiagram || !diagram) return;
    // The same part of the same control where the panel still has it; else the selected block.
    if (const VF1ParamControlWnd* panel = diagram->GetSelectedPanel();
        panel && focus.control >= 0 && focus.control < static_cast<int>(panel->GetControls().size())) {
        const QList<QWidget*> parts = FocusParts(panel->GetControls()[static_cast<size_t>(focus.control)].get());
        if (focus.part >= 0 && focus.part < parts.size()) {
            parts[focus.part]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (diagram->GetSelectedPair()) diagram->GetSelectedPair()->button->setFocus(Qt::OtherFocusReason);
}

void VF1main::SetUpMenuKey() {
    // Shift+F10 and the Menu key open the context menu of what has the focus, anywhere in the
    // window: keyboards without the Menu key reach a block's lock and the rest of the menu too.
    // What has no menu of its own (a drop-down list, a button) opens the window's: the event is
    // not left to find its way up, as some widgets stop it on the way.
    const auto open = [this] {
        QWidget* focus = focusWidget() ? focusWidget() : this;
        const QPoint at = focus->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        event.ignore();
        windowMenuOpened = false;
        if (focus != this) QApplication::sendEvent(focus, &event);
        if (event.isAccepted() || windowMenuOpened) return;
        QContextMenuEvent own(QContextMenuEvent::Keyboard, mapFromGlobal(event.globalPos()), event.globalPos());
        contextMenuEvent(&own);
    };
    for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, open);
}

VF1FXButton* VF1main::BlockButtonAt(QContextMenuEvent* event) const {
    QWidget* under = event->reason() == QContextMenuEvent::Keyboard ? focusWidget() : childAt(event->pos());
    return qobject_cast<VF1FXButton*>(under);
}

void VF1main::contextMenuEvent(QContextMenuEvent* event) {
    windowMenuOpened = true;
    event->accept();
    // The window's own menu: the platform's system menu is not the same on every desktop.
    QMenu menu(this);
    // A parameter's name is shown as it is: an ampersand in it is no mnemonic.
    auto plain = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    // Over a parameter's control or a block button: its controller first.
    AddControllerActions(menu, event);
    // Over a block button: its lock first.
    if (VF1FXButton* button = BlockButtonAt(event)) {
        const int block = button->GetId() - VF1FXButton::kFirstId;
        const QString name = QString::fromStdString(button->GetBlock()->GetName());
        QAction* lock = menu.addAction(plain(QStringLiteral("Lock ") + name), this,
                                       [this, block](bool checked) { SetBlockLocked(block, checked); });
        lock->setCheckable(true);
        lock->setChecked(IsBlockLocked(block));
        menu.addSeparator();
    }
    // The keys shown beside the entries are the window's own shortcuts.
    QAction* undo = menu.addAction(plain(QString::fromLatin1(history->UndoText().c_str())), this, &VF1main::Undo);
    undo->setEnabled(history->CanUndo());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = menu.addAction(plain(QString::fromLatin1(history->RedoText().c_str())), this, &VF1main::Redo);
    redo->setEnabled(history->CanRedo());
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QAction* compare = menu.addAction(QStringLiteral("Compare"), this, &VF1main::Compare);
    compare->setShortcut(QKeySequence(Qt::Key_C));
    compare->setCheckable(true);
    compare->setChecked(history->IsComparing());
    compare->setEnabled(history->IsComparing() || history->IsEdited(patchList.GetCurrentIndex()));
    menu.addSeparator();
    AddDesignActions(menu);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Archive..."), this, &VF1main::archiveRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    menu.addAction(QStringLiteral("MIDI Settings..."), this, &VF1main::OpenMidiSettings);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&About Quellin..."), this, &VF1main::ShowAbout);
    // Opened from the keyboard, the menu starts on its first entry that can be used, so that the
    // arrows and Enter go on from there and a screen reader says where the keyboard is.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QList<QAction*> actions = menu.actions();
        const auto first = std::find_if(actions.begin(), actions.end(),
                                        [](const QAction* a) { return a->isEnabled() && !a->isSeparator(); });
        if (first != actions.end())
            QTimer::singleShot(0, &menu, [&menu, action = *first] { menu.setActiveAction(action); });
    }
    menu.exec(event->globalPos());
}

void VF1main::keyPressEvent(QKeyEvent* event) {
    // A main window is not a dialog to cancel: Escape would close it, and every open patch with
    // it. The close box, Alt+F4 and the window menu close it, with the bank question.
    if (event->matches(QKeySequence::Cancel)) {
        // It ends learning a controller, though.
        if (controllers) controllers->StopLearning();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
