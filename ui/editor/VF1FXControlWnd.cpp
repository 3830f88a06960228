/*
 * Builds and keeps in step one block button and one parameter panel per effect block of the patch,
 * held as Pairs in one list kept in diagram order. Create makes every button, then every panel,
 * then moves the two variable-position pairs to the places their position parameters give, places
 * the buttons by list index through the layout and chains the tab order along the list. The
 * selection is a pointer into that list; SelectButton hides the old panel, deselects the old
 * button and tells the patch the new block's index, which is the button's id minus 100.
 */
#include "ui/editor/VF1FXControlWnd.h"

#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <stdexcept>

#include "model/VF1Algorithm.h"
#include "model/tables/AlgorithmInfo.h"
#include "ui/editor/LcdPictures.h"
#include "ui/editor/PanelLayout.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXButtonWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"

namespace {

// The place a variable-position block takes in the chain: its position parameter's value.
int PositionOf(const VF1FXControlWnd::Pair& pair) {
    const VF1Param* position = pair.button->GetBlock()->GetPositionParam();
    // A block without a position parameter counts as position 0.
    return position ? position->GetValue() : 0;
}

} // namespace

VF1FXControlWnd::VF1FXControlWnd(VF1Algorithm* patch_, QWidget* frame, QWidget* lcdPicture_)
    : QWidget(frame), lcdPicture(lcdPicture_), patch(patch_), layout(patch_->GetNumber()) {
    setWindowTitle(QStringLiteral("FXControlWnd"));
    setObjectName(QString::number(kId));
}

VF1FXControlWnd::~VF1FXControlWnd() {
    // Buttons and panels go before the windows that hold them.
    if (buttonWindow) buttonWindow->hide();
    pairs.clear();
}

void VF1FXControlWnd::Create() {
    // Every pointer into pairs is cleared first, because the pairs are about to be built again.
    selected = nullptr;
    varPair1 = varPair2 = nullptr;
    // Inside the frame's border line.
    auto* frame = qobject_cast<QFrame*>(parentWidget());
    // Without a QFrame parent the panel takes the panel layout's default size at the origin.
    setGeometry(frame ? frame->contentsRect()
                      : QRect(0, 0, PanelLayout::kPanelWidth, PanelLayout::kPanelHeight));

    buttonWindow = std::make_unique<VF1FXButtonWnd>(lcdPicture);
    const char* displayName = AlgorithmDisplayName(patch->GetNumber());
    // A missing display name becomes an empty string rather than a null pointer handed to
    // fromLatin1.
    buttonWindow->SetPictures(QString::fromLatin1(layout.GetPictureName()),
                              AlgorithmNamePicture(patch->GetNumber()),
                              QString::fromLatin1(displayName ? displayName : ""));

    // Buttons first and panels after them, so that the keyboard meets the buttons first.
    const int count = patch->GetBlockCount();
    VF1Effect* const* positionBlocks = patch->GetPositionBlocks();
    std::vector<std::unique_ptr<Pair>> made;
    for (int n = 0; n < count; ++n) {
        auto pair = std::make_unique<Pair>();
        pair->button =
            std::make_unique<VF1FXButton>(patch->GetBlock(n), VF1FXButton::kFirstId + n, buttonWindow.get());
        connect(pair->button.get(), &VF1FXButton::picked, this, &VF1FXControlWnd::SelectButton);
        made.push_back(std::move(pair));
    }
    for (int n = 0; n < count; ++n) {
        Pair& pair = *made[static_cast<size_t>(n)];
        pair.panel = std::make_unique<VF1ParamControlWnd>(patch->GetBlock(n), this);
        pair.panel->Create();
        VF1Effect* block = patch->GetBlock(n);
        // These pointers stay valid after made is moved into pairs and after reordering, because
        // each Pair lives on the heap behind its unique_ptr.
        if (block == positionBlocks[0]) varPair1 = &pair;
        else if (block == positionBlocks[1]) varPair2 = &pair;
    }
    pairs = std::move(made);
    InsertVariablePairs();
    PlaceButtons();
    OrderTabs();

    // The first pair in diagram order after the variable pairs were placed, which need not be
    // block 0.
    selected = pairs.front().get();
    selected->button->Select();
    patch->SelectBlock(selected->button->GetId() - VF1FXButton::kFirstId);
    buttonWindow->GetFlowPicture()->show();
    buttonWindow->GetNamePicture()->show();
    buttonWindow->show();
    selected->panel->show();
    show();
}

