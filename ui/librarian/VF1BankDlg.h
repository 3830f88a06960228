#pragma once
// The librarian window: two banks side by side, each with its name box, loaded from and saved to
// bank files and sent to and received from the unit; the "Edited Patch" holder that the editor's
// "Patch -> Bank" fills; "Edit->" and a double-click open a bank patch in the editor. A bank's name
// box turns red when the bank has changes that no file holds, lime when it is saved or fresh.
//
// Created once, hidden, beside the main window; it lives until the program ends.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "library/KeptBank.h"
#include "library/VF1Bank.h"
#include "midi/UnitLink.h"
#include "ui/librarian/BankHistory.h"
#include "ui/librarian/VF1BankListBox.h"
#include "ui/widgets/DialogTemplate.h"

class QLineEdit;
class QRadioButton;
class VF1MIDI;

// VF1BankDlg: the bank manager window.
class VF1BankDlg : public QDialog, public BankHistoryHost {
    Q_OBJECT
  public:
    enum ControlId {
        kBank1List = 1079,
        kLoad = 1080,
        kBank2List = 1081,
        kBank1Radio = 1082,
        kBank2Radio = 1083,
        kSave = 1084,
        kSend = 1085,
        kReceive = 1086,
        kEdit = 1087,
        kBank1Name = 1088,
        kBank2Name = 1089,
        kDoubleClickHint = 1090,
        kHolderList = 1091,
        kEditedPatchLabel = 1092,
        kHelp = 1107,
    };

    // Opens a bank patch in the editor: its image, bank 1 or 2, slot 0..201.
    using PatchOpener = std::function<bool(const PatchImage& image, int bankNumber, int index)>;

    // Banks go to and come from the unit through port (the link, in the program), and midi gives
    // the device ID; both come from the creator and outlive the window.
    VF1BankDlg(VF1MIDI& midi, UnitPort& port, QWidget* parent = nullptr);
    // The same, the transfers run at once on the window's thread through midi.
    explicit VF1BankDlg(VF1MIDI& midi, QWidget* parent = nullptr);
    ~VF1BankDlg() override;

    void SetPatchOpener(PatchOpener opener) { openPatch = std::move(opener); }

    // What the main window asks (the application connects the two).
    bool HasUnsavedChanges() const;
    // The banks with changes no file holds, for the kept session.
    std::vector<KeptBank> UnsavedBanks() const;
    // Puts a kept bank back under its name: as it was last loaded or saved, then its changed slots
    // as one step, so that Undo goes back to the saved bank. It goes in its own place, or in the
    // other when that one holds changes; false when both do.
    bool RestoreBank(const KeptBank& kept);
    void ShowManager();
    void HideManager();
    // Brings the window to the top without activating it.
    void RaiseManager();
    // "Patch -> Bank": the image goes into the holder.
    void PutEditedPatch(const PatchImage& image);
    // The active bank's next or previous slot, wrapping, opened like "Edit->".
    void StepPatch(SlotStep step);

    // The name box of the list's bank turns red or lime; the holder has none.
    void MarkModified(VF1BankListBox* list);
    void MarkSaved(VF1BankListBox* list);

    // The buttons. Load and Save ask for a file first; the File variants take the path.
    void LoadBank();
    bool LoadBankFile(int bankNumber, const QString& path);
    void SaveBank();
    bool SaveBankFile(const QString& path);
    // The bank files among files named on the command line: the first goes into Bank 1, the
    // second into Bank 2. Returns the other files, for the editor. opening hears of each bank
    // file before it is opened (what it reports is about that file).
    QStringList TakeBankFiles(const QStringList& paths,
                              const std::function<void(const QString&)>& opening = {});
    void SendBank();
    void ReceiveBank();
    void EditPatch();
    void ShowHelp();
    // The Bank 1 / Bank 2 radio buttons.
    void SelectBank(int bankNumber);

    int ActiveBankNumber() const { return activeBankNumber; }
    VF1Bank* Bank(int bankNumber) const override;
    // The banks' histories (undo and redo with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in a bank's list).
    BankHistory& History() { return *history; }

    // BankHistoryHost.
    QString BankName(int bankNumber) const override;
    void SetBankName(int bankNumber, const QString& name) override;
    void ShowBank(int bankNumber) override;
    VF1Bank& Holder() { return holder; }
    VF1BankListBox* List(int bankNumber) const;
    VF1BankListBox* HolderList() const { return holderList; }
    QLineEdit* NameBox(int bankNumber) const;
    QWidget* ControlById(int id) const;

    // Where a bank came from, as far as the window knows: the bank file it was loaded from or
    // last saved to (path absolute), or the unit; neither for a new bank or one whose load an
    // undo took back.
    struct BankSource {
        QString file;
        bool fromUnit = false;
    };
    BankSource SourceOf(int bankNumber) const;

  signals:
    // The user closed the window (it is only hidden).
    void closed();
    // What the manager sees of banks, for the archive: the bytes of a bank file loaded or saved,
    // of a dump received, of a bank sent.
    void bankLoaded(const std::vector<uint8_t>& bytes, const QString& path);
    void bankSaved(const std::vector<uint8_t>& bytes, const QString& path);
    void bankReceived(const std::vector<uint8_t>& bytes);
    void bankSent(const std::vector<uint8_t>& bytes);
    // The user asked for the archive window (a list's context menu, the window's, Ctrl+L).
    void archiveRequested();

  public slots:
    void reject() override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    VF1BankDlg(VF1MIDI& midi, std::unique_ptr<UnitPort> own, UnitPort* port, QWidget* parent);
    // A bank send or reception the link ran has ended: its view goes (a send's after its last
    // count has been seen), what it said is said, and a bank received takes the place of bank
    // number's.
    void BankSendEnded(const LinkOutcome& outcome, const std::vector<uint8_t>& bytes);
    void BankReceptionEnded(const LinkOutcome& outcome, int number);
    // The program's windows wait while a bank goes out, so that nothing sends again or quits
    // half-way (the send's view stays usable); enabled again, those that were.
    void EnableSenders(bool enable);
    void SetUpControls();
    void SetColours();
    void Connect();
    int BankNumberOf(const VF1BankListBox* list) const;
    // Puts a freshly loaded or received bank in place of the old one, as a step named label.
    void PutBank(int bankNumber, std::unique_ptr<VF1Bank> fresh, const QString& name, const QString& label);
    void SetUpHistoryKeys();
    // The name box lime (saved) or red (with changes no file holds), and named so.
    void ShowSavedState(int bankNumber, bool saved);
    void NameTheNameBox(int bankNumber, bool saved);
    bool ConfirmDiscard(int bankNumber) const;
    void OpenRow(VF1BankListBox* list, int row);

    VF1MIDI& midi;
    std::unique_ptr<UnitPort> ownPort;
    UnitPort& port;
    // The view of a transfer the link runs, while it is shown.
    QPointer<QDialog> transferView;
    std::vector<QPointer<QWidget>> waitingWindows;
    QElapsedTimer sendShown;
    PatchOpener openPatch;
    std::unique_ptr<VF1Bank> bank1;
    std::unique_ptr<VF1Bank> bank2;
    VF1Bank holder{1};
    int activeBankNumber = 1;
    VF1BankListBox::CopiedPatch copied;
    QString bankFiles[2];

    ControlMap controls;
    VF1BankListBox* list1 = nullptr;
    VF1BankListBox* list2 = nullptr;
    VF1BankListBox* holderList = nullptr;
    QLineEdit* nameBox1 = nullptr;
    QLineEdit* nameBox2 = nullptr;
    std::unique_ptr<BankHistory> history;
};
