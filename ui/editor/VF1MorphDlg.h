#pragma once
// "Morph...": the current patch moved toward a second open patch of the same algorithm. The list
// holds the other open patches of the current patch's algorithm; choosing one makes the patch as
// it stands A and the chosen one B, and the slider moves the patch from A (0 %) toward B (100 %).
// While the slider is dragged the unit hears what changed, as the wire allows; each drag (or a
// run of keys and wheel notches) is one step of the patch's history. The main window waits while
// the window is open.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <vector>

#include "model/PatchLayout.h"
#include "ui/widgets/DialogTemplate.h"

class MokSliderCtrl;
class MorphDrag;
class QListWidget;
class VF1ValueBox;
class DesignSubject;

// An open patch the current one can move toward: its row in the patch list, as the list shows it.
struct MorphPartner {
    int row;
    QString label;
    PatchData data;
};

class VF1MorphDlg : public QDialog {
    Q_OBJECT
  public:
    enum ControlId {
        kClose = 2,
        kPartnerLabel = 1221,
        kPartnerList = 1222,
        kALabel = 1223,
        kSlider = 1224,
        kBLabel = 1225,
        kValueBox = 1226,
        kNote = 1227,
    };

    VF1MorphDlg(DesignSubject& window, std::vector<MorphPartner> partners);
    ~VF1MorphDlg() override;

    const std::vector<MorphPartner>& Partners() const { return partners; }
    // Chooses partner index as B; the patch as it stands now is A.
    void ChoosePartner(int index);
    int ChosenPartner() const { return chosen; }
    int Position() const;
    MorphDrag& Drag() { return *drag; }

    QWidget* ControlById(int id) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnSlider(int code, int pos);

    DesignSubject& window;
    std::vector<MorphPartner> partners;
    int chosen = -1;
    ControlMap controls;
    QListWidget* list = nullptr;
    MokSliderCtrl* slider = nullptr;
    VF1ValueBox* valueBox = nullptr;
    MorphDrag* drag = nullptr;
    // Keys and the wheel end no drag of their own: a pause does.
    QTimer pause;
    bool mouseHeld = false;
};
