/*
 * Runs the patch bank manager: two bank lists, a one-slot holder for the edited patch, and buttons
 * to load, save, send, receive and open patches. The window owns both banks and hands them to
 * their lists, and it acts as the history's host, so every list change and every whole-bank
 * replacement ends up as a BankHistory step. Replacements from Load, Receive and Restore all pass
 * through PutBank. Transfers go through a UnitPort, which is either passed in or an owned
 * InlineUnit, and their results come back on the window's thread. The name boxes turn red for a
 * bank with unsaved changes and lime otherwise.
 */
#include "ui/librarian/VF1BankDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "library/BankFile.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"
#include "ui/dialogs/SysExFileDialog.h"
#include "ui/dialogs/VF1RcvBankDlg.h"
#include "ui/dialogs/VF1SendBankDlg.h"
#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/Colours.h"
#include "ui/widgets/DialogUnits.h"
#include "ui/widgets/LinkEnd.h"
#include "ui/widgets/MokButton.h"
#include "ui/widgets/Palettes.h"

namespace {

using Id = VF1BankDlg::ControlId;

// Sizes and control positions are in dialog units; DialogSizeToPixels converts the window size.
constexpr int kWidth = 390;
constexpr int kHeight = 334;

// Each row gives an id, a kind, a text, and a position and size. Custom rows are built by the
// factory in SetUpControls.
constexpr std::array kControls = {
    ControlSpec{Id::kBank1List, DialogItemKind::Custom, nullptr, 5, 19, 151, 309},
    ControlSpec{Id::kBank2List, DialogItemKind::Custom, nullptr, 165, 19, 151, 309},
    ControlSpec{Id::kBank1Radio, DialogItemKind::Custom, "Bank 1", 124, 3, 37, 10, kGroupStart},
    ControlSpec{Id::kBank2Radio, DialogItemKind::Custom, "Bank 2", 163, 3, 37, 10, kTextOnLeft},
    ControlSpec{Id::kBank1Name, DialogItemKind::ReadOnlyEdit, "", 30, 3, 81, 12},
    ControlSpec{Id::kBank2Name, DialogItemKind::ReadOnlyEdit, "", 212, 3, 81, 12},
    ControlSpec{Id::kLoad, DialogItemKind::MokButton, "Load", 323, 19, 33, 14},
    ControlSpec{Id::kSave, DialogItemKind::MokButton, "Save", 323, 37, 33, 14},
    ControlSpec{Id::kEdit, DialogItemKind::MokButton, "Edit->", 323, 72, 33, 14},
    ControlSpec{Id::kDoubleClickHint, DialogItemKind::Label, "(or double-click patch)", 324, 88, 66, 11},
    ControlSpec{Id::kEditedPatchLabel, DialogItemKind::Label, "Edited Patch:", 324, 107, 44, 8},
    ControlSpec{Id::kHolderList, DialogItemKind::Custom, nullptr, 323, 118, 62, 16},
    ControlSpec{Id::kSend, DialogItemKind::MokButton, "Send", 323, 166, 33, 14},
    ControlSpec{Id::kReceive, DialogItemKind::MokButton, "Receive", 323, 184, 33, 14},
    ControlSpec{Id::kHelp, DialogItemKind::ClickLabel, "Help", 323, 243, 15, 8},
};

constexpr const char* kDiscardQuestion =
    "Selected bank has unsaved changes.  Are you sure you want to discard them?";
// Alt+drag is often the window manager's, so Shift+drag swaps as well.
constexpr const char* kHelpText =
    "Instructions:\n\nSend Patch to main window for editing: Double-Click\n\nBank Management:\n\nMove w/ "
    "insertion (same bank): Drag\n\nCopy w/ insertion (other bank): Drag\n\nCopy w/ replacement: "
    "Ctrl+Drag\n\nSwap: Alt+Drag\n\nSwap: Shift+Drag\n\nDelete: Del";
// The name a received bank gets; SourceOf recognises a bank from the unit by this text.
constexpr const char* kFromUnit = "from VF-1";

} // namespace

