/*
 * Keeps a stack of rounds, each holding its parents, amount, seed, eight candidates and its marked
 * and kept sets; the last one is always the round shown. Make asks MakeClimbRound for candidates
 * and either appends a round or overwrites the last one, and ShowRound then redraws cards, marks,
 * amount, seed and round label from it. UpdateButtons enables the marks and the Next, Back and
 * Keep buttons from that round's state. Audition sends a candidate to the session's edit buffer
 * and sets heard, which ReturnUnit clears after it sends the current patch back. origin is taken
 * once in the constructor: every card is compared with it, and Keep hands it to the window with
 * the kept candidate.
 */
#include "ui/editor/VF1HillClimbDlg.h"

#include <QCloseEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "design/HillClimb.h"
#include "design/PatchChanges.h"
#include "model/VF1Algorithm.h"
#include "session/BlockLocks.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"
#include "ui/editor/BlockPictureTable.h"
#include "ui/editor/CandidateButton.h"
#include "ui/editor/DesignSubject.h"
#include "ui/editor/DesignWindows.h"
#include "ui/editor/VF1ValueBox.h"
#include "ui/widgets/MokCheckBox.h"
#include "ui/widgets/MokSliderCtrl.h"
#include "ui/widgets/Palettes.h"

namespace {

using Id = VF1HillClimbDlg::ControlId;

// The template's extent in the same units as the kControls rows: the last column ends at 418 + 132
// = 550, leaving the same 7 margin as on the left.
constexpr QSize kTemplateSize(557, 212);
// Percent the amount slider is set to before the first round is made.
constexpr int kDefaultAmount = 20;
// Upper bound of the seed box's validator, the largest int, so any seed typed there fits toUInt's
// uint32_t result.
constexpr int kMaxSeed = 2147483647;

// Each candidate with its mark below it, four to a row; the keyboard meets them in that order.
constexpr std::array kControls = {
    ControlSpec{Id::kFirstCandidate + 0, DialogItemKind::Custom, nullptr, 7, 7, 132, 66},
    ControlSpec{Id::kFirstMark + 0, DialogItemKind::MokCheckBox, "Good", 7, 75, 60, 10},
    ControlSpec{Id::kFirstCandidate + 1, DialogItemKind::Custom, nullptr, 144, 7, 132, 66},
    ControlSpec{Id::kFirstMark + 1, DialogItemKind::MokCheckBox, "Good", 144, 75, 60, 10},
    ControlSpec{Id::kFirstCandidate + 2, DialogItemKind::Custom, nullptr, 281, 7, 132, 66},
    ControlSpec{Id::kFirstMark + 2, DialogItemKind::MokCheckBox, "Good", 281, 75, 60, 10},
    ControlSpec{Id::kFirstCandidate + 3, DialogItemKind::Custom, nullptr, 418, 7, 132, 66},
    ControlSpec{Id::kFirstMark + 3, DialogItemKind::MokCheckBox, "Good", 418, 75, 60, 10},
    ControlSpec{Id::kFirstCandidate + 4, DialogItemKind::Custom, nullptr, 7, 90, 132, 66},
    ControlSpec{Id::kFirstMark + 4, DialogItemKind::MokCheckBox, "Good", 7, 158, 60, 10},
    ControlSpec{Id::kFirstCandidate + 5, DialogItemKind::Custom, nullptr, 144, 90, 132, 66},
    ControlSpec{Id::kFirstMark + 5, DialogItemKind::MokCheckBox, "Good", 144, 158, 60, 10},
    ControlSpec{Id::kFirstCandidate + 6, DialogItemKind::Custom, nullptr, 281, 90, 132, 66},
    ControlSpec{Id::kFirstMark + 6, DialogItemKind::MokCheckBox, "Good", 281, 158, 60, 10},
    ControlSpec{Id::kFirstCandidate + 7, DialogItemKind::Custom, nullptr, 418, 90, 132, 66},
    ControlSpec{Id::kFirstMark + 7, DialogItemKind::MokCheckBox, "Good", 418, 158, 60, 10},
    ControlSpec{Id::kAmountLabel, DialogItemKind::Label, "Amount", 7, 177, 28, 8},
    ControlSpec{Id::kAmountSlider, DialogItemKind::Custom, nullptr, 38, 176, 96, 10},
    ControlSpec{Id::kAmountBox, DialogItemKind::Custom, nullptr, 138, 175, 31, 12},
    ControlSpec{Id::kSwitches, DialogItemKind::MokCheckBox, "Change FX On/Off too", 180, 176, 100, 10},
    ControlSpec{Id::kRoundLabel, DialogItemKind::Label, nullptr, 7, 195, 50, 8},
    ControlSpec{Id::kSeedLabel, DialogItemKind::Label, "Seed", 60, 195, 18, 8},
    ControlSpec{Id::kSeedBox, DialogItemKind::Edit, nullptr, 80, 193, 58, 12},
    ControlSpec{Id::kHint, DialogItemKind::Label, nullptr, 146, 190, 200, 18},
    ControlSpec{Id::kBack, DialogItemKind::MokButton, "Back", 352, 192, 36, 13},
    ControlSpec{Id::kAgain, DialogItemKind::MokButton, "Again", 392, 192, 36, 13},
    ControlSpec{Id::kNext, DialogItemKind::MokButton, "Next", 432, 192, 36, 13},
    ControlSpec{Id::kKeep, DialogItemKind::MokButton, "Keep", 472, 192, 36, 13},
    ControlSpec{Id::kClose, DialogItemKind::MokButton, "Close", 514, 192, 36, 13},
};

// Set by every ShowRound; Keep replaces it until the next round is shown.
constexpr const char* kHintText = "Dark blocks differ from the patch the climb started from.";

// A candidate as its button shows it: its name and its blocks, compared with the patch the climb
// started from.
struct CandidateView {
    QString name;
    std::vector<CandidateButton::Block> blocks;
};

// Rebuilds the candidate's patch to read its blocks; a candidate that cannot be built gives an
// empty view, with no name and no blocks.
CandidateView ViewOf(const PatchData& candidate, const PatchData& origin) {
    const auto patch =
        VF1AlgorithmList::BuildFromPatchData(candidate.data(), candidate.data() + kHeaderHalfSize);
    if (patch == nullptr) return {};
    const std::vector<BlockSpan> spans = BlockSpans(*patch);
    // changes.blocks lists the indices of the blocks whose bytes differ between origin and
    // candidate, which the card draws dark.
    const PatchChanges changes = ChangesBetween(spans, origin, candidate);
    std::vector<CandidateButton::Block> blocks;
    for (int b = 0; b < patch->GetBlockCount(); ++b) {
        VF1Effect& block = *patch->GetBlock(b);
        // The Master block has no on/off parameter and so always shows as on; other blocks count
        // as on when parameter 0 is nonzero or absent.
        const VF1Param* onOff = block.IsMaster() ? nullptr : block.GetParam(0);
        const bool changed =
            std::find(changes.blocks.begin(), changes.blocks.end(), b) != changes.blocks.end();
        blocks.push_back({BlockBaseName(block.GetId()), onOff == nullptr || onOff->GetValue() != 0, changed,
                          QString::fromStdString(block.GetName())});
    }
    return {QString::fromLatin1(patch->GetName().c_str()), std::move(blocks)};
}

} // namespace