void VF1FXControlWnd::InsertVariablePairs() {
    std::vector<std::unique_ptr<Pair>> taken;
    // Each variable pair present is taken out; the other pairs keep their order.
    for (Pair* var : {varPair1, varPair2}) {
        if (var == nullptr) continue;
        const auto at =
            std::find_if(pairs.begin(), pairs.end(), [var](const auto& p) { return p.get() == var; });
        taken.push_back(std::move(*at));
        pairs.erase(at);
    }
    // The lower position first, each before the pair at its position's index; the Master stays last.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const auto& a, const auto& b) { return PositionOf(*a) < PositionOf(*b); });
    // The index is clamped to the last pair's index, so an insert lands at most just before the
    // Master, which stays last. Example: with A B Master left and positions 1 and 3, the first
    // goes in at index 1 giving A V B Master, then the second at 3 gives A V B W Master.
    for (auto& pair : taken) {
        const int last = static_cast<int>(pairs.size()) - 1;
        const int index = std::clamp(PositionOf(*pair), 0, std::max(last, 0));
        pairs.insert(pairs.begin() + index, std::move(pair));
    }
}

void VF1FXControlWnd::PlaceButtons() {
    for (size_t k = 0; k < pairs.size(); ++k) {
        VF1FXButton& button = *pairs[k]->button;
        // The Master has a fixed spot; every other spot comes from the button's index k in diagram
        // order, so a moved variable pair shifts the buttons after it.
        button.move(button.IsMaster() ? VF1LCDLayout::kMasterPoint : layout.ButtonPoint(static_cast<int>(k)));
        button.show();
    }
}

void VF1FXControlWnd::OrderTabs() {
    // Along the flow, whatever order the blocks were made in.
    for (size_t k = 1; k < pairs.size(); ++k)
        QWidget::setTabOrder(pairs[k - 1]->button.get(), pairs[k]->button.get());
}

VF1Effect* VF1FXControlWnd::GetSelectedEffect() const {
    return selected ? selected->button->GetBlock() : nullptr;
}

VF1ParamControlWnd* VF1FXControlWnd::GetSelectedPanel() const {
    return selected ? selected->panel.get() : nullptr;
}

void VF1FXControlWnd::RefreshSelectedPanel() {
    if (selected == nullptr) return;
    selected->panel->hide();
    selected->panel->show();
}

void VF1FXControlWnd::RebuildChangeablePanels() {
    for (const auto& pair : pairs)
        if (pair->button->GetBlock()->HasModules()) pair->panel->Rebuild(pair.get() == selected);
}

void VF1FXControlWnd::RepositionVariableBlocks() {
    // The same steps in the same order as in Create: the list's order must be settled before
    // places and tab order are read from it.
    InsertVariablePairs();
    PlaceButtons();
    OrderTabs();
}

void VF1FXControlWnd::SelectButton(int id) {
    // Picking the button that is already selected changes nothing.
    if (selected && selected->button->GetId() == id) return;
    const auto found =
        std::find_if(pairs.begin(), pairs.end(), [id](const auto& p) { return p->button->GetId() == id; });
    // Every button belongs to a pair; no click can reach this.
    if (found == pairs.end()) throw std::logic_error("WTF? Can't find ID!");
    if (selected) {
        // The old panel is hidden before the new one shows, so that only one panel is visible.
        selected->panel->hide();
        selected->button->Deselect();
    }
    selected = found->get();
    selected->button->Select();
    // The id minus 100 gives back the block's index in the patch, as set when the buttons were
    // made.
    patch->SelectBlock(id - VF1FXButton::kFirstId);
    selected->panel->show();
}
