#pragma once
// The units a search found, when there are several: the user picks the one the MIDI settings are
// to take, or cancels.

#include <QDialog>

#include <string>
#include <vector>

#include "ui/widgets/DialogTemplate.h"

class QListWidget;

class VF1FoundUnitsDlg : public QDialog {
    Q_OBJECT
  public:
    // texts: one line per unit, in the order found; the first is selected.
    explicit VF1FoundUnitsDlg(const std::vector<std::string>& texts, QWidget* parent = nullptr);
    // The row chosen, or -1 when the dialog was cancelled.
    int Choose();
    QListWidget* List() const { return list; }

  private:
    ControlMap controls;
    QListWidget* list = nullptr;
};
