/*
 * Builds one patch from its algorithm's block table, with the Master appended last, and converts
 * it to and from the unit's patch data. That data is a nibble-encoded header half (number,
 * category, name, control assigns) and a stream half that each block fills in turn. The list class
 * owns the open patches, keeps the current index and pointer in step through Select, and hands
 * every patch it creates or loads the list's edit observer. Loading decodes the number, reads the
 * stream, repairs clashing positions, rebuilds the Master's target table and only then reads the
 * header, so the control-assign targets can find their table entries.
 */
#include "model/VF1Algorithm.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "model/PatchLayout.h"
#include "model/Report.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"

// The category starts at the algorithm's default. An unknown number is reported and leaves blocks
// empty, which BuildFromPatchData checks for.
VF1Algorithm::VF1Algorithm(int number_) : number(number_), category(AlgorithmDefaultCategory(number_)) {
    blocks.reserve(10);
    const AlgorithmComposition* row = AlgorithmBlocks(number);
    if (row == nullptr) {
        ShowMessage(Format("not handling algorithm %d", number), MessageStyle::Error);
    } else {
        // Each row entry becomes an effect through CreateEffect, with the row's id, address and
        // target base.
        for (const AlgorithmBlock& b : row->blocks)
            blocks.push_back(CreateEffect(b.id, b.address, b.targetBase, ""));
        // The Master is built after the other blocks are pushed, because its constructor collects
        // their targets through this owner.
        auto m =
            std::make_unique<VF1MasterEffect>(row->masterId, row->masterAddress, kMasterTargetBase, this, "");
        // The raw pointer is taken before the move; the vector keeps ownership.
        master = m.get();
        blocks.push_back(std::move(m));
    }
    // Selection happens only when blocks exist; otherwise selectedBlock stays null.
    if (!blocks.empty()) SelectBlock(0);
    int found = 0;
    for (auto& b : blocks) {
        b->SetOwner(this);
        // The first two blocks in block order that have a position parameter become the pair that
        // OnPositionChanged and RepairPositions work on; any later ones are ignored.
        if (found < 2 && b->GetPositionParam()) positionBlocks[found++] = b.get();
    }
}

VF1Algorithm::~VF1Algorithm() = default;

const char* VF1Algorithm::GetDisplayName() const {
    return AlgorithmDisplayName(number);
}

VF1Effect* VF1Algorithm::GetBlock(int index) const {
    // An out-of-range index gives null, and SelectBlock still stores that index alongside the null
    // selection.
    return index >= 0 && index < GetBlockCount() ? blocks[static_cast<size_t>(index)].get() : nullptr;
}

void VF1Algorithm::SelectBlock(int index) {
    selectedIndex = index;
    selectedBlock = GetBlock(index);
}

void VF1Algorithm::WriteHeader(uint8_t* header) {
    // Number and category take four encoded bytes each, and each name character takes two.
    std::memcpy(header + kAlgorithmOffset, NibbleEncode16(number).data(), 4);
    std::memcpy(header + kCategoryOffset, NibbleEncode16(category).data(), 4);
    for (int i = 0; i < kPatchNameLength; ++i) {
        // Names shorter than kPatchNameLength are padded with spaces; longer names are cut at that
        // length.
        const int c = i < static_cast<int>(name.size())
                          ? static_cast<unsigned char>(name[static_cast<size_t>(i)])
                          : 0x20;
        std::memcpy(header + kNameOffset + 2 * i, NibbleEncode8(c).data(), 2);
    }
    // The gap between the name and the control-assign area is zeroed before the Master writes its
    // assigns.
    std::fill(header + kNameEnd, header + kControlAssignAreaOffset, 0);
    if (master) master->WriteHeader(header + kControlAssignAreaOffset);
}

