/*
 * Draws a patch's algorithm as an LCD picture. It starts from the LCD background and paints the
 * algorithm's flow picture and name picture over it. It then paints one button picture per block,
 * lit when the block is on. Buttons are placed in the order FlowOrder gives, which puts the
 * variable-position blocks in at their positions among the fixed ones. The Master is always drawn
 * at its own fixed point.
 */
#include "ui/archive/DiagramPicture.h"

#include <QPainter>

#include <algorithm>
#include <vector>

#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "ui/editor/BlockPictureTable.h"
#include "ui/editor/LcdPictures.h"
#include "ui/editor/VF1LCDLayout.h"
#include "ui/widgets/PixelArt.h"

namespace {

// Where the diagram puts its flow and name pictures in the LCD area.
constexpr QPoint kFlowAt(81, 75);
constexpr QPoint kNameAt(84, 51);

// A block with no position parameter counts as position 0.
int Position(const VF1Effect* block) {
    const VF1Param* position = block->GetPositionParam();
    return position ? position->GetValue() : 0;
}

// The blocks along the flow: the fixed ones in block order, then each variable-position block
// put in at its position, the lower one first (the Master stays last).
std::vector<VF1Effect*> FlowOrder(VF1Algorithm& patch) {
    // Exactly two moving blocks are taken, moving[0] and moving[1]; any other block counts as
    // fixed.
    VF1Effect* const* moving = patch.GetPositionBlocks();
    std::vector<VF1Effect*> order;
    std::vector<VF1Effect*> placed;
    for (int n = 0; n < patch.GetBlockCount(); ++n) {
        VF1Effect* block = patch.GetBlock(n);
        if (block == moving[0] || block == moving[1]) placed.push_back(block);
        else order.push_back(block);
    }
    // stable_sort keeps block order between two moving blocks at the same position.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const VF1Effect* a, const VF1Effect* b) { return Position(a) < Position(b); });
    for (VF1Effect* block : placed) {
        // The insert index is clamped to 0 through size-1, so a moving block never goes after the
        // last fixed block. With fixed A, B, M and moving X at 1 and Y at 5: X gives A, X, B, M; Y
        // clamps to 3, giving A, X, B, Y, M.
        const int last = std::max(static_cast<int>(order.size()) - 1, 0);
        order.insert(order.begin() + std::clamp(Position(block), 0, last), block);
    }
    return order;
}

} // namespace

QPixmap DiagramPicture(VF1Algorithm& patch) {
    RegisterLcdPictures();
    QPixmap lcd = Picture(QString::fromLatin1(Pictures::Lcd));
    QPainter painter(&lcd);
    const VF1LCDLayout layout(patch.GetNumber());
    painter.drawPixmap(kFlowAt, Picture(QString::fromLatin1(layout.GetPictureName()), kLcdEnlargement));
    painter.drawPixmap(kNameAt, Picture(AlgorithmNamePicture(patch.GetNumber()), kLcdEnlargement));
    const std::vector<VF1Effect*> order = FlowOrder(patch);
    for (size_t k = 0; k < order.size(); ++k) {
        VF1Effect* block = order[k];
        // The Master is always drawn on. Every other block reads parameter 0 as its switch, where
        // any nonzero value means on.
        const VF1Param* onOff = block->IsMaster() ? nullptr : block->GetParam(0);
        const int state = block->IsMaster() || (onOff && onOff->GetValue() != 0) ? kBlockOn : kBlockOff;
        // A button's point comes from its index in the flow order; the Master has its own fixed
        // point.
        const QPoint at = block->IsMaster() ? VF1LCDLayout::kMasterPoint : layout.ButtonPoint(static_cast<int>(k));
        painter.drawPixmap(at, Picture(BlockButtonPicture(BlockBaseName(block->GetId()), state), kLcdEnlargement));
    }
    return lcd;
}
