/*
 * Records what the editor and bank manager do with patches and banks into the archive, and opens
 * the archive window on request. The constructor calls Start, which tries to start an
 * ArchiveRecorder and keeps the failure kind and message when it can't. Watch must come before
 * OpenWindow: it stores the editor and MIDI object that the window needs, and connects each patch
 * or bank signal to a RecordPatch or RecordSource call. That call is skipped whenever there is no
 * recorder. Open failures and write errors share one `told` flag, so the user sees at most one
 * archive warning per run.
 */
#include "app/ArchiveLink.h"

#include "midi/SysExMessages.h"
#include "midi/VF1Settings.h"
#include "model/Report.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"

namespace {

constexpr const char* kNotRecorded = "  Quellin works on without it: the patches of this run are not kept.";

// toStdString gives UTF-8 text; slot stays empty for a whole file, or holds the patch's index in a
// bank file.
Place FilePlace(const QString& path, std::optional<int> slot = std::nullopt) {
    return {Place::Type::File, path.toStdString(), slot};
}

} // namespace

// Start runs in the constructor, so Failure() and Recorder() are settled as soon as the object
// exists.
ArchiveLink::ArchiveLink(std::string path_, QObject* parent) : QObject(parent), path(std::move(path_)) {
    Start();
}

// Deleting through the QPointer does nothing when the window was never made or is already gone.
ArchiveLink::~ArchiveLink() {
    // The window goes first (its import stops), whichever window it stands over now.
    delete archiveWindow.data();
    // The writer may still post a failure; it goes while this object is whole.
    recorder.reset();
}

void ArchiveLink::Start() {
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    failure = started.failure;
    failureMessage = started.message;
    recorder = std::move(started.recorder);
    if (!recorder) return;
    // The message is queued with this object as context, so it is delivered on this object's
    // thread and goes to TellOnce.
    recorder->SetErrorHandler([this](const std::string& message) {
        // The writer's thread: the message is shown on this object's.
        QMetaObject::invokeMethod(
            this, [this, message] { TellOnce(message + kNotRecorded); }, Qt::QueuedConnection);
    });
}

bool ArchiveLink::Reopen() {
    // A recorder that already runs is kept as it is; only a missing one is started again.
    if (recorder) return true;
    Start();
    return recorder != nullptr;
}

void ArchiveLink::Flush() {
    if (recorder) recorder->Flush();
}

void ArchiveLink::TellFailure() {
    if (!recorder) TellOnce(failureMessage + kNotRecorded);
}

// A write error and an open failure share this flag: whichever comes first is the only one shown.
void ArchiveLink::TellOnce(const std::string& message) {
    if (told) return;
    told = true;
    ShowMessage(message, MessageStyle::Warning);
}

Place ArchiveLink::DevicePlace(std::optional<int> slot, bool input) {
    const VF1Settings& settings = VF1Settings::Instance();
    std::string name = input ? settings.GetInName() : settings.GetOutName();
    // When no device name is remembered, sightings of the unit still get a source, under the fixed
    // name "VF-1".
    if (name.empty()) name = "VF-1";
    return {Place::Type::Device, name, slot};
}

