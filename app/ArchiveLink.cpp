#include "app/ArchiveLink.h"

#include "midi/SysExMessages.h"
#include "midi/VF1Settings.h"
#include "model/Report.h"
#include "ui/editor/VF1main.h"
#include "ui/librarian/VF1BankDlg.h"

namespace {

constexpr const char* kNotRecorded = "  Quellin works on without it: the patches of this run are not kept.";

Place FilePlace(const QString& path, std::optional<int> slot = std::nullopt) {
    return {Place::Type::File, path.toStdString(), slot};
}

} // namespace

ArchiveLink::ArchiveLink(std::string path_, QObject* parent) : QObject(parent), path(std::move(path_)) {
    Start();
}

ArchiveLink::~ArchiveLink() {
    // The writer may still post a failure; it goes while this object is whole.
    recorder.reset();
}

void ArchiveLink::Start() {
    ArchiveRecorder::Started started = ArchiveRecorder::Start(path);
    failure = started.failure;
    failureMessage = started.message;
    recorder = std::move(started.recorder);
    if (!recorder) return;
    recorder->SetErrorHandler([this](const std::string& message) {
        // The writer's thread: the message is shown on this object's.
        QMetaObject::invokeMethod(
            this, [this, message] { TellOnce(message + kNotRecorded); }, Qt::QueuedConnection);
    });
}

bool ArchiveLink::Reopen() {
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

void ArchiveLink::TellOnce(const std::string& message) {
    if (told) return;
    told = true;
    ShowMessage(message, MessageStyle::Warning);
}

Place ArchiveLink::DevicePlace(std::optional<int> slot, bool input) {
    const VF1Settings& settings = VF1Settings::Instance();
    std::string name = input ? settings.GetInName() : settings.GetOutName();
    if (name.empty()) name = "VF-1";
    return {Place::Type::Device, name, slot};
}

void ArchiveLink::Watch(VF1main& window, VF1BankDlg& manager) {
    // Each hand-over copies the bytes into the recorder's queue and returns.
    connect(&window, &VF1main::patchOpened, this, [this](const PatchData& data, const QString& file) {
        if (recorder) recorder->RecordPatch(data, SightingKind::Opened, FilePlace(file));
    });
    connect(&window, &VF1main::bankPatchOpened, this,
            [this, &manager](const PatchData& data, int bankNumber, int index) {
                if (!recorder) return;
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

    connect(&manager, &VF1BankDlg::bankLoaded, this, [this](const std::vector<uint8_t>& bytes, const QString& file) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Opened, FilePlace(file));
    });
    connect(&manager, &VF1BankDlg::bankSaved, this, [this](const std::vector<uint8_t>& bytes, const QString& file) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Saved, FilePlace(file));
    });
    connect(&manager, &VF1BankDlg::bankReceived, this, [this](const std::vector<uint8_t>& bytes) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Received, DevicePlace(std::nullopt, true));
    });
    connect(&manager, &VF1BankDlg::bankSent, this, [this](const std::vector<uint8_t>& bytes) {
        if (recorder) recorder->RecordSource(bytes, SightingKind::Sent, DevicePlace(std::nullopt, false));
    });
}
