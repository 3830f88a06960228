#pragma once
// "Hill-climb...": rounds of eight candidates around the current patch. The first round is made of
// mutations of the patch at the amount set; a click on a candidate auditions it (the unit's edit
// buffer gets it); one to three candidates marked as good and "Next" make the next round, bred from
// them. "Back" returns to the round before, "Again" makes the round anew from another seed, and a
// seed typed in makes it from that one: the seed shown makes the round shown again, from the same
// parents at the same amount. "Keep" adds the auditioned candidate to the patch list, as a patch
// whose history holds the step from the patch the climb started from. When the window closes the
// unit gets the current patch back if it was following it. The main window waits while the window
// is open.

#include <QDialog>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "design/Mutate.h"
#include "model/PatchLayout.h"
#include "ui/widgets/DialogTemplate.h"

class CandidateButton;
class MokCheckBox;
class MokSliderCtrl;
class QLabel;
class QLineEdit;
class QPushButton;
class VF1ValueBox;
class DesignSubject;

class VF1HillClimbDlg : public QDialog {
    Q_OBJECT
  public:
    enum ControlId {
        kClose = 2,
        kFirstCandidate = 1241, // .. 1248
        kFirstMark = 1251,      // .. 1258
        kAmountLabel = 1260,
        kAmountSlider = 1261,
        kAmountBox = 1262,
        kSwitches = 1263,
        kRoundLabel = 1264,
        kSeedLabel = 1265,
        kSeedBox = 1266,
        kHint = 1267,
        kBack = 1270,
        kAgain = 1271,
        kNext = 1272,
        kKeep = 1273,
    };
    static constexpr int kMaxMarks = 3;

    explicit VF1HillClimbDlg(DesignSubject& window);
    ~VF1HillClimbDlg() override;

    // The round shown: 1 for the first.
    int RoundNumber() const { return static_cast<int>(rounds.size()); }
    uint32_t Seed() const { return Shown().seed; }
    int RoundAmount() const { return Shown().amount; }
    const std::vector<PatchData>& Candidates() const { return Shown().candidates; }
    const PatchData& Origin() const { return origin; }
    int Auditioned() const { return auditioned; }

    // What the buttons do.
    bool Audition(int candidate);
    void SetMarked(int candidate, bool marked);
    bool Next();
    bool Back();
    void Again();
    // Makes the shown round anew from seed, from the same parents, at the amount set.
    void Reproduce(uint32_t seed);
    bool Keep();
    void SetAmount(int percent);

    CandidateButton* Card(int candidate) const;
    MokCheckBox* Mark(int candidate) const;
    QWidget* ControlById(int id) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Round {
        std::vector<PatchData> parents;
        int amount = 0;
        uint32_t seed = 0;
        std::vector<PatchData> candidates;
        std::set<int> marked;
        std::set<int> kept;
    };

    const Round& Shown() const { return rounds.back(); }
    // A round from parents at the amount set, from seed.
    bool Make(std::vector<PatchData> parents, uint32_t seed, bool replace);
    void ShowRound();
    void UpdateButtons();
    // Gives the unit the current patch back when it was following it.
    void ReturnUnit();

    DesignSubject& window;
    PatchData origin{};
    DesignLocks locks;
    std::vector<Round> rounds;
    int auditioned = -1;
    bool heard = false;

    ControlMap controls;
    std::array<CandidateButton*, 8> cards{};
    std::array<MokCheckBox*, 8> marks{};
    MokSliderCtrl* amountSlider = nullptr;
    VF1ValueBox* amountBox = nullptr;
    MokCheckBox* switches = nullptr;
    QLabel* roundLabel = nullptr;
    QLineEdit* seedBox = nullptr;
    QLabel* hint = nullptr;
    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
    QPushButton* keep = nullptr;
};
