/*
 * Keeps one undo stack per bank by comparing snapshots of patch images rather than by recording
 * each edit. Each State holds the images as the last step left them and a shared snapshot of the
 * images last saved or loaded. Record diffs the live banks against those snapshots and pushes one
 * BankStep per bank that changed, linking the two steps when both banks changed; RecordReplace
 * pushes a step that also carries the bank's name and saved snapshot. A step writes images through
 * the host and then calls Settle, which takes the snapshot again, sets the bank's modified flag by
 * comparing it with the saved images, and asks the host to redraw.
 */
#include "ui/librarian/BankHistory.h"

#include <QUndoCommand>

#include <utility>

#include "library/VF1Bank.h"
#include "model/PatchImage.h"
#include "model/VF1Patch.h"

using Images = std::vector<PatchImage>;

// The stack owns its steps; saved is shared so that a whole-bank step can hold the snapshots from
// before and after and put either back.
struct BankHistory::State {
    QUndoStack stack;
    // The slots as the last step left them, and as they were last saved or loaded.
    Images images;
    // Never null: it starts as an empty list, and the constructor replaces it with the bank's
    // first images.
    std::shared_ptr<const Images> saved = std::make_shared<const Images>();
};

namespace {

// One image per slot, in slot order; a null bank gives an empty list.
Images ImagesOf(const VF1Bank* bank) {
    Images images;
    if (bank == nullptr) return images;
    for (int i = 0; i < bank->GetCount(); ++i) images.push_back(bank->GetAt(i)->Image());
    return images;
}

// Saving numbers every image after its slot: whether a bank is as it was saved is a question of
// the patches, not of the slot numbers their images carry.
bool SamePatches(const Images& a, const Images& b) {
    // A full compare comes first; only pairs that differ are copied and given the same blank
    // address. Two images that differ only in the slot address they carry therefore count as the
    // same patch.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        PatchImage x = a[i];
        PatchImage y = b[i];
        AddressPatchImage(x, PatchAddressBytes{});
        AddressPatchImage(y, PatchAddressBytes{});
        if (x != y) return false;
    }
    return true;
}

// One slot's image before and after a step; slot is its index in the bank.
struct SlotChange {
    int slot;
    PatchImage before;
    PatchImage after;
};

// Walks the new list. A slot past the end of the old list is compared with a default PatchImage,
// so with 3 old and 4 new images slot 3 is recorded against PatchImage{}. Slots that exist only in
// the old list are not recorded.
std::vector<SlotChange> Changes(const Images& before, const Images& after) {
    std::vector<SlotChange> changes;
    for (size_t i = 0; i < after.size(); ++i) {
        const PatchImage old = i < before.size() ? before[i] : PatchImage{};
        if (old != after[i]) changes.push_back({static_cast<int>(i), old, after[i]});
    }
    return changes;
}

// The first call of redo comes from the push: the change is made already.
class BankStep : public QUndoCommand {
  public:
    // The changes are moved in; name and saved state are left empty unless SetWhole marks the step
    // as a whole-bank replacement.
    BankStep(BankHistory& history, int bankNumber, const QString& text, std::vector<SlotChange> changes)
        : history(history), bankNumber(bankNumber), changes(std::move(changes)) {
        setText(text);
    }

    // A whole bank replaced: its name and saved state come back with it.
    void SetWhole(QString nameBefore, QString nameAfter, std::shared_ptr<const Images> savedBefore,
                  std::shared_ptr<const Images> savedAfter) {
        // Each pair holds the undo value first and the redo value second.
        whole = true;
        names = {std::move(nameBefore), std::move(nameAfter)};
        saved = {std::move(savedBefore), std::move(savedAfter)};
    }
    // Both halves of a cross-bank swap point at each other; each stack owns its own half.
    void SetPeer(BankStep* other) { peer = other; }

    void undo() override { Run(true); }
    void redo() override {
        // QUndoStack::push calls redo straight away, and the change is already made at that point.
        // The exchange clears the flag, so only that first call is skipped and every later redo
        // applies.
        if (std::exchange(pushed, false)) return;
        Run(false);
    }

  private:
    // Applies its own change, then moves the peer's stack the same way, but only if the peer is
    // the step that stack would take next. When undoing, that is the command just below the index;
    // when redoing, the one at the index. Setting busy on both halves stops the peer's Run from
    // calling back into this stack.
    void Run(bool back) {
        Apply(back);
        // The other half of a swap across the banks, when it is the next step there to take.
        if (peer == nullptr || busy) return;
        QUndoStack& other = history.Stack(peer->bankNumber);
        // With 3 commands and the index at 3, an undo looks at command 2, while a redo looks at 3,
        // which is out of range, so nothing happens.
        const int at = back ? other.index() - 1 : other.index();
        if (at < 0 || at >= other.count() || other.command(at) != peer) return;
        busy = peer->busy = true;
        if (back) other.undo();
        else other.redo();
        busy = peer->busy = false;
    }