void ArchiveLink::Watch(VF1main& window, VF1BankDlg& manager, VF1MIDI& midi_) {
    editor = &window;
    midi = &midi_;
    connect(&window, &VF1main::archiveRequested, this, [this, &window] { OpenWindow(&window); });
    connect(&manager, &VF1BankDlg::archiveRequested, this, [this, &manager] { OpenWindow(&manager); });

    // Each hand-over copies the bytes into the recorder's queue and returns.
    connect(&window, &VF1main::patchOpened, this, [this](const PatchData& data, const QString& file) {
        if (recorder) recorder->RecordPatch(data, SightingKind::Opened, FilePlace(file));
    });
    connect(&window, &VF1main::bankPatchOpened, this,
            [this, &manager](const PatchData& data, int bankNumber, int index) {
                if (!recorder) return;
                // A bank patch gets the place of the bank it came from: the unit's In device or
                // the bank's file, with its index as the slot.
                const VF1BankDlg::BankSource source = manager.SourceOf(bankNumber);
                Place place = source.fromUnit ? DevicePlace(index, true)
                                              : FilePlace(source.file, index);
                recorder->RecordPatch(data, SightingKind::Opened, place);
            });
    connect(&window, &VF1main::patchReceived, this, [this](const PatchData& data, PatchTarget from) {
        if (recorder) recorder->RecordPatch(data, SightingKind::Received, DevicePlace(from.slot, true));
    });
    connect(&window, &VF1main::patchSaved, this,
            [this](const PatchData& data, const QString& file, const PatchData& origin) {
                if (recorder) recorder->RecordPatch(data, SightingKind::Saved, FilePlace(file), origin);
            });
    connect(&window, &VF1main::patchSent, this,
            [this](const PatchData& data, PatchTarget to, const PatchData& origin) {
                if (recorder) recorder->RecordPatch(data, SightingKind::Sent, DevicePlace(to.slot, false), origin);
            });

    // A kept candidate was seen nowhere but in the window: it has no place, and it is linked to the
    // patch the climb started from.
    connect(&window, &VF1main::patchKept, this, [this, &window](int row, const PatchData& from) {
        // A row with no patch records nothing. Place{} has empty text, which Archive::Record
        // stores without a source.
        if (VF1Algorithm* kept = window.Patches().GetAt(row); kept && recorder)
            recorder->RecordPatch(kept->GetPatchData(), SightingKind::Made, Place{}, from);
    });

    connect(&manager, &VF1BankDlg::bankLoaded, this, [this](const std::vector<uint8_t>& bytes, const QString& file) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Opened, FilePlace(file));
    });
    connect(&manager, &VF1BankDlg::bankSaved, this, [this](const std::vector<uint8_t>& bytes, const QString& file) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Saved, FilePlace(file));
    });
    connect(&manager, &VF1BankDlg::bankReceived, this, [this](const std::vector<uint8_t>& bytes) {
        // No slot: a whole bank came in, not a single patch.
        if (recorder) recorder->RecordSource(bytes, SightingKind::Received, DevicePlace(std::nullopt, true));
    });
    connect(&manager, &VF1BankDlg::bankSent, this, [this](const std::vector<uint8_t>& bytes) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Sent, DevicePlace(std::nullopt, false));
    });
}

ArchiveWindow* ArchiveLink::Window() const {
    return archiveWindow.data();
}

ArchiveWindow* ArchiveLink::OpenWindow(QWidget* owner) {
    // The window is only made after Watch has given an editor and MIDI object; before that, every
    // call returns null.
    if (!archiveWindow && editor && midi) {
        Archive::Opened opened = Archive::Open(path);
        if (opened.failure == ArchiveOpenFailure::Damaged) {
            // Any answer other than 1 gives up and leaves the damaged file untouched.
            if (ShowMessage(opened.message + "\n\nSet it aside and start a new archive?", MessageStyle::Question) != 1)
                return nullptr;
            std::string error;
            if (!SetArchiveAside(path, error)) {
                ShowMessage(Format("The archive \"%s\" could not be set aside: %s", path.c_str(), error.c_str()),
                            MessageStyle::Error);
                return nullptr;
            }
            // Opened once more after setting it aside; if that fails too, the warning below is
            // shown.
            opened = Archive::Open(path);
            // Recording starts here if it could not start with the damaged file.
            Reopen();
        }
        if (!opened.archive) {
            ShowMessage(opened.message, MessageStyle::Warning);
            return nullptr;
        }
        VF1main* window = editor;
        ArchiveWindow::Links links;
        links.open = [window](const PatchData& data) { return window->OpenArchivePatch(data); };
        // Null when the editor has no current patch.
        links.current = [window]() -> std::optional<PatchData> {
            VF1Algorithm* patch = window->Patches().GetCurrent();
            return patch ? std::optional(patch->GetPatchData()) : std::nullopt;
        };
        archiveWindow =
            new ArchiveWindow(std::move(opened.archive), *midi, editor->Session(), std::move(links), owner);
        // The place file is passed only when the window is made; a later SetPlaceFile does not
        // reach a window that already exists.
        archiveWindow->SetPlaceFile(placeFile);
    }
    // A window that already exists is shown again for the new owner.
    if (archiveWindow) archiveWindow->ShowFor(owner);
    return archiveWindow;
}