// The caller's port is used and nothing is owned.
VF1BankDlg::VF1BankDlg(VF1MIDI& midi_, UnitPort& port_, QWidget* parent) : VF1BankDlg(midi_, nullptr, &port_, parent) {}

// With no port given, the window makes and owns an InlineUnit.
VF1BankDlg::VF1BankDlg(VF1MIDI& midi_, QWidget* parent)
    : VF1BankDlg(midi_, std::make_unique<InlineUnit>(midi_), nullptr, parent) {}

// port refers to the given port, or else to the owned one.
VF1BankDlg::VF1BankDlg(VF1MIDI& midi_, std::unique_ptr<UnitPort> own, UnitPort* port_, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      midi(midi_), ownPort(std::move(own)), port(port_ ? *port_ : *ownPort), bank1(std::make_unique<VF1Bank>(kPatchCount)),
      bank2(std::make_unique<VF1Bank>(kPatchCount)) {
    SetCaption(this, QStringLiteral("  Patch Banks"));
    setFixedSize(DialogSizeToPixels(kWidth, kHeight));
    // Centres the window on the primary screen when there is one; otherwise it stays where Qt puts
    // it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetUpControls();
    SetColours();
    // The history is made once the banks and lists exist, because its constructor takes a snapshot
    // of both banks through this host.
    history = std::make_unique<BankHistory>(*this);
    Connect();
    SetUpHistoryKeys();
    FitLabels(this);
}

VF1BankDlg::~VF1BankDlg() = default;

void VF1BankDlg::SetUpControls() {
    // Only Custom rows reach this factory: the two radio buttons and the three lists. The first
    // argument marks the holder list.
    controls = BuildControls(this, kControls, [](const ControlSpec& row, QWidget* parent) -> QWidget* {
        if (row.id == kBank1Radio || row.id == kBank2Radio) {
            auto* radio = new QRadioButton(QString::fromLatin1(row.text), parent);
            if (row.flags & kTextOnLeft) radio->setLayoutDirection(Qt::RightToLeft);
            return radio;
        }
        auto* list = new VF1BankListBox(row.id == kHolderList, parent);
        list->setAccessibleName(row.id == kBank1List   ? QStringLiteral("Bank 1")
                                : row.id == kBank2List ? QStringLiteral("Bank 2")
                                                       : QStringLiteral("Edited Patch"));
        return list;
    });
    list1 = Control<VF1BankListBox>(controls, kBank1List);
    list2 = Control<VF1BankListBox>(controls, kBank2List);
    holderList = Control<VF1BankListBox>(controls, kHolderList);
    nameBox1 = Control<QLineEdit>(controls, kBank1Name);
    nameBox2 = Control<QLineEdit>(controls, kBank2Name);

    // The window has no default button: Enter in a list opens its patch.
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    list1->SetBank(bank1.get());
    list2->SetBank(bank2.get());
    holderList->SetBank(&holder);
    // All three lists share one clipboard, so a patch copied in one list can be pasted into
    // another.
    for (VF1BankListBox* list : {list1, list2, holderList}) {
        list->Attach();
        list->Refill();
        list->SetClipboard(&copied);
    }
    list1->SetPartner(list2);
    list2->SetPartner(list1);

    Control<QRadioButton>(controls, kBank1Radio)->setChecked(true);
    controls.at(kDoubleClickHint)->setFont(NamedFont("Arial", 7));
    // Both banks start with no name.
    SetBankName(1, QString());
    SetBankName(2, QString());
}

// All three lists get the display's lime and dark green; the names start in the saved colours.
void VF1BankDlg::SetColours() {
    ApplyDialogColours(this, Colours::Red, Colours::Red);
    for (VF1BankListBox* list : {list1, list2, holderList}) {
        QPalette lime = list->palette();
        lime.setColor(QPalette::Base, Colours::Lime);
        lime.setColor(QPalette::Text, Colours::DarkGreen);
        list->setPalette(lime);
    }
    QLabel* help = Control<QLabel>(controls, kHelp);
    QPalette helpColours = help->palette();
    helpColours.setColor(QPalette::WindowText, Colours::Lime);
    help->setPalette(helpColours);
    ShowSavedState(1, true);
    ShowSavedState(2, true);
}

void VF1BankDlg::Connect() {
    // A generic lambda, so each button can take a different member-function pointer.
    auto onClick = [this](int id, auto action) {
        connect(Control<QPushButton>(controls, id), &QPushButton::clicked, this, action);
    };
    onClick(kLoad, &VF1BankDlg::LoadBank);
    onClick(kSave, &VF1BankDlg::SaveBank);
    onClick(kSend, &VF1BankDlg::SendBank);
    onClick(kReceive, &VF1BankDlg::ReceiveBank);
    onClick(kEdit, &VF1BankDlg::EditPatch);
    connect(Control<QRadioButton>(controls, kBank1Radio), &QRadioButton::clicked, this,
            [this] { SelectBank(1); });
    connect(Control<QRadioButton>(controls, kBank2Radio), &QRadioButton::clicked, this,
            [this] { SelectBank(2); });
    connect(Control<ClickLabel>(controls, kHelp), &ClickLabel::clicked, this, &VF1BankDlg::ShowHelp);

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
            &VF1BankDlg::archiveRequested);
    for (VF1BankListBox* list : {list1, list2, holderList}) {
        connect(list, &VF1BankListBox::archiveRequested, this, &VF1BankDlg::archiveRequested);
        // Connected before the Record handler, so a change first paints the box red. Record's
        // Settle then repaints it from the real flag, which turns the box back to lime when a
        // change leaves the bank as it was saved.
        connect(list, &VF1BankListBox::changed, this, &VF1BankDlg::MarkModified);
        // Whatever the gesture changed (one bank, or both for a swap across them) is one step.
        connect(list, &VF1BankListBox::changed, this, [this] { history->Record(QStringLiteral("Change")); });
    }
    // A double-click or Enter opens the patch with its own list's bank number; the radio buttons
    // stay as they are.
    for (VF1BankListBox* list : {list1, list2}) {
        connect(list, &VF1BankListBox::rowDoubleClicked, this, [this, list](int row) { OpenRow(list, row); });
        connect(list, &VF1BankListBox::openRequested, this, [this, list](int row) { OpenRow(list, row); });
    }
}

