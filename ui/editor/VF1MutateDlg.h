#pragma once
// "Mutate...": a small panel beside the main window that changes the current patch by an amount,
// the selected block or the whole patch, leaving locked blocks as they are. Each "Apply" is one
// step of the patch's history, and the unit hears it as the design functions plan it. The panel
// stays open while the user goes on in the main window: it always works on what the window shows.

#include <QDialog>

#include "ui/widgets/DialogTemplate.h"

class MokCheckBox;
class MokSliderCtrl;
class QLabel;
class QPushButton;
class VF1ValueBox;
class DesignSubject;

class VF1MutateDlg : public QDialog {
    Q_OBJECT
  public:
    enum ControlId {
        kApply = 1,
        kClose = 2,
        kAmountLabel = 1201,
        kAmountSlider = 1202,
        kAmountBox = 1203,
        kSelectedBlock = 1204,
        kWholePatch = 1205,
        kSwitches = 1206,
        kLocksLabel = 1207,
    };

    explicit VF1MutateDlg(DesignSubject& window);

    int Amount() const;
    void SetAmount(int percent);
    bool WholePatch() const;
    void SetWholePatch(bool whole);
    // Mutates as the panel is set, from a seed of the program's random generator; false when
    // nothing changed (the block is locked, or nothing was left to change).
    bool Apply();

    QWidget* ControlById(int id) const;

  public slots:
    // Shows the selected block and the locks of the patch the window shows now.
    void Refresh();

  private:
    void ChooseScope(bool whole);

    DesignSubject& window;
    ControlMap controls;
    MokSliderCtrl* amountSlider = nullptr;
    VF1ValueBox* amountBox = nullptr;
    MokCheckBox* selectedBlock = nullptr;
    MokCheckBox* wholePatch = nullptr;
    MokCheckBox* switches = nullptr;
    QLabel* locksLabel = nullptr;
    QPushButton* apply = nullptr;
};
