#pragma once
// The main window's MIDI settings: the devices and device ID settings.cfg keeps, followed into
// the device lists as they are now by the devices' remembered names, applied to the MIDI object,
// chosen anew in the MIDI settings dialog, and stored at exit for the next run.

#include <memory>
#include <string>
#include <vector>

class QWidget;
class UnitPort;
class VF1MIDI;
class VF1MIDIDlg;

class MidiSettingsKeeper {
  public:
    // The dialog is window's child; the settings go to midi, and Find searches through port.
    MidiSettingsKeeper(VF1MIDI& midi, UnitPort& port, QWidget* window);
    ~MidiSettingsKeeper();

    // At start: the stored settings, followed and applied. True when a chosen device is gone and
    // another stands at its index: the user should choose, once the window shows, rather than
    // the program sending to a stranger.
    bool ApplyStored();
    // "MIDI Settings...": the dialog with the devices as they are now; whichever way it closes,
    // its selections apply, and the chosen devices' names are remembered; OK writes them to the
    // settings file at once.
    void Open();
    // At exit: the settings of this run are what the next run starts with.
    void Store();

    VF1MIDIDlg& Dialog() { return *dialog; }

  private:
    // The dialog's selections into the settings file.
    void Save();
    // Finds the chosen devices in the lists as they are now; true when one is gone and another
    // device stands at its index.
    bool FollowChosenDevices(const std::vector<std::string>& outNames,
                             const std::vector<std::string>& inNames);
    // The devices selected in the dialog are the ones remembered.
    void RememberChosenDevices(const std::vector<std::string>& outNames,
                               const std::vector<std::string>& inNames);

    VF1MIDI& midi;
    UnitPort& port;
    std::unique_ptr<VF1MIDIDlg> dialog;
};