QWidget* VF1BankDlg::ControlById(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

// Any number other than 1 or 2 gives null; callers that dereference it pass only 1 or 2.
VF1Bank* VF1BankDlg::Bank(int bankNumber) const {
    return bankNumber == 1 ? bank1.get() : bankNumber == 2 ? bank2.get() : nullptr;
}

VF1BankListBox* VF1BankDlg::List(int bankNumber) const {
    return bankNumber == 1 ? list1 : bankNumber == 2 ? list2 : nullptr;
}

QLineEdit* VF1BankDlg::NameBox(int bankNumber) const {
    return bankNumber == 1 ? nameBox1 : bankNumber == 2 ? nameBox2 : nullptr;
}

// The holder list and any other list give 0, which MarkModified and MarkSaved ignore.
int VF1BankDlg::BankNumberOf(const VF1BankListBox* list) const {
    return list == list1 ? 1 : list == list2 ? 2 : 0;
}

// ---- What the main window asks

bool VF1BankDlg::HasUnsavedChanges() const {
    return bank1->IsModified() || bank2->IsModified();
}

// For each modified bank this keeps its name, its saved images and the slots that differ from
// them. If slots 4 and 9 were edited, changed holds (4, image) and (9, image). Here the compare is
// exact, so a slot that differs only in the address its image carries is kept too.
std::vector<KeptBank> VF1BankDlg::UnsavedBanks() const {
    std::vector<KeptBank> banks;
    for (const int number : {1, 2}) {
        const VF1Bank& bank = *Bank(number);
        if (!bank.IsModified()) continue;
        KeptBank kept;
        kept.number = number;
        kept.name = BankName(number).toStdString();
        kept.saved = history->Saved(number);
        for (int slot = 0; slot < bank.GetCount(); ++slot) {
            const PatchImage& now = bank.GetAt(slot)->Image();
            if (static_cast<size_t>(slot) >= kept.saved.size() ||
                kept.saved[static_cast<size_t>(slot)] != now)
                kept.changed.emplace_back(slot, now);
        }
        // A bank saved with fewer slots than it has now (never, as banks go): kept whole.
        kept.saved.resize(static_cast<size_t>(bank.GetCount()));
        banks.push_back(std::move(kept));
    }
    return banks;
}

// Uses the requested bank if it has no unsaved changes, otherwise the other bank if that one has
// none, and refuses if both are modified. The saved images go in through PutBank, as a replace
// step with those images as the saved state. The kept changes are then written and recorded as a
// second step, so the bank shows as unsaved and one undo brings back the saved images.
bool VF1BankDlg::RestoreBank(const KeptBank& kept) {
    const int other = kept.number == 1 ? 2 : 1;
    const int number = !Bank(kept.number)->IsModified() ? kept.number
                       : !Bank(other)->IsModified()     ? other
                                                        : 0;
    if (number == 0) return false;
    auto bank = std::make_unique<VF1Bank>(static_cast<int>(kept.saved.size()));
    for (size_t slot = 0; slot < kept.saved.size(); ++slot)
        bank->GetAt(static_cast<int>(slot))->SetImage(kept.saved[slot]);
    PutBank(number, std::move(bank), QString::fromStdString(kept.name), QStringLiteral("Restore"));
    for (const auto& [slot, image] : kept.changed)
        if (VF1Patch* patch = Bank(number)->GetAt(slot)) patch->SetImage(image);
    List(number)->Refill();
    history->Record(QStringLiteral("Restore"));
    return true;
}

void VF1BankDlg::ShowManager() {
    show();
    raise();
    activateWindow();
}

void VF1BankDlg::HideManager() {
    hide();
}

// Does not show a hidden window.
void VF1BankDlg::RaiseManager() {
    if (isVisible()) raise();
}

// The holder bank has one slot, slot 0.
void VF1BankDlg::PutEditedPatch(const PatchImage& image) {
    holder.GetAt(0)->SetImage(image);
    holderList->Refill();
}

// The step wraps around at either end. Next from the last row, or with no selection, goes to row
// 0; Previous from row 0, or with no selection (-1), goes to the last row. The new row is opened
// as well as selected.
void VF1BankDlg::StepPatch(SlotStep step) {
    VF1BankListBox* list = List(activeBankNumber);
    const int last = list->count() - 1;
    const int selected = list->SelectedIndex();
    int row = 0;
    if (step == SlotStep::Next) row = selected < 0 || selected >= last ? 0 : selected + 1;
    else row = selected <= 0 ? last : selected - 1;
    list->SelectIndex(row);
    OpenRow(list, row);
}

// ---- Name boxes and history

QString VF1BankDlg::BankName(int bankNumber) const {
    return NameBox(bankNumber)->text();
}

// A file path is returned only while the name box still shows that file's name; otherwise the
// result is empty and not from the unit.
VF1BankDlg::BankSource VF1BankDlg::SourceOf(int bankNumber) const {
    if (bankNumber != 1 && bankNumber != 2) return {};
    const QString name = BankName(bankNumber);
    if (name == QLatin1String(kFromUnit)) return {QString(), true};
    // The name box names the bank shown: an undo of a load or a save may have put another back.
    const QString& file = bankFiles[bankNumber - 1];
    if (!file.isEmpty() && QFileInfo(file).fileName() == name) return {file, false};
    return {};
}

// The list is synced first, then the name box takes its colour from the bank's modified flag.
void VF1BankDlg::ShowBank(int bankNumber) {
    VF1BankListBox* list = List(bankNumber);
    list->Sync();
    if (Bank(bankNumber)->IsModified()) MarkModified(list);
    else MarkSaved(list);
}

// Widget shortcuts, so Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y act on the bank of the list that has the
// focus.
void VF1BankDlg::SetUpHistoryKeys() {
    for (const int number : {1, 2}) {
        VF1BankListBox* list = List(number);
        auto add = [this, list](const QKeySequence& keys, void (BankHistory::*step)(int), int bankNumber) {
            auto* shortcut = new QShortcut(keys, list, nullptr, nullptr, Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this,
                    [this, step, bankNumber] { (history.get()->*step)(bankNumber); });
        };
        add(QKeySequence(Qt::CTRL | Qt::Key_Z), &BankHistory::Undo, number);
        add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &BankHistory::Redo, number);
        add(QKeySequence(Qt::CTRL | Qt::Key_Y), &BankHistory::Redo, number);
    }
}

