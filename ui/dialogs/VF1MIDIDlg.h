#pragma once
// MIDI Settings: the MIDI Out and In devices and the unit's device ID. The main window keeps one
// object for the whole run, so the three selections last between runs; it applies them to the
// MIDI object after every run, however the dialog was closed.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "midi/UnitFinder.h"
#include "ui/widgets/DialogTemplate.h"

class QComboBox;
class QListWidget;
class UnitPort;
class VF1MIDI;

// VF1MIDIDlg: the MIDI settings dialog.
class VF1MIDIDlg : public QDialog {
    Q_OBJECT
  public:
    explicit VF1MIDIDlg(QWidget* parent = nullptr);

    // Shows the device names with the kept selections; returns the dialog's result.
    int Run(const std::vector<std::string>& outNames, const std::vector<std::string>& inNames);
    // The same with the devices the MIDI object lists.
    int Run(VF1MIDI& midi);

    int OutIndex() const { return outIndex; }
    int InIndex() const { return inIndex; }
    int DeviceIdIndex() const { return deviceIdIndex; } // 0 for device ID 1
    void SetOutIndex(int index) { outIndex = index; }
    void SetInIndex(int index) { inIndex = index; }
    void SetDeviceIdIndex(int index) { deviceIdIndex = index; }

    // The Controller In: the In device a knob box sends on, by name (empty: none), chosen beside
    // the unit's devices; offered only where the window follows controllers.
    void SetControllerIn(const std::string& name, bool offered);
    const std::string& ControllerIn() const { return controllerIn; }

    // The MIDI object whose devices Find's answers name (not owned); without one, Find is
    // disabled. The search goes through port where there is one (the link: the dialog stays
    // usable meanwhile, and the answers come once it has ended), else at once through midi.
    void SetMidi(VF1MIDI* midi_, UnitPort* port_ = nullptr) {
        midi = midi_;
        port = port_;
    }
    // "Find": asks every device for the unit (VF1MIDI::FindUnits) and selects what answered: the
    // one unit, or the one the user picks of several; "No unit answered." when none did. Only in a
    // run with the MIDI object; the selections take effect as any others, once the dialog closes.
    void Find();
    // Picks one of several units found: the row, or -1 (the dialog of found units; tests replace it).
    std::function<int(const std::vector<std::string>&)> chooseUnit;

  private:
    void Show(const std::vector<std::string>& outNames, const std::vector<std::string>& inNames);
    // What Find found, selected and said.
    void ShowFound(const std::vector<FoundUnit>& units);
    VF1MIDI* midi = nullptr;
    UnitPort* port = nullptr;
    int outIndex = 0;
    int inIndex = 0;
    int deviceIdIndex = 0;
    std::string controllerIn;
    bool controllerOffered = false;
    ControlMap controls;
    QListWidget* outList = nullptr;
    QListWidget* inList = nullptr;
    QComboBox* deviceIdCombo = nullptr;
    QComboBox* controllerCombo = nullptr;
};