VF1HillClimbDlg::VF1HillClimbDlg(DesignSubject& window_) : QDialog(window_.DesignParent()), window(window_) {
    MakeDesignWindow(this, QStringLiteral("Hill-climb"), kTemplateSize);
    setWindowModality(Qt::ApplicationModal);
    // Every Custom row other than the slider and the value box is one of the eight candidate
    // cards.
    controls = BuildControls(this, kControls, [](const ControlSpec& row, QWidget* parent) -> QWidget* {
        if (row.id == Id::kAmountSlider) return MakePercentSlider(parent);
        if (row.id == Id::kAmountBox) return MakeValueBox(parent);
        return new CandidateButton(parent);
    });
    // Each lambda captures its own index c by value, so a click reaches the right candidate.
    for (int c = 0; c < kClimbCandidates; ++c) {
        cards[static_cast<size_t>(c)] = qobject_cast<CandidateButton*>(controls.at(kFirstCandidate + c));
        marks[static_cast<size_t>(c)] = Control<MokCheckBox>(controls, kFirstMark + c);
        marks[static_cast<size_t>(c)]->setAccessibleName(QStringLiteral("Candidate %1 is good").arg(c + 1));
        connect(cards[static_cast<size_t>(c)], &QAbstractButton::clicked, this, [this, c] { Audition(c); });
        connect(marks[static_cast<size_t>(c)], &QAbstractButton::clicked, this,
                [this, c] { SetMarked(c, marks[static_cast<size_t>(c)]->GetCheck() != 0); });
    }
    amountSlider = Control<MokSliderCtrl>(controls, kAmountSlider);
    amountBox = qobject_cast<VF1ValueBox*>(controls.at(kAmountBox));
    switches = Control<MokCheckBox>(controls, kSwitches);
    roundLabel = Control<QLabel>(controls, kRoundLabel);
    seedBox = Control<QLineEdit>(controls, kSeedBox);
    hint = Control<QLabel>(controls, kHint);
    back = Control<QPushButton>(controls, kBack);
    next = Control<QPushButton>(controls, kNext);
    keep = Control<QPushButton>(controls, kKeep);

    SetUpAmount(amountSlider, amountBox);
    seedBox->setAccessibleName(QStringLiteral("Seed"));
    // The validator accepts only 0 to kMaxSeed, and the edit reports returnPressed only for
    // accepted text.
    seedBox->setValidator(new QIntValidator(0, kMaxSeed, seedBox));
    hint->setTextFormat(Qt::PlainText);
    ApplyDesignLook(this, controls);
    ApplyLcdColours(seedBox);
    // The box opens showing the window's lock state.
    switches->SetCheck(window.Locks().SwitchesUnlocked() ? 1 : 0);

    // Updates both the dialog's locks, which the next Make uses, and the window's, so the choice
    // outlives the dialog.
    connect(switches, &QAbstractButton::clicked, this, [this] {
        locks.switchesUnlocked = switches->GetCheck() != 0;
        window.Locks().SetSwitchesUnlocked(locks.switchesUnlocked);
    });
    // A typed seed replaces the shown round instead of adding one.
    connect(seedBox, &QLineEdit::returnPressed, this, [this] { Reproduce(seedBox->text().toUInt()); });
    connect(back, &QPushButton::clicked, this, &VF1HillClimbDlg::Back);
    connect(Control<QPushButton>(controls, kAgain), &QPushButton::clicked, this, &VF1HillClimbDlg::Again);
    connect(next, &QPushButton::clicked, this, &VF1HillClimbDlg::Next);
    connect(keep, &QPushButton::clicked, this, &VF1HillClimbDlg::Keep);
    auto* close = Control<QPushButton>(controls, kClose);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Enter is for the climb, not for leaving it: Close answers only a click or Space, and the
    // window opens with the focus on the first candidate.
    close->setAutoDefault(false);
    close->setDefault(false);
    controls.at(kFirstCandidate)->setFocus();

    // The climb starts from the patch as the user edited it, with its locks.
    window.History().Leave();
    // Without a current patch, origin keeps its value-initialised bytes.
    if (VF1Algorithm* patch = window.CurrentPatch()) origin = patch->GetPatchData();
    // Copied after the switches box is set; the box's click handler later overwrites
    // switchesUnlocked in this copy.
    locks = window.CurrentLocks();
    // Must come before Make, which reads the amount from the slider.
    SetAmount(kDefaultAmount);
    // The first round has origin as its only parent and is appended, since rounds is empty here.
    Make({origin}, DrawDesignSeed(), false);
}