void VF1BankDlg::MarkModified(VF1BankListBox* list) {
    if (const int number = BankNumberOf(list)) ShowSavedState(number, false);
}

void VF1BankDlg::MarkSaved(VF1BankListBox* list) {
    if (const int number = BankNumberOf(list)) ShowSavedState(number, true);
}

// All three colour groups are set, so the colour holds when the window is inactive and when the
// box is disabled.
void VF1BankDlg::ShowSavedState(int bankNumber, bool saved) {
    QLineEdit* box = NameBox(bankNumber);
    QPalette colours = box->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, saved ? Colours::Lime : Colours::Red);
        colours.setColor(group, QPalette::Text, Colours::DarkGreen);
    }
    box->setPalette(colours);
    NameTheNameBox(bankNumber, saved);
}

void VF1BankDlg::NameTheNameBox(int bankNumber, bool saved) {
    // Named as the eye reads it, under its bank's radio button: "Bank 1"; and, as the red box
    // shows, whether it has changes no file holds. What it holds (the file's name) is its text.
    const QString name = QStringLiteral("Bank %1").arg(bankNumber);
    NameBox(bankNumber)->setAccessibleName(saved ? name : name + QStringLiteral(", unsaved changes"));
}

// Moving the cursor to 0 shows the start of a long name. The accessible name follows the flag as
// it stands now.
void VF1BankDlg::SetBankName(int bankNumber, const QString& name) {
    QLineEdit* box = NameBox(bankNumber);
    box->setText(name);
    box->setCursorPosition(0);
    NameTheNameBox(bankNumber, !Bank(bankNumber)->IsModified());
}

