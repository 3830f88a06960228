#pragma once
// The main window: the list of open patches, the current patch's algorithm, name and category,
// the LCD area where its diagram goes and the frame for its parameter panel, the controls that
// send a patch to the unit and request one from it, and the ways to the bank manager, the MIDI
// settings, the About box and the Global section.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/KeptBank.h"
#include "library/VF1Bank.h"
#include "midi/SysExMessages.h"
#include "midi/UnitLink.h"
#include "model/VF1Algorithm.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"
#include "ui/editor/DesignSubject.h"
#include "ui/editor/VF1GlobalSection.h"
#include "ui/widgets/DialogTemplate.h"

class BankManagerLink;
class FileFailures;
class MIDILFOControlsDlg;
class ControllerMapper;
class MidiSettingsKeeper;
class VF1control;
class MokCheckBox;
class Randomizer;
class SessionKeeper;
struct SessionPatch;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class VF1FXButton;
class VF1FXControlWnd;
class VF1HillClimbDlg;
class VF1MIDI;
class VF1MIDIDlg;
class VF1MorphDlg;
class VF1MutateDlg;
class VF1PatchListCtrl;

// VF1main: the editor's main window.
class VF1main : public QDialog, public AlgorithmObserver, public PatchEditor, public DesignSubject {
    Q_OBJECT
  public:
    // Control ids of the window's table.
    enum ControlId {
        kParamPanelFrame = 1,
        kCategoryList = 1006,
        kSend = 1008,
        kRandomizeEffect = 1009,
        kRandomizePatch = 1010,
        kRequest = 1012,
        kNameBox = 1014,
        kRealTimeEdits = 1024,
        kNameLabel = 1026,
        kCategoryLabel = 1027,
        kAlgorithmLabel = 1028,
        kPatchesLabel = 1029,
        kTargetEdit = 1040,
        kTargetA = 1041,
        kTargetB = 1042,
        kPatchNumberList = 1043,
        kPatchList = 1044,
        kAlgorithmList = 1045,
        kAddPatch = 1046,
        kRemovePatch = 1047,
        kLoad = 1049,
        kSave = 1050,
        kExpand = 1051,
        kBanks = 1060,
        kGlobalGroup = VF1GlobalSection::kGroup,
        kPatchToBank = 1071,
        kNextBankPatch = 1072,
        kPreviousBankPatch = 1073,
        kTransferGroup = 1099,
        kAutoSend = 1100,
        kBankPatchLabel = 1104,
        kAboutLabel = 1105,
        kRandomizeLabel = 1120,
        kDesign = 1121,
    };

    // The window is a view of session, whose edits reach the unit as the session sends them; its
    // own transfers go through port (the link, in the program). midi keeps the ports and the
    // device ID. All three come from its creator and outlive it.
    VF1main(VF1MIDI& midi, EditSession& session, UnitPort& port, QWidget* parent = nullptr);
    // A window with a session of its own whose edits, like its transfers, reach the unit through
    // midi at once on the window's thread.
    explicit VF1main(VF1MIDI& midi, QWidget* parent = nullptr);
    ~VF1main() override;

    // Opens a patch image of a bank (bank 1 or 2, slot 0..201) as a new patch and selects it.
    bool OpenBankPatch(const PatchImage& image, int bankNumber, int index);
    // Opens a patch of the archive as a new patch and selects it, as Load does.
    bool OpenArchivePatch(const PatchData& data);

    // AlgorithmObserver: the current patch reports changes the diagram has to follow.
    void OnEffectPositionsChanged(bool moved) override;
    void OnBlockLayoutChanged() override;

    // PatchEditor: what undo, redo and Compare do to the window.
    void ShowRestoredPatch(int block) override;
    bool PutPatchData(const PatchData& data) override;
    void SendEditedPatch() override { ApplyAutoSend(); }

    // The open patches' histories and Compare (the session's).
    PatchHistory& History() override { return *history; }
    void Undo() { history->Undo(); }
    void Redo() { history->Redo(); }
    void Compare() { history->Compare(); }