// The algorithm number is not read here: the caller has already decoded it to choose the
// constructor.
void VF1Algorithm::ReadHeader(const uint8_t* header) {
    category = NibbleDecode16(header + kCategoryOffset);
    std::string decoded;
    for (int i = 0; i < kPatchNameLength; ++i)
        decoded += static_cast<char>(NibbleDecode8(header + kNameOffset + 2 * i));
    // This strips trailing whitespace, including WriteHeader's space padding; an all-space name
    // becomes empty.
    const auto last = decoded.find_last_not_of(" \t\n\r\f\v");
    name = last == std::string::npos ? "" : decoded.substr(0, last + 1);
    if (master) master->ReadHeader(header + kControlAssignAreaOffset);
}

// Blocks write in block order with the Master last, and ReadStream consumes them in that same
// order.
void VF1Algorithm::WriteStream(PatchStream& stream) {
    for (auto& b : blocks) b->WriteStream(stream);
}

void VF1Algorithm::ReadStream(PatchStream& stream) {
    for (auto& b : blocks) b->ReadStream(stream);
}

void VF1Algorithm::RebuildTargets() {
    if (master) master->RebuildTargets();
}

void VF1Algorithm::WritePatchData(uint8_t* patchData) {
    WriteHeader(patchData);
    PatchStream stream(patchData + kHeaderHalfSize, kStreamHalfSize);
    WriteStream(stream);
    // Whatever the blocks leave unwritten, up to the end of the stream half, is zero-filled.
    stream.PutZeros(stream.Remaining());
}

PatchData VF1Algorithm::GetPatchData() {
    PatchData data{};
    WritePatchData(data.data());
    return data;
}

// Keeps the two variable-position blocks apart by shifting the other one. Example: the other is at
// p=3 and this block moves from 1 to 4, so o<q and n>=q; delta is -1 and the other goes to 2. A
// move from 5 to 3 gives delta +1, and the other goes to 4.
void VF1Algorithm::OnPositionChanged(VF1Effect* block, int oldValue, int newValue) {
    // If block is not one of the pair, other is positionBlocks[0]; the other != block test guards
    // the case where both are the same.
    VF1Effect* other = block == positionBlocks[0] ? positionBlocks[1] : positionBlocks[0];
    bool moved = false;
    if (other && other != block && other->GetPositionParam() && block->GetPositionParam()) {
        const int p = other->GetPositionParam()->GetValue();
        // "Bass Multi" has no place between its first two positions for a second effect.
        if (number == 2) {
            // Example: old 3, new 1, other at 2, so the block goes to 0 instead. For a move to 2
            // while the other is at 0, a start of 0 or 1 leads to 3, and anything else leads to 1.
            // The adjusted value is written back to the block.
            if (newValue == 1 && p != 0) {
                newValue = oldValue != 0 ? 0 : 2;
                block->GetPositionParam()->SetValue(newValue);
            } else if (newValue == 2 && p == 0) {
                newValue = static_cast<unsigned>(oldValue) < 2u ? 3 : 1;
                block->GetPositionParam()->SetValue(newValue);
            }
        }
        // The comparison is unsigned, so a negative value counts as larger than any non-negative
        // one.
        const auto o = static_cast<unsigned>(oldValue);
        const auto n = static_cast<unsigned>(newValue);
        const auto q = static_cast<unsigned>(p);
        int delta = 0;
        if (o < q && n >= q) delta = -1;
        else if (o > q && n <= q) delta = 1;
        if (delta != 0) {
            other->GetPositionParam()->SetValue(p + delta);
            moved = true;
        }
    }
    // The window is told after every position change, along with whether the other block moved.
    if (ownerWindow) ownerWindow->OnEffectPositionsChanged(moved);
}

bool VF1Algorithm::RepairPositions() {
    if (positionBlocks[0] == nullptr || positionBlocks[1] == nullptr) return false;
    VF1Param* first = positionBlocks[0]->GetPositionParam();
    VF1Param* second = positionBlocks[1]->GetPositionParam();
    if (first->GetValue() != second->GetValue()) return false;
    ShowMessage("Both variable-position effects can't occupy the same position!", MessageStyle::Warning);
    const int at = second->GetValue();
    // Example: both at 3 with max 5, so the second goes to 4; both at 5, so it goes to 4.
    // SetStoredValue sends nothing.
    second->SetStoredValue(at < second->GetMax() ? at + 1 : at - 1);
    return true;
}