// ReturnUnit after closeEvent finds heard already cleared, so the unit gets the patch only once.
VF1HillClimbDlg::~VF1HillClimbDlg() {
    ReturnUnit();
}

// nullptr for an id the dialog does not have.
QWidget* VF1HillClimbDlg::ControlById(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

// nullptr for an index outside 0 to 7.
CandidateButton* VF1HillClimbDlg::Card(int candidate) const {
    return candidate >= 0 && candidate < kClimbCandidates ? cards[static_cast<size_t>(candidate)] : nullptr;
}

MokCheckBox* VF1HillClimbDlg::Mark(int candidate) const {
    return candidate >= 0 && candidate < kClimbCandidates ? marks[static_cast<size_t>(candidate)] : nullptr;
}

void VF1HillClimbDlg::SetAmount(int percent) {
    ShowPercent(amountSlider, amountBox, percent);
}

// On failure rounds and the display are left as they were and false is returned; the amount
// recorded is the slider's position at the time of the call.
bool VF1HillClimbDlg::Make(std::vector<PatchData> parents, uint32_t seed, bool replace) {
    ClimbRound made = MakeClimbRound(parents, {amountSlider->GetPos(), locks, seed});
    if (!made.Ok()) return false;
    Round round;
    round.parents = std::move(parents);
    round.amount = amountSlider->GetPos();
    round.seed = seed;
    round.candidates = std::move(made.candidates);
    // Replacing drops the old round's marks and kept set along with its candidates; with no rounds
    // yet, replace appends.
    if (replace && !rounds.empty()) rounds.back() = std::move(round);
    else rounds.push_back(std::move(round));
    ShowRound();
    return true;
}

// Clears the audition, so Keep stays disabled until a candidate of this round is heard.
void VF1HillClimbDlg::ShowRound() {
    const Round& round = Shown();
    auditioned = -1;
    for (int c = 0; c < kClimbCandidates; ++c) {
        const PatchData& candidate = round.candidates[static_cast<size_t>(c)];
        // Cards are compared with origin, not with the round's parents, so dark blocks show the
        // total distance from the start.
        CandidateView view = ViewOf(candidate, origin);
        cards[static_cast<size_t>(c)]->SetCandidate(c + 1, view.name, std::move(view.blocks));
        cards[static_cast<size_t>(c)]->SetAuditioned(false);
        marks[static_cast<size_t>(c)]->SetCheck(round.marked.count(c) ? 1 : 0);
    }
    // Puts the slider back at the amount this round was made at, after Back too.
    SetAmount(round.amount);
    roundLabel->setText(QStringLiteral("Round %1").arg(RoundNumber()));
    seedBox->setText(QString::number(round.seed));
    hint->setText(QString::fromLatin1(kHintText));
    UpdateButtons();
}

void VF1HillClimbDlg::UpdateButtons() {
    const Round& round = Shown();
    // With kMaxMarks at 3, once three are marked only those three boxes stay enabled.
    const int marked = static_cast<int>(round.marked.size());
    // A fourth mark would be one too many: the boxes not marked wait until one is let go.
    for (int c = 0; c < kClimbCandidates; ++c)
        marks[static_cast<size_t>(c)]->setEnabled(marked < kMaxMarks || round.marked.count(c) > 0);
    // Next needs a parent; Back needs a round to return to; Keep needs a heard candidate not yet
    // kept in this round.
    next->setEnabled(marked > 0);
    back->setEnabled(rounds.size() > 1);
    keep->setEnabled(auditioned >= 0 && round.kept.count(auditioned) == 0);
}

// If the index is out of range or the send fails, false is returned and nothing changes.
bool VF1HillClimbDlg::Audition(int candidate) {
    if (candidate < 0 || candidate >= kClimbCandidates) return false;
    if (!window.Session().SendEditBuffer(Shown().candidates[static_cast<size_t>(candidate)])) return false;
    // Marks the unit as playing a candidate, so ReturnUnit will send the current patch back.
    heard = true;
    auditioned = candidate;
    for (int c = 0; c < kClimbCandidates; ++c) cards[static_cast<size_t>(c)]->SetAuditioned(c == candidate);
    UpdateButtons();
    return true;
}

void VF1HillClimbDlg::SetMarked(int candidate, bool marked) {
    if (candidate < 0 || candidate >= kClimbCandidates) return;
    std::set<int>& set = rounds.back().marked;
    // A fourth mark is not inserted; the box is then resynced to the set, which unticks it.
    if (marked && static_cast<int>(set.size()) < kMaxMarks) set.insert(candidate);
    else if (!marked) set.erase(candidate);
    marks[static_cast<size_t>(candidate)]->SetCheck(set.count(candidate) ? 1 : 0);
    UpdateButtons();
}

bool VF1HillClimbDlg::Next() {
    std::vector<PatchData> parents;
    // std::set iterates in ascending order, so parents come in candidate order.
    for (const int c : Shown().marked) parents.push_back(Shown().candidates[static_cast<size_t>(c)]);
    if (parents.empty()) return false;
    return Make(std::move(parents), DrawDesignSeed(), false);
}

// The popped round and its marks are discarded; Next from the restored round breeds a fresh one.
bool VF1HillClimbDlg::Back() {
    if (rounds.size() < 2) return false;
    rounds.pop_back();
    ShowRound();
    return true;
}

// Same parents, new seed, at whatever amount the slider shows now.
void VF1HillClimbDlg::Again() {
    Make(Shown().parents, DrawDesignSeed(), true);
}

void VF1HillClimbDlg::Reproduce(uint32_t seed) {
    Make(Shown().parents, seed, true);
}

// Each candidate can be kept at most once per round; a failed KeepPatch leaves the round unmarked.
bool VF1HillClimbDlg::Keep() {
    if (auditioned < 0 || Shown().kept.count(auditioned)) return false;
    if (!window.KeepPatch(origin, Shown().candidates[static_cast<size_t>(auditioned)])) return false;
    rounds.back().kept.insert(auditioned);
    // The patch number is the window's open patch count after KeepPatch.
    hint->setText(QStringLiteral("Candidate %1 kept as patch %2 of the list.")
                      .arg(auditioned + 1)
                      .arg(window.OpenPatchCount()));
    UpdateButtons();
    return true;
}

// heard is cleared before sending, so a second call does nothing; with no current patch nothing is
// sent, yet heard is still cleared.
void VF1HillClimbDlg::ReturnUnit() {
    if (!heard) return;
    heard = false;
    VF1Algorithm* patch = window.CurrentPatch();
    if (patch) window.Session().HearPatch(patch->GetPatchData());
}

void VF1HillClimbDlg::closeEvent(QCloseEvent* event) {
    ReturnUnit();
    QDialog::closeEvent(event);
}