    // The open patches kept between runs (SessionKeeper), in the session files of folder:
    // KeepSession at start (this window's own from then on), then ResumeSession (those of windows
    // that are gone).
    void KeepSession(const std::string& folder);
    void ResumeSession(const std::string& folder);
    // The bank manager's unsaved banks go in the session too (the application connects them);
    // NoteSessionChange is told each change to them.
    void KeepBanksInSession(std::function<std::vector<KeptBank>()> unsaved,
                            std::function<bool(const KeptBank&)> restore);
    void NoteSessionChange();
    void WriteSessionNow();

    // The bank manager, once there is one (not owned); null skips every call to it.
    void SetBankManager(BankManagerLink* manager) { bankManager = manager; }
    // "Banks": shows the bank manager, which a restore after minimising shows again until the
    // user closes it.
    void ShowBankManager();
    void BankManagerClosed() { bankWindowShown = false; }

    // The user's actions, as the window's controls run them. Load and Save ask for a file first;
    // the File variants take the path.
    void AddPatch();
    void RemovePatch();
    void LoadPatch();
    bool LoadPatchFromFile(const QString& path);
    // Opens a single-patch file as a new row, as Load does, but leaves the current patch as it is
    // and sends nothing; the row, or -1 once the file's message has been given. A file whose
    // checksums are wrong is asked about, or, given damaged, left for later and said so there.
    int AddPatchFile(const QString& path, bool* damaged = nullptr);
    // Makes the row's patch the current one, as selecting it in the list does (which sends it
    // when "Auto-send" is checked).
    void MakeCurrent(int row);
    // Opens single-patch files together (dropped on the list, or named at start): each as a new
    // row, nothing sent until the last one opened has become current, which is then sent once,
    // as a patch change sends it. One message at most names the files that could not be opened,
    // with those failures gathers already holds.
    void OpenFiles(const QStringList& paths);
    void OpenFiles(const QStringList& paths, FileFailures& failures);
    void SavePatch();
    bool SavePatchToFile(const QString& path);
    void SendCurrentPatch();
    void RequestPatch();
    void ToggleGlobalSection();
    // Randomize "Effect" and "Patch" (Randomizer).
    void RandomizeEffect();
    void RandomizePatch();
    // "Mutate...", "Morph..." and "Hill-climb...", from the "Design" button's menu and the window's
    // context menu: the sound-design windows. Mutate's panel stays open beside the window; Morph
    // and Hill-climb hold the window until they close. Each gives the window it opened.
    VF1MutateDlg* OpenMutate();
    VF1MorphDlg* OpenMorph();
    VF1HillClimbDlg* OpenHillClimb();
    void OpenMidiSettings();
    void ShowAbout();
    // Controllers mapped to parameters (not owned; null: none): the context menu learns and
    // forgets them, the controls show their marks, and what they change shows at once.
    void UseControllers(ControllerMapper* mapper);
    ControllerMapper* Controllers() const { return controllers; }
    // "Controller mappings...": the list of every mapping, to edit and remove them.
    void OpenControllerMappings();
    // Sends the current patch to the unit's edit buffer when "Auto-send" is checked; otherwise
    // turns real-time editing off.
    void ApplyAutoSend();

    VF1AlgorithmList& Patches() { return patchList; }
    VF1PatchListCtrl* PatchListView() const { return patchListView; }
    VF1MIDIDlg& MidiSettingsDialog();
    VF1GlobalSection& GlobalSection() { return *globalSection; }
    QWidget* ControlById(int id) const;
    bool IsExpanded() const { return expanded; }
    bool IsInitialised() const { return initialised; }
    const std::string& NameText() const { return nameText; }
    // The current patch's diagram with its parameter panels (not owned by the caller).
    VF1FXControlWnd* Diagram() const { return diagram.get(); }

