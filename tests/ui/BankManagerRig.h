/*
 * Test helpers that build bank files, cache them by prefix, and move them to and from disk, plus a
 * rig on top of VirtualUnitRig. StartManager builds the manager dialog and then its
 * DialogTransfers, registers the transfers with the VF1MIDI singleton and swaps in a patch opener
 * that records what would be opened. StopManager undoes these steps in reverse, so each test needs
 * StartManager before it and StopManager after it.
 */
#pragma once
// What the tests of the bank manager share: the manager on the offscreen platform beside the
// built-in virtual unit, with its transfers' dialogs and a recorder of the patches it opens, and
// the files, messages and gestures the tests use.

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <vector>

#include "app/VF1App.h"
#include "library/VF1Bank.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/VirtualUnitRig.h"
#include "tests/ui/WhenModal.h"
#include "ui/dialogs/DialogTransfers.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"
#include "ui/librarian/VF1BankDropSource.h"
#include "ui/librarian/VF1BankListBox.h"
#include "ui/widgets/Colours.h"

namespace bank_test {

using Id = VF1BankDlg::ControlId;

// Tests compare recorded messages with these texts exactly, so they must match the manager's
// wording character for character.
constexpr const char* kTooSmall = "Selected file is too small to be a bank file.";
constexpr const char* kCatastrophicFailure =
    "Catastrophic failure while attempting to load bank.  This bank has serious data/formatting issues, and "
    "I can't parse it properly.  Cancelling the load.";
constexpr const char* kCantSave =
    "The bank you're trying to save has empty (invalid) patches.  Can't save until "
    "every patch is valid.";
constexpr const char* kCantSend =
    "The bank you're trying to send has empty (invalid) patches.  Can't send until "
    "every patch is valid.";
constexpr const char* kDiscardQuestion =
    "Selected bank has unsaved changes.  Are you sure you want to discard them?";

// The image of a fresh patch of the algorithm in the given table row, named name.
inline PatchImage NamedImage(const std::string& name, int row = 0) {
    // The modulo lets any row wrap into the algorithm table; for example, row kAlgorithmCount + 2
    // gives the algorithm at row 2.
    return FreshPatchImage(AlgorithmAtRow(row % kAlgorithmCount), name, 0);
}

// A bank file as the program writes it; slot i holds "<prefix><i>".
inline const std::vector<uint8_t>& BankFile(const std::string& prefix) {
    // Each prefix is built only once per process. References to std::map elements survive later
    // insertions, so the returned reference stays valid.
    static std::map<std::string, std::vector<uint8_t>> made;
    // try_emplace adds an empty vector only when the prefix is new, and fresh says whether that
    // vector still has to be filled.
    const auto [at, fresh] = made.try_emplace(prefix);
    if (fresh)
        at->second = MakeBankFile([&prefix](int slot) {
            // Algorithms cycle across the slots, and the name is the prefix followed by the slot
            // number; for example, prefix "One " at slot 57 gives "One 57".
            return FreshPatch{AlgorithmAtRow(slot % kAlgorithmCount), prefix + std::to_string(slot)};
        });
    return at->second;
}

inline std::vector<uint8_t> ReadFile(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Name(const VF1Bank& bank, int slot) {
    std::string name = bank.GetAt(slot)->GetName();
    // Patch names are padded with trailing spaces. When a name is all spaces, find_last_not_of
    // returns npos, npos + 1 wraps to 0, and the whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

inline QString AccessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // Gives an empty string when the object has no accessible interface.
    return face ? face->text(QAccessible::Name) : QString();
}

// Answers the next file dialog with path, typed into its name box as a user does.
inline void AnswerFileDialog(const QString& path) {
    // A polling timer is used because the caller clicks right after this call, and the modal
    // dialog then blocks the click. The timer fires inside the dialog's own event loop and deletes
    // itself once it has answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start(20);
}

class BankManagerRig : protected VirtualUnitRig {
  protected:
    VF1BankDlg& D() { return *dialog; }
    VF1BankListBox* L(int bank) { return D().List(bank); }
    VF1Bank& B(int bank) { return *D().Bank(bank); }
    QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    QColor NameBoxColour(int bank) { return D().NameBox(bank)->palette().color(QPalette::Base); }
    // The centre is in viewport coordinates and only lands on the row while that row is scrolled
    // into view.
    QPoint RowCentre(VF1BankListBox* list, int row) { return list->visualItemRect(list->item(row)).center(); }
    void Click(int id) { QTest::mouseClick(D().ControlById(id), Qt::LeftButton); }
    // A failed QVERIFY returns only from this helper, and the calling test carries on.
    void LoadBoth() {
        WriteFile(Path("one.syx"), BankFile("One "));
        WriteFile(Path("two.syx"), BankFile("Two "));
        QVERIFY(D().LoadBankFile(1, Path("one.syx")));
        QVERIFY(D().LoadBankFile(2, Path("two.syx")));
    }
    void SelectRow(VF1BankListBox* list, int row) {
        // Scrolling comes first; otherwise the rectangle of an off-screen row lies outside the
        // viewport and the click misses it.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, row));
    }
    // A drag of one of our own patches held over a row: what the list answers.
    std::tuple<bool, Qt::DropAction> DragOver(VF1BankListBox* source, int index, VF1BankListBox* target,
                                              int row, Qt::KeyboardModifiers keys) {
        BankDragRecord record(source->GetBank()->GetAt(index), source, index);
        // A drag from the holder offers no LinkAction, so the modifier keys choose among fewer
        // actions.
        const Qt::DropActions offered = source->IsHolder() ? Qt::CopyAction | Qt::MoveAction
                                                           : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        const QPoint at = RowCentre(target, row);
        QDragEnterEvent enter(at, offered, &record, Qt::LeftButton, keys);
        QApplication::sendEvent(target->viewport(), &enter);
        QDragMoveEvent move(at, offered, &record, Qt::LeftButton, keys);
        QApplication::sendEvent(target->viewport(), &move);
        QDropEvent drop(at, offered, &record, Qt::LeftButton, keys);
        // As in a real drag, the drop is sent only when the move was accepted. A refused drag
        // reports IgnoreAction.
        if (move.isAccepted()) QApplication::sendEvent(target->viewport(), &drop);
        return {move.isAccepted(), move.isAccepted() ? move.dropAction() : Qt::IgnoreAction};
    }

    std::unique_ptr<DialogTransfers> transfers;
    std::unique_ptr<VF1BankDlg> dialog;
    // StartManager clears this list, and each call to the patch opener appends one entry with the
    // name's padding trimmed.
    std::vector<std::tuple<int, int, std::string>> opened; // bank, slot, name

    // Before each test: a fresh unit and manager, shown.
    void StartManager() {
        StartUnit();
        dialog = std::make_unique<VF1BankDlg>(VF1MIDI::Instance());
        transfers = std::make_unique<DialogTransfers>(dialog.get());
        // StopManager clears this registration before it destroys the transfers, so the singleton
        // never holds a pointer to deleted transfers.
        VF1MIDI::Instance().SetDialogs(transfers.get());
        opened.clear();
        dialog->SetPatchOpener([this](const PatchImage& image, int bank, int index) {
            VF1Patch patch;
            patch.SetImage(image, false);
            std::string name = patch.GetName();
            name.erase(name.find_last_not_of(' ') + 1);
            opened.emplace_back(bank, index, name);
            // Returning true reports the patch as opened.
            return true;
        });
        dialog->ShowManager();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Messages raised while the manager starts up are cleared, so tests see only their own
        // messages.
        messages.clear();
    }

    void StopManager() {
        VF1MIDI::Instance().SetDialogs(nullptr);
        // The transfers go first because they were built with a pointer to the dialog.
        transfers.reset();
        dialog.reset();
        StopUnit();
    }
};

} // namespace bank_test
