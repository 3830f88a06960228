#pragma once
// Where the LFO takes its tempo from: the BPM box, or the MIDI clock on an In device.

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/DialogTemplate.h"

class QComboBox;
class QListWidget;

class LfoClockDlg : public QDialog {
    Q_OBJECT
  public:
    // inNames: the MIDI In devices; clockIn: the device the LFO follows now, if any.
    LfoClockDlg(const std::vector<std::string>& inNames, std::optional<unsigned> clockIn, QWidget* parent = nullptr);
    static constexpr int kCancelled = -2;
    static constexpr int kBpmBox = -1;
    // After OK: the In device to follow (0..), or kBpmBox; kCancelled when cancelled.
    int Choose();
    QComboBox* Source() const { return source; }
    QListWidget* Devices() const { return devices; }

  private:
    void Update();
    ControlMap controls;
    QComboBox* source = nullptr;
    QListWidget* devices = nullptr;
};
