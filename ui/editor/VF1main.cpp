#include "ui/editor/VF1main.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <utility>

#include "midi/PatchFile.h"
#include "midi/VF1MIDI.h"
#include "model/PatchName.h"
#include "model/Random.h"
#include "model/Report.h"
#include "model/tables/AlgorithmInfo.h"
#include "session/PatchSteps.h"
#include "ui/dialogs/FileFailures.h"
#include "ui/dialogs/SysExFileDialog.h"
#include "ui/dialogs/VF1AboutDlg.h"
#include "ui/dialogs/VF1MIDIDlg.h"
#include "ui/dialogs/VF1RcvPatchDlg.h"
#include "ui/editor/BankManagerLink.h"
#include "ui/editor/ControllerMapper.h"
#include "ui/editor/EditorAccessible.h"
#include "ui/editor/MainWindowFace.h"
#include "ui/editor/MidiSettingsKeeper.h"
#include "ui/editor/Randomizer.h"
#include "ui/editor/SessionKeeper.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXButtonWnd.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1PatchListCtrl.h"
#include "ui/lfo/MIDILFOControlsDlg.h"
#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/LinkEnd.h"
#include "ui/widgets/MokCheckBox.h"

namespace {

using Id = VF1main::ControlId;

constexpr Id kTargets[] = {Id::kTargetEdit, Id::kTargetA, Id::kTargetB};

// How long this window stays active before the bank manager is raised with it.
constexpr int kRaiseManagerDelayMs = 150;

constexpr const char* kUnsavedBanksQuestion =
    "You have unsaved changes in your banks.  Are you sure you want to quit without saving them?";
// The same question where the session keeps the banks: quitting loses nothing, and says so.
constexpr const char* kUnsavedBanksKeptQuestion =
    "You have unsaved changes in your banks.  Are you sure you want to quit without saving them?  They "
    "will be offered again at the next start.";

} // namespace

VF1main::VF1main(VF1MIDI& midi_, EditSession& shared, UnitPort& port, QWidget* parent)
    : VF1main(midi_, Own{}, &shared, &port, parent) {}

VF1main::VF1main(VF1MIDI& midi_, QWidget* parent)
    : VF1main(midi_, Own{std::make_unique<EditSession>(&midi_), std::make_unique<InlineUnit>(midi_)}, nullptr, nullptr,
              parent) {}

VF1main::VF1main(VF1MIDI& midi_, Own own_, EditSession* shared, UnitPort* port, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      own(std::move(own_)), editSession(shared ? *shared : *own.session), unitPort(port ? *port : *own.port),
      patchList(editSession.Patches()),
      locks(editSession.Locks()), midi(midi_), midiSettings(std::make_unique<MidiSettingsKeeper>(midi_, unitPort, this)),
      history(&editSession.History()) {
    history->SetEditor(this);
    // The changes of one gesture become one step once the window's thread is back in its loop.
    history->SetDeferral([this](std::function<void()> run) { QTimer::singleShot(0, this, std::move(run)); });
    // Before the title is set: setting it reports to assistive technology, which then keeps the
    // interface that answered first.
    InstallEditorAccessibility();
    setWindowTitle(QStringLiteral("Quellin"));
    DressMainWindow(this);
    setFixedSize(MainWindowTemplateSize());
    // Not centred: the window opens at the top-left corner of the screen.
    move(0, 0);

    CreatePictures();
    SetUpControls();
    randomizer = std::make_unique<Randomizer>(*history, editSession, [this] { ApplyAutoSend(); });
    session = std::make_unique<SessionKeeper>(
        patchList, *history, *patchListView,
        [this](const SessionPatch& kept) { return ReopenKeptPatch(kept); }, nullptr);
    CreateGlobalSection();
    ApplyMainWindowLook(controls);
    transferFrame = CreateTransferFrame(this, controls);
    CreateLfoPanel();
    CollapseGlobalSection();
    ApplyStoredMidiSettings();

    // The first patch is current; its row is selected before anything can be sent.
    patchList.Select(0);
    algorithmList->setCurrentIndex(0);
    SetUpPatchList();
    Connect();
    ChangeAlgorithm(algorithmList->currentIndex());
    history->PatchAdded(*patchList.GetCurrent());
    history->SetCurrent(patchList.GetCurrentIndex());
    SetUpHistoryKeys();
    SetUpFileKeys();
    SetUpMenuKey();
    historyListener = history->AddListener([this] { ShowComparing(); });
    // The archive window, from anywhere in the window.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
            &VF1main::archiveRequested);

    initialised = true;
    listNotify = true;
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
}