    // The blocks the design tools and Randomize leave alone: every open patch's, and the current
    // patch's (block indexes in the patch's block order).
    BlockLocks& Locks() override { return locks; }
    bool IsBlockLocked(int block) const override;
    void SetBlockLocked(int block, bool locked);
    DesignLocks CurrentLocks() const override;
    // A patch the design tools made, in place of the current one: one step of its history, and
    // the unit hears it as real-time editing sends a change. False when it is the patch as it is.
    bool PutDesigned(const std::string& label, const PatchData& data) override;
    // Adds kept to the patch list after its last row, as a patch whose history holds the change
    // from from as one step; the current patch stays current.
    bool KeepPatch(const PatchData& from, const PatchData& kept) override;
    EditSession& Session() override { return editSession; }
    // DesignSubject: what the sound-design windows work on.
    QWidget* DesignParent() override { return this; }
    VF1Algorithm* CurrentPatch() const override { return patchList.GetCurrent(); }
    int OpenPatchCount() const override { return patchList.GetCount(); }
    void WhenSubjectChanges(QObject* context, std::function<void()> changed) override {
        connect(this, &VF1main::diagramChanged, context, std::move(changed));
    }

    // The LCD picture's spot that opens the MIDI settings (client pixels of the picture).
    static QRect MidiSettingsHotSpot();

    // The client widths of the window with the Global section hidden and shown.
    static int CollapsedWidth();
    static int ExpandedWidth();

  signals:
    // The window has painted itself for the first time.
    void firstPainted();
    // The diagram was built anew, or a block selected or locked: what the design tools work on.
    void diagramChanged();
    // A hill-climb candidate was kept as the patch at row of the list; from is the patch its climb
    // started from. The archive records kept patches here, with what they were derived from.
    void patchKept(int row, const PatchData& from);
    // What the window sees of patches, for the archive: a patch opened from a file (Load, a drop,
    // the command line; path absolute) or from a bank's slot, one received from the unit, one saved to a file or sent
    // with Send, with origin, the patch as it was opened or last saved or sent.
    void patchOpened(const PatchData& data, const QString& path);
    void bankPatchOpened(const PatchData& data, int bankNumber, int index);
    void patchReceived(const PatchData& data, PatchTarget from);
    void patchSaved(const PatchData& data, const QString& path, const PatchData& origin);
    void patchSent(const PatchData& data, PatchTarget to, const PatchData& origin);
    // The user asked for the archive window (the context menu, Ctrl+L).
    void archiveRequested();

  public slots:
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void CreatePictures();
    void SetUpControls();
    void CreateGlobalSection();
    void CreateLfoPanel();
    void CollapseGlobalSection();
    void ApplyStoredMidiSettings();
    void SetUpPatchList();
    void Connect();
    void SetUpHistoryKeys();
    // Ctrl+O loads, Ctrl+S saves, Ctrl+Q and Ctrl+W close the window (with its question).
    void SetUpFileKeys();
    // What Save offers: the file the current patch was loaded from or last saved to; else the
    // folder of the last file loaded or saved.
    QString SuggestedSavePath() const;
    // The current patch now belongs to the file at path.
    void NoteFile(const QString& path);
    // The name of the file a patch belongs to, or empty.
    QString FileNameOf(const VF1Algorithm* patch) const;
    void SetUpMenuKey();
    // Set as the window's own context menu opens (the keys that open it ask whether it did).
    bool windowMenuOpened = false;
    // The sound-design windows' entries, for the "Design" button's menu and the context menu.
    void AddDesignActions(QMenu& menu);

    // Patch list rows and the editor's boxes.
    // A row for the current patch, at its index, chosen (selected, which loads it into the editor)
    // unless select is false.
    void InsertPatchRow(const QString& from, bool select = true);
    void OnRowSelected(int row);
    void OnEmptyListClick();
    void OnAlgorithmChosen(int listIndex);
    void ChangeAlgorithm(int listIndex);
    void OnCategoryChosen(int index);
    void OnNameChanged(const QString& text);
    void OnNameFocusLost();
    void OnTargetClicked(int id);
    void ShowRealTimeEdits();
    // Where Send and Request go: the edit buffer, or the slot the radio buttons and the list choose.
    PatchTarget ChosenTarget() const;

    // The bank manager's part.
    void PatchToBank();
    void StepBankPatch(SlotStep step);

    // The algorithm diagram over the LCD picture, its parameter panels in the parameter panel frame.
    // Shows on the LCD and in the title whether Compare shows the stored state.
    void ShowComparing();
    void BuildDiagram();
    void DestroyDiagram();
    void RepositionDiagramBlocks();
    void RebuildSelectedPanel();
    void RefreshSelectedPanel();
    void RebuildChangeablePanels();

