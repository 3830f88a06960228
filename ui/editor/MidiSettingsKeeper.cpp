#include "ui/editor/MidiSettingsKeeper.h"

#include <QDialog>

#include <algorithm>

#include "midi/DeviceChoice.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "ui/dialogs/VF1MIDIDlg.h"

MidiSettingsKeeper::MidiSettingsKeeper(VF1MIDI& midi_, UnitPort& port_, QWidget* window)
    : midi(midi_), port(port_), dialog(std::make_unique<VF1MIDIDlg>(window)) {}

MidiSettingsKeeper::~MidiSettingsKeeper() = default;

bool MidiSettingsKeeper::ApplyStored() {
    const VF1Settings& settings = VF1Settings::Instance();
    // A hand-edited file can hold "-1": a device ID byte must stay a data byte, so such values
    // count as 0 like the values of a file of the wrong size.
    const int deviceId = std::max(settings.GetDevID(), 0);
    const int in = std::max(settings.GetInIdx(), 0);
    const int out = std::max(settings.GetOutIdx(), 0);
    dialog->SetDeviceIdIndex(deviceId);
    dialog->SetInIndex(in);
    dialog->SetOutIndex(out);
    const bool replaced = FollowChosenDevices(midi.GetOutDevNames(), midi.GetInDevNames());
    midi.SetDeviceID(deviceId);
    midi.SetInDevice(static_cast<unsigned>(dialog->InIndex()));
    midi.SetOutDevice(static_cast<unsigned>(dialog->OutIndex()));
    return replaced;
}

void MidiSettingsKeeper::Open() {
    // The devices as they are now: one plugged in since shows, and the chosen ones stay chosen
    // where the lists have moved.
    const std::vector<std::string> outNames = midi.GetOutDevNames();
    const std::vector<std::string> inNames = midi.GetInDevNames();
    FollowChosenDevices(outNames, inNames);
    dialog->SetMidi(&midi, &port);
    const bool accepted = dialog->Run(outNames, inNames) == QDialog::Accepted;
    // Whichever way the dialog closed, its selections apply.
    midi.SetOutDevice(static_cast<unsigned>(dialog->OutIndex()));
    midi.SetInDevice(static_cast<unsigned>(dialog->InIndex()));
    midi.SetDeviceID(dialog->DeviceIdIndex());
    RememberChosenDevices(outNames, inNames);
    // What OK chose is kept at once: a crash does not lose it, and the tool or a second window
    // started now uses it.
    if (accepted) Save();
}

void MidiSettingsKeeper::Save() {
    VF1Settings& settings = VF1Settings::Instance();
    settings.SetDevID(dialog->DeviceIdIndex());
    settings.SetInIdx(dialog->InIndex());
    settings.SetOutIdx(dialog->OutIndex());
    settings.Save();
}

void MidiSettingsKeeper::Store() {
    Save();
    VF1Settings::Release();
}

bool MidiSettingsKeeper::FollowChosenDevices(const std::vector<std::string>& outNames,
                                             const std::vector<std::string>& inNames) {
    VF1Settings& settings = VF1Settings::Instance();
    const FollowedDevices followed = ::FollowChosenDevices(
        outNames, inNames,
        {dialog->OutIndex(), settings.GetOutName(), dialog->InIndex(), settings.GetInName()});
    dialog->SetOutIndex(followed.out.index);
    dialog->SetInIndex(followed.in.index);
    settings.SetOutName(followed.outName);
    settings.SetInName(followed.inName);
    return followed.AnyReplaced();
}

void MidiSettingsKeeper::RememberChosenDevices(const std::vector<std::string>& outNames,
                                               const std::vector<std::string>& inNames) {
    VF1Settings& settings = VF1Settings::Instance();
    const DeviceChoice out{dialog->OutIndex(), DeviceChoice::Outcome::Kept};
    const DeviceChoice in{dialog->InIndex(), DeviceChoice::Outcome::Kept};
    settings.SetOutName(NameToRemember(out, outNames, settings.GetOutName()));
    settings.SetInName(NameToRemember(in, inNames, settings.GetInName()));
}
