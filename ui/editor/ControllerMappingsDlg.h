#pragma once
// "Controller mappings": every controller mapped to a parameter, one a line ("CC 20 on channel 1:
// Delay: FB Lvl"), the kind of the one selected (a knob, an encoder of either kind, a 14-bit pair,
// an NRPN, the pitch bend), Remove, and whether what no mapping follows goes on to the unit. OK
// takes the list as it stands; Cancel leaves the mappings as they were.

#include <QDialog>

#include <vector>

#include "controllers/ControllerSetup.h"
#include "ui/widgets/DialogTemplate.h"

class QComboBox;
class QListWidget;
class MokCheckBox;

class ControllerMappingsDlg : public QDialog {
    Q_OBJECT
  public:
    ControllerMappingsDlg(const ControllerSetup& setup, QWidget* parent = nullptr);

    const std::vector<ControllerMapping>& Mappings() const { return mappings; }
    bool PassThrough() const;

    // The dialog's parts, for the tests.
    QListWidget* List() const { return list; }
    QComboBox* KindList() const { return kinds; }
    void RemoveSelected();

  private:
    void Fill(int select);
    void ShowSelected();
    void SetKind(int index);

    std::vector<ControllerMapping> mappings;
    ControlMap controls;
    QListWidget* list = nullptr;
    QComboBox* kinds = nullptr;
    MokCheckBox* passThrough = nullptr;
};