void VF1Algorithm::OnLayoutChanged() {
    // The target table is rebuilt before the window hears of the change, so the window reads the
    // new entries.
    if (master) master->RebuildTargets();
    if (ownerWindow) ownerWindow->OnBlockLayoutChanged();
}

// The list starts with one default patch selected, so current is non-null after construction.
VF1AlgorithmList::VF1AlgorithmList(PatchEditObserver* observer_) : observer(observer_) {
    algorithms.reserve(10);
    AddDefault();
    Select(0);
}

VF1Algorithm& VF1AlgorithmList::Adopt(std::unique_ptr<VF1Algorithm>& algorithm) {
    algorithm->SetEditObserver(observer);
    return *algorithm;
}

VF1AlgorithmList::~VF1AlgorithmList() = default;

VF1Algorithm* VF1AlgorithmList::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? algorithms[static_cast<size_t>(index)].get() : nullptr;
}

// There is no range check: an out-of-range index leaves current null.
void VF1AlgorithmList::Select(int index) {
    currentIndex = index;
    current = GetAt(index);
}

void VF1AlgorithmList::AddDefault() {
    algorithms.push_back(std::make_unique<VF1Algorithm>(kDefaultAlgorithm));
    Adopt(algorithms.back());
}

void VF1AlgorithmList::ReplaceCurrent(int number) {
    // This relies on currentIndex naming an existing entry. The old patch is destroyed, so Select
    // refreshes the pointer.
    auto& place = algorithms[static_cast<size_t>(currentIndex)];
    place = std::make_unique<VF1Algorithm>(number);
    Adopt(place);
    Select(currentIndex);
}

void VF1AlgorithmList::RemoveAt(int index) {
    // The list always keeps one patch; the window refuses to remove the last.
    if (GetCount() < 2 || index < 0 || index >= GetCount()) return;
    algorithms.erase(algorithms.begin() + index);
    // The selection stays at the same index, or moves to the new last entry; for example, removing
    // index 2 of 3 selects 1.
    Select(index < GetCount() ? index : index - 1);
}

bool VF1AlgorithmList::LoadFromPatchData(const uint8_t* headerHalf, const uint8_t* streamHalf) {
    auto algorithm = BuildFromPatchData(headerHalf, streamHalf);
    if (algorithm == nullptr) return false;
    algorithms.push_back(std::move(algorithm));
    Adopt(algorithms.back());
    Select(GetCount() - 1);
    return true;
}

bool VF1AlgorithmList::ReplaceCurrentFromPatchData(const uint8_t* headerHalf, const uint8_t* streamHalf) {
    auto algorithm = BuildFromPatchData(headerHalf, streamHalf);
    // On any failure the list is left unchanged.
    if (algorithm == nullptr || current == nullptr) return false;
    auto& place = algorithms[static_cast<size_t>(currentIndex)];
    place = std::move(algorithm);
    Adopt(place);
    Select(currentIndex);
    return true;
}

std::unique_ptr<VF1Algorithm> VF1AlgorithmList::BuildFromPatchData(const uint8_t* headerHalf,
                                                                   const uint8_t* streamHalf) {
    const int number = NibbleDecode16(headerHalf + kAlgorithmOffset);
    try {
        auto algorithm = std::make_unique<VF1Algorithm>(number);
        if (algorithm->GetBlockCount() == 0) {
            ShowMessage("Invalid patch!  The algorithm type was invalid.  Unable to load.",
                        MessageStyle::Error);
            return nullptr;
        }
        // Reading never writes through the stream.
        PatchStream stream(const_cast<uint8_t*>(streamHalf), kStreamHalfSize);
        algorithm->ReadStream(stream);
        algorithm->RepairPositions();
        algorithm->RebuildTargets();
        algorithm->ReadHeader(headerHalf);
        return algorithm;
    } catch (const std::exception&) {
        ShowMessage("Invalid patch!  There was a critical error while trying to build the algorithm from the "
                    "patch.  Unable to load.",
                    MessageStyle::Error);
        return nullptr;
    }
}