// ---- Buttons

void VF1BankDlg::SelectBank(int bankNumber) {
    // Any number but 2 selects bank 1, and the radio button is set so that a call from code
    // matches what is shown.
    activeBankNumber = bankNumber == 2 ? 2 : 1;
    Control<QRadioButton>(controls, activeBankNumber == 1 ? kBank1Radio : kBank2Radio)->setChecked(true);
}

// Asks only when the bank has changes, and goes ahead only when the answer is 1.
bool VF1BankDlg::ConfirmDiscard(int bankNumber) const {
    return !Bank(bankNumber)->IsModified() || ShowMessage(kDiscardQuestion, MessageStyle::DiscardQuestion) == 1;
}

void VF1BankDlg::LoadBank() {
    const int number = activeBankNumber;
    if (!ConfirmDiscard(number)) return;
    const QString path = AskSysExFileToOpen(this);
    if (!path.isEmpty()) LoadBankFile(number, path);
}

// The box shows only the file name, while bankFiles keeps the full path for SourceOf. The path is
// stored after PutBank, which reads the old name first.
bool VF1BankDlg::LoadBankFile(int bankNumber, const QString& path) {
    std::vector<uint8_t> bytes;
    // A pipe or device is refused, never waited on.
    if (!ReadBankFile(path.toStdString(), bytes, FileKinds::RegularOnly)) return false;
    std::unique_ptr<VF1Bank> fresh = TakeBank(bytes.data(), bytes.size());
    // A bank that cannot be parsed leaves the old one and its name in place.
    if (fresh == nullptr) return false;
    PutBank(bankNumber, std::move(fresh), QFileInfo(path).fileName(), QStringLiteral("Load"));
    bankFiles[bankNumber - 1] = QFileInfo(path).absoluteFilePath();
    emit bankLoaded(bytes, bankFiles[bankNumber - 1]);
    return true;
}