VF1main::~VF1main() {
    // A morph's last drag becomes its step and the unit gets the patch shown, while there is a
    // history to take the step.
    CloseDesignWindows();
    // What is open and edited now is what the next start offers.
    if (session) session->Close();
    session.reset();
    // What this window's gestures changed is one step; the history shows through it no more.
    history->Flush();
    history->RemoveListener(historyListener);
    history->SetDeferral({});
    history->SetEditor(nullptr);
    // The MIDI settings of this run are what the next run starts with.
    midiSettings->Store();
    DestroyDiagram();
}

void VF1main::CreatePictures() {
    const MainWindowPictures pictures = CreateMainWindowPictures(this);
    bannerPicture = pictures.banner;
    lcdPicture = pictures.lcd;
    paramPanelFrame = pictures.paramPanelFrame;
}

void VF1main::SetUpControls() {
    controls = CreateMainWindowControls(this);
    patchListView = Control<VF1PatchListCtrl>(controls, kPatchList);
    algorithmList = Control<QComboBox>(controls, kAlgorithmList);
    categoryList = Control<QComboBox>(controls, kCategoryList);
    patchNumberList = Control<QComboBox>(controls, kPatchNumberList);
    nameBox = Control<QLineEdit>(controls, kNameBox);
    autoSend = Control<MokCheckBox>(controls, kAutoSend);
    realTimeEdits = Control<MokCheckBox>(controls, kRealTimeEdits);
}

void VF1main::CreateGlobalSection() {
    globalSection = new VF1GlobalSection(this, unitPort);
    controls.insert(globalSection->Controls().begin(), globalSection->Controls().end());
}

// The LFO panel answers the MIDI object's questions before a SysEx send; the Global section
// places it below its group box and shows and hides it with itself.
void VF1main::CreateLfoPanel() {
    lfoPanel = new MIDILFOControlsDlg(midi, this);
    lfoPanel->show();
    midi.SetLFODialog(lfoPanel);
    globalSection->PlaceLfoPanel(lfoPanel);
}

void VF1main::CollapseGlobalSection() {
    // The window ends where the section begins; the section's controls are hidden as well, so
    // that neither the keyboard nor assistive technology reaches what cannot be seen.
    expanded = false;
    globalSection->Show(false);
    setFixedWidth(CollapsedWidth());
}

int VF1main::CollapsedWidth() {
    return VF1GlobalSection::GroupRect().left();
}

int VF1main::ExpandedWidth() {
    return CollapsedWidth() + VF1GlobalSection::GroupRect().width() + 10;
}

QRect VF1main::MidiSettingsHotSpot() {
    return VF1FXButtonWnd::kMidiHotSpot;
}

void VF1main::ApplyStoredMidiSettings() {
    // When a remembered device is gone and another stands at its index, the user chooses, once
    // the window shows, rather than the program sending to a stranger.
    if (midiSettings->ApplyStored())
        connect(this, &VF1main::firstPainted, this, &VF1main::OpenMidiSettings, Qt::SingleShotConnection);
}

void VF1main::SetUpPatchList() {
    VF1Algorithm* patch = patchList.GetCurrent();
    patchListView->InsertRow(0, QString::fromLatin1(patch->GetDisplayName()));
    // Selecting the row loads patch 0 into the editor; listNotify is still false, so nothing is
    // sent.
    connect(patchListView, &VF1PatchListCtrl::rowSelected, this, &VF1main::OnRowSelected);
    patchListView->SelectRow(0);
    lastSelected = 0;
}