    // With no bank for this number nothing is written and Settle is skipped.
    void Apply(bool back) {
        VF1Bank* bank = history.Host().Bank(bankNumber);
        if (bank == nullptr) return;
        for (const SlotChange& c : changes)
            if (VF1Patch* patch = bank->GetAt(c.slot)) patch->SetImage(back ? c.before : c.after);
        if (whole) {
            history.Host().SetBankName(bankNumber, back ? names.first : names.second);
            // The saved snapshot goes back too, so after an undo of a load the old bank counts as
            // unchanged again if it matches what it was loaded from.
            history.StateOf(bankNumber).saved = back ? saved.first : saved.second;
        }
        // Settle runs after the images are written, so the State's snapshot and the modified flag
        // describe the bank as it now stands.
        history.Settle(bankNumber);
    }

    BankHistory& history;
    int bankNumber;
    std::vector<SlotChange> changes;
    bool whole = false;
    std::pair<QString, QString> names;
    std::pair<std::shared_ptr<const Images>, std::shared_ptr<const Images>> saved;
    BankStep* peer = nullptr;
    bool busy = false;
    bool pushed = true;
};

} // namespace

// Both banks start with their current images as their saved state, so both begin unchanged.
BankHistory::BankHistory(BankHistoryHost& host_, QObject* parent) : QObject(parent), host(host_) {
    for (int n = 1; n <= 2; ++n) {
        states[static_cast<size_t>(n - 1)] = std::make_unique<State>();
        State& state = StateOf(n);
        state.images = ImagesOf(host.Bank(n));
        state.saved = std::make_shared<const Images>(state.images);
    }
}

BankHistory::~BankHistory() = default;

// Any number other than 2 maps to bank 1.
BankHistory::State& BankHistory::StateOf(int bankNumber) {
    return *states[bankNumber == 2 ? 1 : 0];
}

QUndoStack& BankHistory::Stack(int bankNumber) {
    return StateOf(bankNumber).stack;
}

// Bank is null: the snapshot becomes empty and no flag is set, but the host is still asked to show
// the bank.
void BankHistory::Settle(int bankNumber) {
    State& state = StateOf(bankNumber);
    VF1Bank* bank = host.Bank(bankNumber);
    state.images = ImagesOf(bank);
    if (bank) {
        if (SamePatches(state.images, *state.saved)) bank->ClearModified();
        else bank->SetModified();
    }
    host.ShowBank(bankNumber);
}

// Both banks are compared before anything is pushed, so the two halves of a swap can be linked
// before either goes on its stack. A gesture that changed neither bank pushes nothing.
void BankHistory::Record(const QString& label) {
    std::array<BankStep*, 2> made{};
    for (int n = 1; n <= 2; ++n) {
        State& state = StateOf(n);
        std::vector<SlotChange> changes = Changes(state.images, ImagesOf(host.Bank(n)));
        if (changes.empty()) continue;
        made[static_cast<size_t>(n - 1)] = new BankStep(*this, n, label, std::move(changes));
    }
    if (made[0] && made[1]) {
        made[0]->SetPeer(made[1]);
        made[1]->SetPeer(made[0]);
    }
    for (int n = 1; n <= 2; ++n) {
        if (BankStep* step = made[static_cast<size_t>(n - 1)]) {
            Stack(n).push(step);
            // Retaking the snapshot here makes the next Record compare against the state this step
            // left.
            Settle(n);
        }
    }
}

// Always pushes a step, even when no slot changed, because the name and the saved state still
// change. The diff runs against the snapshot taken before the new bank arrived.
void BankHistory::RecordReplace(int bankNumber, const QString& label, const QString& oldName) {
    State& state = StateOf(bankNumber);
    const Images now = ImagesOf(host.Bank(bankNumber));
    auto* step = new BankStep(*this, bankNumber, label, Changes(state.images, now));
    step->SetWhole(oldName, host.BankName(bankNumber), state.saved, std::make_shared<const Images>(now));
    state.saved = std::make_shared<const Images>(now);
    state.stack.push(step);
    Settle(bankNumber);
}

// Pushes no step; since the images now equal the saved ones, Settle clears the modified flag.
void BankHistory::MarkSaved(int bankNumber) {
    State& state = StateOf(bankNumber);
    state.images = ImagesOf(host.Bank(bankNumber));
    state.saved = std::make_shared<const Images>(state.images);
    Settle(bankNumber);
}

const std::vector<PatchImage>& BankHistory::Saved(int bankNumber) {
    return *StateOf(bankNumber).saved;
}

// A call with nothing to undo or redo does nothing.
void BankHistory::Undo(int bankNumber) {
    if (Stack(bankNumber).canUndo()) Stack(bankNumber).undo();
}

void BankHistory::Redo(int bankNumber) {
    if (Stack(bankNumber).canRedo()) Stack(bankNumber).redo();
}