    // A patch kept from the last run, opened as a new row.
    bool ReopenKeptPatch(const SessionPatch& kept);
    // Where the keyboard's focus is in the diagram (on a block button, or on a part of a control
    // of the selected panel), so that a rebuilt diagram gives it back to the same place.
    struct DiagramFocus {
        bool inDiagram = false;
        int control = -1; // the control's index in the selected panel
        int part = -1;    // which of its parts that take the focus
    };
    DiagramFocus FocusInDiagram() const;
    void RestoreFocus(const DiagramFocus& focus);
    // The block button a context menu was asked for over, or null.
    VF1FXButton* BlockButtonAt(QContextMenuEvent* event) const;
    // The parameter control a context menu was asked for over (or from a widget of), or null.
    VF1control* ParamControlAt(QContextMenuEvent* event) const;
    // The controller's entries of the context menu over a control or a block button.
    void AddControllerActions(QMenu& menu, QContextMenuEvent* event);
    // Every control and block button shows what a controller does to it.
    void ShowControllerMarks();
    // A controller changed param: its control (or its block's switch) shows the new value.
    void ShowParamValue(VF1Param* param);
    // Puts a sound-design window beside the window, or below it.
    void PlaceDesignWindow(QWidget* tool) const;
    // Closes the sound-design windows (before the history they record into goes).
    void CloseDesignWindows();

    struct Own {
        std::unique_ptr<EditSession> session;
        std::unique_ptr<UnitPort> port;
    };
    VF1main(VF1MIDI& midi, Own own, EditSession* shared, UnitPort* port, QWidget* parent);
    // A patch send ended: what it said is said, and a patch delivered counts as stored.
    void PatchSendEnded(const LinkOutcome& outcome, VF1Algorithm* patch, const PatchData& data,
                        PatchTarget target, const PatchData& origin);
    // A patch request ended: the view of it closes, and a patch received opens as a new row.
    void PatchRequestEnded(const LinkOutcome& outcome, PatchTarget target);

    Own own;
    EditSession& editSession;
    UnitPort& unitPort;
    VF1AlgorithmList& patchList;
    BlockLocks& locks;
    VF1MIDI& midi;
    ControllerMapper* controllers = nullptr;
    std::unique_ptr<MidiSettingsKeeper> midiSettings;
    // The session's history, which this window shows and edits through.
    PatchHistory* history;
    int historyListener = 0;
    std::unique_ptr<SessionKeeper> session;
    // The window's title: "Quellin", or "Quellin (2)" and on while other windows of the program run.
    QString titleBase = QStringLiteral("Quellin");
    std::unique_ptr<Randomizer> randomizer;
    QPointer<VF1MutateDlg> mutatePanel;
    QPointer<QDialog> receptionView;
    QPointer<QDialog> designSession;
    BankManagerLink* bankManager = nullptr;
    // The file each open patch was loaded from or last saved to, and the folder of the last one.
    std::map<const VF1Algorithm*, QString> patchFiles;
    QString lastFolder;
    // The focus as it was before the diagram went for a rebuild.
    DiagramFocus focusBeforeRebuild;
    std::string nameText;
    bool expanded = false;
    bool initialised = false;
    bool listNotify = false;
    int lastSelected = 0;
    bool bankWindowShown = false;
    bool painted = false;

    ControlMap controls;
    VF1PatchListCtrl* patchListView = nullptr;
    QComboBox* algorithmList = nullptr;
    QComboBox* categoryList = nullptr;
    QComboBox* patchNumberList = nullptr;
    QLineEdit* nameBox = nullptr;
    MokCheckBox* autoSend = nullptr;
    MokCheckBox* realTimeEdits = nullptr;
    QLabel* bannerPicture = nullptr;
    QLabel* lcdPicture = nullptr;
    QFrame* paramPanelFrame = nullptr;
    QFrame* transferFrame = nullptr;
    VF1GlobalSection* globalSection = nullptr;
    std::unique_ptr<VF1FXControlWnd> diagram;
    MIDILFOControlsDlg* lfoPanel = nullptr;
};