void VF1main::Connect() {
    auto onClick = [this](int id, void (VF1main::*action)()) {
        connect(Control<QPushButton>(controls, id), &QPushButton::clicked, this, action);
    };
    // Every press of a button is a click: a double-click on "+" adds two patches.
    onClick(kAddPatch, &VF1main::AddPatch);
    onClick(kRemovePatch, &VF1main::RemovePatch);
    onClick(kLoad, &VF1main::LoadPatch);
    connect(Control<ClickLabel>(controls, kAboutLabel), &ClickLabel::clicked, this, &VF1main::ShowAbout);
    onClick(kSave, &VF1main::SavePatch);
    onClick(kExpand, &VF1main::ToggleGlobalSection);
    onClick(kSend, &VF1main::SendCurrentPatch);
    onClick(kRequest, &VF1main::RequestPatch);
    onClick(kBanks, &VF1main::ShowBankManager);
    onClick(kPatchToBank, &VF1main::PatchToBank);
    onClick(kRandomizeEffect, &VF1main::RandomizeEffect);
    onClick(kRandomizePatch, &VF1main::RandomizePatch);
    auto* design = new QMenu(this);
    AddDesignActions(*design);
    Control<QPushButton>(controls, kDesign)->setMenu(design);
    connect(Control<QPushButton>(controls, kPreviousBankPatch), &QPushButton::clicked, this,
            [this] { StepBankPatch(SlotStep::Previous); });
    connect(Control<QPushButton>(controls, kNextBankPatch), &QPushButton::clicked, this,
            [this] { StepBankPatch(SlotStep::Next); });

    for (const Id id : kTargets)
        connect(Control<MokCheckBox>(controls, id), &QAbstractButton::clicked, this,
                [this, id] { OnTargetClicked(id); });
    connect(realTimeEdits, &QAbstractButton::clicked, this,
            [this] { editSession.SetRealTimeEdits(realTimeEdits->GetCheck() != 0); });
    // "Auto-send" takes effect at the next change of the patch; its click changes only its state.
    connect(autoSend, &QAbstractButton::clicked, this,
            [this] { editSession.SetAutoSend(autoSend->GetCheck() != 0); });

    connect(patchListView, &VF1PatchListCtrl::emptyClicked, this, &VF1main::OnEmptyListClick);
    connect(patchListView, &VF1PatchListCtrl::rowDoubleClicked, this, [this] { PatchToBank(); });

    connect(algorithmList, &QComboBox::activated, this, &VF1main::OnAlgorithmChosen);
    connect(categoryList, &QComboBox::activated, this, &VF1main::OnCategoryChosen);
    connect(nameBox, &QLineEdit::textChanged, this, &VF1main::OnNameChanged);
}