// Files at least as large as a bank go into bank 1 and then bank 2; smaller ones are returned. A
// failed load still uses up its bank number. Given three large files and one small one, the first
// two are loaded, the third gets the message, and the small one is returned.
QStringList VF1BankDlg::TakeBankFiles(const QStringList& paths,
                                      const std::function<void(const QString&)>& opening) {
    QStringList others;
    int bankNumber = 1;
    for (const QString& path : paths) {
        // A file a bank fits in; smaller ones are the editor's (which names a wrong size).
        if (QFileInfo(path).size() < kBankFileSize) {
            others << path;
            continue;
        }
        if (opening) opening(path);
        if (bankNumber > 2) {
            ShowMessage(Format("Only two banks can be open at once: \"%s\" was not opened.",
                               path.toStdString().c_str()),
                        MessageStyle::Info);
        } else {
            LoadBankFile(bankNumber++, path);
        }
    }
    return others;
}

// The old name is read before SetBankName overwrites it. The list is switched to the new bank
// before the assignment destroys the old one, so the list never holds a deleted bank.
// RecordReplace then stores the new images as saved and settles the bank.
void VF1BankDlg::PutBank(int bankNumber, std::unique_ptr<VF1Bank> fresh, const QString& name,
                         const QString& label) {
    const QString oldName = BankName(bankNumber);
    VF1BankListBox* list = List(bankNumber);
    list->SetBank(fresh.get());
    (bankNumber == 1 ? bank1 : bank2) = std::move(fresh);
    list->Refill();
    SetBankName(bankNumber, name);
    MarkSaved(list);
    history->RecordReplace(bankNumber, label, oldName);
}

void VF1BankDlg::SaveBank() {
    if (!BankCanBeSaved(*Bank(activeBankNumber))) return;
    const QString path = AskSysExFileToSave(this);
    if (!path.isEmpty()) SaveBankFile(path);
}

// The flag is cleared before SetBankName, so the accessible name says saved. history->MarkSaved
// then takes the new saved snapshot, and a later undo compares against it.
bool VF1BankDlg::SaveBankFile(const QString& path) {
    const int number = activeBankNumber;
    VF1Bank& bank = *Bank(number);
    // The images keep the device ID they came with; the end message carries the configured one.
    // A failed write leaves the old file as it was, and the bank unsaved: its name box keeps its
    // colour and the prompts still ask.
    if (!::SaveBankFile(bank, path.toStdString(), midi.GetDeviceID(), ImageDeviceIds::AsTheyAre))
        return false;
    MarkSaved(List(number));
    bank.ClearModified();
    SetBankName(number, QFileInfo(path).fileName());
    history->MarkSaved(number);
    bankFiles[number - 1] = QFileInfo(path).absoluteFilePath();
    emit bankSaved(BankFileBytes(bank, midi.GetDeviceID(), ImageDeviceIds::AsTheyAre), bankFiles[number - 1]);
    return true;
}

// Only one transfer runs at a time. The bytes are captured by the callback, so bankSent carries
// exactly what was sent.
void VF1BankDlg::SendBank() {
    if (transferView) return;
    VF1Bank& bank = *Bank(activeBankNumber);
    if (!BankCanBeSent(bank)) return;
    const std::vector<uint8_t> bytes = BankFileBytes(bank, midi.GetDeviceID(), ImageDeviceIds::AsTheyAre);
    // The callback gets a null manager if the window is gone, and then does nothing.
    const auto ticket =
        port.Submit(SendBankBytes{bytes}, OnWindowThread(this, [bytes](VF1BankDlg* manager, const LinkOutcome& outcome) {
                        if (manager) manager->BankSendEnded(outcome, bytes);
                    }));
    // Run at once on this thread, with the progress of its own: it has ended. On the link the view
    // shows even when the unit took the bank at once: its end is posted, and held for a moment.
    if (port.RunsOnCaller()) return;
    auto* view = new VF1SendBankDlg(ticket, this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    transferView = view;
    view->show();
    // Another click does not send again: the windows wait, the view's Cancel stays usable.
    EnableSenders(false);
    view->setEnabled(true);
    // Starts timing how long the view has been up, for the minimum display time in BankSendEnded.
    sendShown.start();
}

// With no visible view, the end runs at once. Otherwise it waits for the larger of kEndShownMs and
// whatever remains of kShortestShownMs. With a shortest time of, say, 1000 ms and 300 ms already
// gone, that is 700 ms unless kEndShownMs is longer.
void VF1BankDlg::BankSendEnded(const LinkOutcome& outcome, const std::vector<uint8_t>& bytes) {
    const auto end = [this, outcome, bytes] {
        // Gone at once as far as the next transfer is concerned; deleted once control is back.
        if (transferView) transferView->close();
        transferView = nullptr;
        EnableSenders(true);
        outcome.Say();
        if (outcome.Done()) emit bankSent(bytes);
    };
    auto* view = qobject_cast<VF1SendBankDlg*>(transferView.data());
    if (view == nullptr || !view->isVisible()) return end();
    // The last count is seen too, however quickly the unit took the bank.
    view->Refresh();
    QTimer::singleShot(std::max(VF1SendBankDlg::kEndShownMs, VF1SendBankDlg::kShortestShownMs - sendShown.elapsed()),
                       this, end);
}

// Disables every visible, enabled top-level window except the view, and remembers them through
// QPointer, so one deleted in the meantime is skipped when they are enabled again. Windows that
// were already disabled are not touched and stay disabled.
void VF1BankDlg::EnableSenders(bool enable) {
    if (enable) {
        for (const QPointer<QWidget>& window : waitingWindows)
            if (window) window->setEnabled(true);
        waitingWindows.clear();
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isEnabled() && window != transferView.data()) {
            waitingWindows.emplace_back(window);
            window->setEnabled(false);
        }
}

// The bank number is taken when the request is made, so the dump goes to that bank even if the
// radio buttons change while it arrives.
void VF1BankDlg::ReceiveBank() {
    if (transferView) return;
    const int number = activeBankNumber;
    if (!ConfirmDiscard(number)) return;
    const auto ticket =
        port.Submit(ReceiveBankDump{}, OnWindowThread(this, [number](VF1BankDlg* manager, const LinkOutcome& outcome) {
                        if (manager) manager->BankReceptionEnded(outcome, number);
                    }));
    if (port.RunsOnCaller()) return;
    auto* view = new VF1RcvBankDlg(ticket, kBankImagesSize, this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setModal(true);
    transferView = view;
    view->show();
}

// A failed or cancelled reception, or a dump TakeBank cannot read, leaves the bank and its name as
// they were.
void VF1BankDlg::BankReceptionEnded(const LinkOutcome& outcome, int number) {
    if (transferView) transferView->done(QDialog::Rejected);
    transferView = nullptr;
    outcome.Say();
    if (!outcome.Done()) return;
    // The slots that arrived damaged are left empty and named in one message; the rest are kept.
    std::unique_ptr<VF1Bank> fresh = TakeBank(outcome.dump.data(), outcome.dump.size(),
                                              {BankReading::Source::Dump, BankReading::Damaged::Empty});
    if (fresh == nullptr) return;
    PutBank(number, std::move(fresh), QString::fromLatin1(kFromUnit), QStringLiteral("Receive"));
    emit bankReceived(outcome.dump);
}

void VF1BankDlg::EditPatch() {
    VF1BankListBox* list = List(activeBankNumber);
    OpenRow(list, list->SelectedIndex());
}

// row may be -1 when nothing is selected; RowIsValid turns that away.
void VF1BankDlg::OpenRow(VF1BankListBox* list, int row) {
    // An empty slot or no selection opens nothing.
    if (!list->RowIsValid(row) || !openPatch) return;
    openPatch(list->GetBank()->GetAt(row)->Image(), BankNumberOf(list), row);
}

void VF1BankDlg::ShowHelp() {
    ShowMessage(kHelpText, MessageStyle::Info);
}

// ---- Window

void VF1BankDlg::reject() {
    // Closing only hides the window; the banks stay.
    hide();
    emit closed();
}

// Offers Archive, with the same Ctrl+L as the window's shortcut, and Help at the cursor.
void VF1BankDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Archive..."), this, &VF1BankDlg::archiveRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    menu.addAction(QStringLiteral("Help"), this, &VF1BankDlg::ShowHelp);
    menu.exec(event->globalPos());
}