QWidget* VF1main::ControlById(int id) const {
    if (id == kParamPanelFrame) return paramPanelFrame;
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

// ---- The patch list and the editor's boxes

void VF1main::InsertPatchRow(const QString& from, bool select) {
    const int row = patchList.GetCurrentIndex();
    VF1Algorithm* patch = patchList.GetCurrent();
    history->PatchAdded(*patch);
    patchListView->InsertRow(row, QString::fromLatin1(patch->GetDisplayName()),
                             QString::fromLatin1(patch->GetName().c_str()), from);
    if (select) MakeCurrent(row);
}

void VF1main::MakeCurrent(int row) {
    if (row < 0 || row >= patchListView->RowCount()) return;
    patchListView->SelectRow(row);
    patchListView->scrollToItem(patchListView->topLevelItem(row));
}

void VF1main::OnRowSelected(int row) {
    history->Leave();
    lastSelected = row;
    patchList.Select(row);
    history->SetCurrent(row);
    VF1Algorithm* patch = patchList.GetCurrent();
    if (patch == nullptr) return;
    patch->SetOwnerWindow(this);
    categoryList->setCurrentIndex(patch->GetCategory());
    algorithmList->setCurrentIndex(AlgorithmRow(patch->GetNumber()));
    nameBox->setText(QString::fromLatin1(patch->GetName().c_str()));
    nameText = nameBox->text().toStdString();
    DestroyDiagram();
    // At start-up the first patch is replaced by a fresh one at once, which builds its diagram.
    if (initialised) BuildDiagram();
    if (listNotify) ApplyAutoSend();
}

void VF1main::OnEmptyListClick() {
    // The list always keeps one selected row, and such a click sends nothing.
    listNotify = false;
    patchListView->SelectRow(lastSelected);
    listNotify = true;
}

void VF1main::OnAlgorithmChosen(int listIndex) {
    // Choosing the algorithm the patch already has would only throw its values away.
    if (AlgorithmAtRow(listIndex) == patchList.GetCurrent()->GetNumber()) return;
    // The new algorithm's defaults replace every value: the step keeps the whole patch, and its
    // undo sends the patch as the change did.
    history->RecordPatchAction("Algorithm", PatchStepSend::Always,
                               [this, listIndex] { ChangeAlgorithm(listIndex); });
}

void VF1main::ChangeAlgorithm(int listIndex) {
    DestroyDiagram();
    patchList.ReplaceCurrent(AlgorithmAtRow(listIndex));
    VF1Algorithm* patch = patchList.GetCurrent();
    patch->SetOwnerWindow(this);
    categoryList->setCurrentIndex(patch->GetCategory());
    patchListView->SetText(patchList.GetCurrentIndex(), VF1PatchListCtrl::kAlgorithmColumn,
                           QString::fromLatin1(patch->GetDisplayName()));
    patch->SetName(nameText);
    BuildDiagram();
    if (initialised) ApplyAutoSend();
}

void VF1main::OnCategoryChosen(int index) {
    if (index == patchList.GetCurrent()->GetCategory()) return;
    patchList.GetCurrent()->SetCategory(index);
    history->RecordHeaderChange("Category");
    ApplyAutoSend();
}

void VF1main::OnNameChanged(const QString& text) {
    // The name ends before the first character the unit does not show.
    const auto bad =
        std::find_if(text.begin(), text.end(), [](QChar c) { return !IsNameCharacter(c.unicode()); });
    QString name = text;
    if (bad != text.end()) {
        name.truncate(static_cast<int>(bad - text.begin()));
        // The cut name is still the user's change, and goes to the unit when the box is left.
        const bool modified = nameBox->isModified();
        const QSignalBlocker blocker(nameBox);
        nameBox->setText(name);
        nameBox->setModified(modified);
    }
    nameText = name.toStdString();
    patchListView->SetText(patchList.GetCurrentIndex(), VF1PatchListCtrl::kNameColumn, name);
    patchList.GetCurrent()->SetName(nameText);
    session->NoteChange();
}

void VF1main::OnNameFocusLost() {
    if (!nameBox->isModified()) return;
    nameText = nameBox->text().toStdString();
    nameBox->setModified(false);
    history->RecordHeaderChange("Name");
    ApplyAutoSend();
}

void VF1main::OnTargetClicked(int id) {
    for (const Id target : kTargets) Control<MokCheckBox>(controls, target)->SetCheck(target == id ? 1 : 0);
    patchNumberList->setEnabled(id != kTargetEdit);
}

PatchTarget VF1main::ChosenTarget() const {
    if (Control<MokCheckBox>(controls, kTargetEdit)->GetCheck() != 0) return PatchTarget::EditBuffer();
    const bool groupB = Control<MokCheckBox>(controls, kTargetA)->GetCheck() == 0;
    return PatchTarget::Memory(patchNumberList->currentIndex() + (groupB ? kGroupSize : 0));
}

void VF1main::ShowRealTimeEdits() {
    realTimeEdits->show();
    realTimeEdits->SetCheck(1);
    editSession.SetRealTimeEdits(true);
}

void VF1main::ApplyAutoSend() {
    if (editSession.AutoSend()) {
        // Real-time edits start once the unit holds the patch: at once where the send is waited
        // for, when the link has delivered it otherwise.
        editSession.SendEditBuffer(patchList.GetCurrent()->GetPatchData(), [window = QPointer<VF1main>(this)] {
            if (window) window->ShowRealTimeEdits();
        });
        return;
    }
    realTimeEdits->hide();
    realTimeEdits->SetCheck(0);
    editSession.SetRealTimeEdits(false);
}

// ---- Buttons

void VF1main::AddPatch() {
    patchList.AddDefault();
    const int row = patchList.GetCount() - 1;
    history->PatchAdded(*patchList.GetAt(row));
    patchListView->InsertRow(row, QString::fromLatin1(patchList.GetAt(row)->GetDisplayName()));
}

void VF1main::RemovePatch() {
    if (patchList.GetCount() < 2) return;
    history->Leave();
    const int row = patchList.GetCurrentIndex();
    // The diagram shows the patch that goes; it goes first.
    DestroyDiagram();
    patchFiles.erase(patchList.GetAt(row));
    // Its history and its locks go with it.
    editSession.RemovePatch(row);
    patchListView->DeleteRow(row);
    patchListView->SelectRow(patchList.GetCurrentIndex());
}

void VF1main::LoadPatch() {
    const QString path = AskSysExFileToOpen(this, lastFolder);
    if (!path.isEmpty()) LoadPatchFromFile(path);
}

bool VF1main::LoadPatchFromFile(const QString& path) {
    history->Leave();
    const PatchRead read = ::LoadPatchFile(path.toStdString(), FileKinds::RegularOnly);
    if (!read || !TakeDamagedPatchFile(path.toStdString(), read.wrongChecksums) ||
        !patchList.LoadFromPatchData(*read))
        return false;
    InsertPatchRow(QStringLiteral("file"));
    NoteFile(path);
    emit patchOpened(*read, QFileInfo(path).absoluteFilePath());
    return true;
}

int VF1main::AddPatchFile(const QString& path, bool* damaged) {
    history->Leave();
    const int current = patchList.GetCurrentIndex();
    const PatchRead read = ::LoadPatchFile(path.toStdString(), FileKinds::RegularOnly);
    if (read && read.Damaged() && damaged != nullptr) {
        *damaged = true;
        return -1;
    }
    if (!read || !TakeDamagedPatchFile(path.toStdString(), read.wrongChecksums) ||
        !patchList.LoadFromPatchData(*read))
        return -1;
    // The list appended the patch and made it current; the editor keeps its own until a row is
    // chosen.
    InsertPatchRow(QStringLiteral("file"), false);
    NoteFile(path);
    const int row = patchList.GetCurrentIndex();
    patchList.Select(current);
    return row;
}

void VF1main::OpenFiles(const QStringList& paths) {
    FileFailures failures;
    OpenFiles(paths, failures);
}

void VF1main::OpenFiles(const QStringList& paths, FileFailures& failures) {
    int last = -1;
    // A file whose checksums are wrong is asked about on its own once the batch has said what
    // failed: the batch's gathering would answer the question unseen.
    QStringList damaged;
    for (const QString& path : paths) {
        failures.Opening(path);
        bool wrong = false;
        if (const int row = AddPatchFile(path, &wrong); row >= 0) last = row;
        else if (wrong) damaged << path;
    }
    failures.Report();
    for (const QString& path : damaged)
        if (const int row = AddPatchFile(path); row >= 0) last = row;
    MakeCurrent(last);
}

void VF1main::SavePatch() {
    const QString path = AskSysExFileToSave(this, SuggestedSavePath());
    if (!path.isEmpty()) SavePatchToFile(path);
}

bool VF1main::SavePatchToFile(const QString& path) {
    history->Flush();
    const PatchData data = patchList.GetCurrent()->GetPatchData();
    if (!::SavePatchFile(data, midi.GetDeviceID(), path.toStdString())) return false;
    const PatchData origin = history->Reference(patchList.GetCurrentIndex());
    history->MarkStored();
    NoteFile(path);
    emit patchSaved(data, QFileInfo(path).absoluteFilePath(), origin);
    return true;
}

void VF1main::SendCurrentPatch() {
    history->Flush();
    const PatchTarget target = ChosenTarget();
    VF1Algorithm* patch = patchList.GetCurrent();
    const PatchData data = patch->GetPatchData();
    const PatchData origin = history->Reference(patchList.GetCurrentIndex());
    // The window goes on while the patch is on its way; the end comes back to its thread (at once
    // where the port runs on it).
    unitPort.Submit(SendPatchTo{data, target},
                    OnWindowThread(this, [patch, data, target, origin](VF1main* window, const LinkOutcome& outcome) {
                        if (window) window->PatchSendEnded(outcome, patch, data, target, origin);
                    }));
}

void VF1main::PatchSendEnded(const LinkOutcome& outcome, VF1Algorithm* patch, const PatchData& data,
                             PatchTarget target, const PatchData& origin) {
    outcome.Say();
    if (!outcome.Done()) return;
    int row = -1;
    for (int i = 0; i < patchList.GetCount(); ++i)
        if (patchList.GetAt(i) == patch) row = i;
    // The patch was removed while it was on its way: the unit has it all the same.
    if (row >= 0) {
        // What the unit holds is what Compare shows from now on; a patch edited meanwhile stays edited.
        if (row == patchList.GetCurrentIndex() && patch->GetPatchData() == data) history->MarkStored();
        else history->SetReference(row, data);
    }
    emit patchSent(data, target, origin);
    if (!target.ToMemory()) ShowRealTimeEdits();
}

void VF1main::RequestPatch() {
    // One request at a time: the view of the one under way is modal.
    if (receptionView) return;
    history->Leave();
    const PatchTarget target = ChosenTarget();
    const auto ticket =
        unitPort.Submit(ReceivePatchFrom{target, std::nullopt},
                        OnWindowThread(this, [target](VF1main* window, const LinkOutcome& outcome) {
                            if (window) window->PatchRequestEnded(outcome, target);
                        }));
    // Run at once on this thread, with the dialog of its own: it has ended.
    if (unitPort.RunsOnCaller()) return;
    // The link runs it: the dialog is a view of its ticket, and the window's thread waits for
    // nothing.
    receptionView = new VF1RcvPatchDlg(ticket, this);
    receptionView->setAttribute(Qt::WA_DeleteOnClose);
    receptionView->setModal(true);
    receptionView->show();
}

void VF1main::PatchRequestEnded(const LinkOutcome& outcome, PatchTarget target) {
    if (receptionView) receptionView->done(QDialog::Rejected);
    // Deleted once control is back; the next request need not wait for that.
    receptionView = nullptr;
    outcome.Say();
    if (!outcome.Done() || !outcome.patch) return;
    history->Leave();
    if (!patchList.LoadFromPatchData(*outcome.patch)) return;
    InsertPatchRow(target.ToMemory() ? QString::fromLatin1(SlotName(target.slot)) : QStringLiteral("edit"));
    emit patchReceived(*outcome.patch, target);
    if (!target.ToMemory()) ShowRealTimeEdits();
}

bool VF1main::OpenBankPatch(const PatchImage& image, int bankNumber, int index) {
    history->Leave();
    const PatchRead read = PatchFromImage(image);
    if (!read || !patchList.LoadFromPatchData(*read)) return false;
    InsertPatchRow(QString::fromStdString(Format("%d:%s", bankNumber, SlotName(index))));
    emit bankPatchOpened(*read, bankNumber, index);
    return true;
}

bool VF1main::OpenArchivePatch(const PatchData& data) {
    history->Leave();
    if (!patchList.LoadFromPatchData(data)) return false;
    InsertPatchRow(QStringLiteral("archive"));
    return true;
}

void VF1main::ToggleGlobalSection() {
    const int delta = controls.at(kGlobalGroup)->width() + 10;
    expanded = !expanded;
    setFixedWidth(width() + (expanded ? delta : -delta));
    globalSection->Show(expanded);
    Control<QPushButton>(controls, kExpand)->setText(expanded ? QStringLiteral("<") : QStringLiteral(">"));
}

VF1MIDIDlg& VF1main::MidiSettingsDialog() {
    return midiSettings->Dialog();
}

void VF1main::OpenMidiSettings() {
    VF1MIDIDlg& dialog = midiSettings->Dialog();
    dialog.SetControllerIn(controllers ? controllers->Setup().controllerIn : std::string(), controllers != nullptr);
    midiSettings->Open();
    if (controllers) controllers->UseControllerIn(dialog.ControllerIn());
}

void VF1main::ShowAbout() {
    VF1AboutDlg about(this);
    about.exec();
}

// ---- The bank manager

void VF1main::ShowBankManager() {
    if (bankManager == nullptr) return;
    bankManager->ShowManager();
    bankWindowShown = true;
}

void VF1main::PatchToBank() {
    if (bankManager == nullptr) return;
    bankManager->PutEditedPatch(EditBufferImage(patchList.GetCurrent()->GetPatchData(), midi.GetDeviceID()));
}

void VF1main::StepBankPatch(SlotStep step) {
    if (bankManager) bankManager->StepPatch(step);
}

void VF1main::OnEffectPositionsChanged(bool moved) {
    RepositionDiagramBlocks();
    // While randomising, the unit hears of the moved effect once the randomiser has finished.
    if (randomizer->NoteMove(moved)) return;
    // The other effect moved: the auto-send step runs twice in a row, as the window has always
    // done after such a move. Both sends carry the same patch, so the second only repeats it; it
    // is kept so that the unit hears what it has always heard after such a move (the editor's
    // window test holds those six messages).
    if (moved) {
        ApplyAutoSend();
        ApplyAutoSend();
    }
}

void VF1main::OnBlockLayoutChanged() {
    RebuildSelectedPanel();
}

// ---- Randomize

void VF1main::RandomizeEffect() {
    randomizer->RandomizeEffect(*patchList.GetCurrent(), CurrentLocks());
    // A move the locks took back is not on the diagram yet.
    RepositionDiagramBlocks();
    RefreshSelectedPanel();
}

void VF1main::RandomizePatch() {
    randomizer->RandomizePatch(*patchList.GetCurrent(), CurrentLocks());
    RepositionDiagramBlocks();
    RefreshSelectedPanel();
    RebuildChangeablePanels();
}

// ---- Undo, redo and Compare

bool VF1main::PutPatchData(const PatchData& data) {
    const int selected = patchList.GetCurrent()->GetSelectedIndex();
    // The diagram shows the patch that is replaced; it goes first, and the focus comes back to
    // the same place in the new one.
    focusBeforeRebuild = FocusInDiagram();
    DestroyDiagram();
    const bool put = patchList.ReplaceCurrentFromPatchData(data.data(), data.data() + kHeaderHalfSize);
    ShowRestoredPatch(selected);
    return put;
}

void VF1main::ShowRestoredPatch(int block) {
    VF1Algorithm* patch = patchList.GetCurrent();
    patch->SetOwnerWindow(this);
    if (block < 0) block = patch->GetSelectedIndex();
    const DiagramFocus focus = diagram ? FocusInDiagram() : std::exchange(focusBeforeRebuild, {});

    const int row = patchList.GetCurrentIndex();
    categoryList->setCurrentIndex(patch->GetCategory());
    algorithmList->setCurrentIndex(AlgorithmRow(patch->GetNumber()));
    const QString name = QString::fromLatin1(patch->GetName().c_str());
    {
        const QSignalBlocker blocker(nameBox);
        nameBox->setText(name);
    }
    nameText = patch->GetName();
    patchListView->SetText(row, VF1PatchListCtrl::kAlgorithmColumn,
                           QString::fromLatin1(patch->GetDisplayName()));
    patchListView->SetText(row, VF1PatchListCtrl::kNameColumn, name);

    // The diagram is built anew: a step can move blocks, switch them, change their parameter sets
    // or the whole algorithm. It shows the block the step changed.
    DestroyDiagram();
    BuildDiagram();
    if (block >= 0 && block < patch->GetBlockCount()) diagram->SelectButton(VF1FXButton::kFirstId + block);
    RestoreFocus(focus);
}

// ---- The diagram's place

void VF1main::BuildDiagram() {
    diagram = std::make_unique<VF1FXControlWnd>(patchList.GetCurrent(), paramPanelFrame, lcdPicture);
    diagram->Create();
    connect(diagram->GetButtonWindow(), &VF1FXButtonWnd::openMidiSettings, this, &VF1main::OpenMidiSettings);
    for (const auto& pair : diagram->GetPairs()) {
        VF1FXButton* button = pair->button.get();
        button->SetLocked(IsBlockLocked(button->GetId() - VF1FXButton::kFirstId));
        connect(button, &VF1FXButton::picked, this, &VF1main::diagramChanged);
    }
    emit diagramChanged();
    ShowComparing();
    ShowControllerMarks();
}

void VF1main::ShowComparing() {
    // While Compare shows the patch as it was stored, the display says so: the LCD's tag and the
    // window's title.
    const bool comparing = history->ShowsStoredState();
    if (diagram) diagram->GetButtonWindow()->ShowComparing(comparing);
    setWindowTitle(comparing ? titleBase + QStringLiteral(" - Compare") : titleBase);
}

void VF1main::DestroyDiagram() {
    diagram.reset();
}

void VF1main::RepositionDiagramBlocks() {
    if (diagram) diagram->RepositionVariableBlocks();
}

void VF1main::RebuildSelectedPanel() {
    if (diagram) diagram->GetSelectedPanel()->Rebuild(true);
    ShowControllerMarks();
}

void VF1main::RefreshSelectedPanel() {
    if (diagram) diagram->RefreshSelectedPanel();
}

void VF1main::RebuildChangeablePanels() {
    if (diagram) diagram->RebuildChangeablePanels();
    ShowControllerMarks();
}

// ---- Window events

void VF1main::reject() {
    if (bankManager && bankManager->HasUnsavedChanges() &&
        ShowMessage(session && session->KeepsBanks() ? kUnsavedBanksKeptQuestion : kUnsavedBanksQuestion,
                    MessageStyle::DiscardQuestion) != 1)
        return;
    QDialog::reject();
}

bool VF1main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == nameBox && event->type() == QEvent::FocusOut) {
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) OnNameFocusLost();
    }
    return QDialog::eventFilter(watched, event);
}

void VF1main::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (isMinimized()) {
            if (bankManager) bankManager->HideManager();
        } else if ((change->oldState() & Qt::WindowMinimized) && bankWindowShown && bankManager) {
            bankManager->ShowManager();
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && initialised && bankManager) {
        // The manager comes up with this window, once the activation holds: the window manager
        // passes the focus through here when a dialog of another window closes, and that window
        // takes it back at once (the archive window after its import); raising then would bury it.
        QTimer::singleShot(kRaiseManagerDelayMs, this, [this] {
            if (!isActiveWindow() || !bankManager) return;
            bankManager->RaiseManager();
            raise();
        });
    }
    QDialog::changeEvent(event);
}

void VF1main::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!painted) {
        painted = true;
        // Reported once the whole first frame, children included, has been drawn.
        QTimer::singleShot(0, this, &VF1main::firstPainted);
    }
}
