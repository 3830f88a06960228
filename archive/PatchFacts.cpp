/*
 * Derives, once per stored patch, the facts the archive queries: a printable name, the algorithm
 * and category numbers, FNV-1a hashes of the whole bytes and of the bytes with the name zeroed,
 * and, when the data builds an algorithm, a layout hash plus the block names and parameter values.
 * FactsOf drives the rest: it builds the algorithm through BuildQuietly, walks it with
 * ArchiveParams, and pushes the values in the order whose positions ArchiveParam::valueIndex
 * gives. PackValues and UnpackValues turn those values into zigzag variable-length bytes and back.
 */
#include "archive/PatchFacts.h"

#include "model/PatchStream.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

// One FNV-1a step: xor the byte in, then multiply, wrapping modulo 2^64.
uint64_t Mix(uint64_t hash, uint8_t byte) {
    return (hash ^ byte) * kFnvPrime;
}

// The closing zero byte separates texts, so the names "ab","c" and "a","bc" mix to different
// hashes.
uint64_t MixText(uint64_t hash, const std::string& text) {
    for (const char c : text) hash = Mix(hash, static_cast<uint8_t>(c));
    return Mix(hash, 0);
}

// Mixes all eight bytes of the two's-complement value, lowest first, whatever its size.
uint64_t MixNumber(uint64_t hash, int64_t value) {
    for (int i = 0; i < 8; ++i)
        hash = Mix(hash, static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return hash;
}

// Label, one space, name, with line breaks turned to spaces and trailing blanks dropped; an empty
// label gives the name alone, and a label already ending in a space gets no second one.
std::string ParamName(const VF1Param& p) {
    std::string text = p.GetLabel();
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += p.GetName();
    for (char& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace

uint64_t ContentHash(std::span<const uint8_t> bytes) {
    uint64_t hash = kFnvOffset;
    for (const uint8_t b : bytes) hash = Mix(hash, b);
    return hash;
}

std::string PatchNameOf(const PatchData& data) {
    std::string name;
    for (int i = 0; i < kPatchNameLength; ++i) {
        // Each character takes two bytes of the data, hence 2 * i.
        const int c = NibbleDecode8(data.data() + kNameOffset + 2 * i);
        name += c >= ' ' && c <= '}' ? static_cast<char>(c) : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::unique_ptr<VF1Algorithm> BuildQuietly(const PatchData& data, bool* problems) {
    const MessageCapture capture;
    auto algorithm = VF1AlgorithmList::BuildFromPatchData(data.data(), data.data() + kHeaderHalfSize);
    if (problems) *problems = !capture.Messages().empty();
    return algorithm;
}

std::vector<ArchiveParam> ArchiveParams(VF1Algorithm& algorithm) {
    std::vector<ArchiveParam> params;
    int valueIndex = 0;
    for (int b = 0; b < algorithm.GetBlockCount(); ++b) {
        VF1Effect& block = *algorithm.GetBlock(b);
        for (VF1Param* p : block.LiveParams()) {
            // Dummy parameters take no value index, so they leave no gap in the values.
            if (p->IsDummy()) continue;
            const bool target = p->IsTarget();
            params.push_back({b, block.GetName(), ParamName(*p), p, valueIndex, target});
            // A target keeps value, minimum and maximum, so it takes three slots: plain, target,
            // plain get indices 0, 1 and 4, matching the three pushes in FactsOf.
            valueIndex += target ? 3 : 1;
        }
    }
    return params;
}

PatchFacts FactsOf(const PatchData& data, bool checksumsRight) {
    PatchFacts facts;
    facts.name = PatchNameOf(data);
    facts.algorithm = NibbleDecode16(data.data() + kAlgorithmOffset);
    facts.category = NibbleDecode16(data.data() + kCategoryOffset);
    facts.digest = ContentHash(data);
    // Zeroing the name's bytes gives patches that differ only in name the same sound hash, while
    // digest still tells them apart.
    PatchData nameless = data;
    std::fill(nameless.begin() + kNameOffset, nameless.begin() + kNameEnd, 0);
    facts.sound = ContentHash(nameless);

    bool problems = false;
    const std::unique_ptr<VF1Algorithm> algorithm = BuildQuietly(data, &problems);
    // Damaged when the carrying messages' checksums were wrong, nothing was built, or the build
    // reported anything; when nothing was built, layout stays empty along with words, blocks and
    // values.
    facts.damaged = !checksumsRight || !algorithm || problems;
    if (!algorithm) return facts;

    // The layout hash covers the algorithm number, each block's id and name, and each parameter's
    // block, type, offset and name, but no value, so patches of one structure with different
    // settings share it.
    uint64_t layout = MixNumber(kFnvOffset, algorithm->GetNumber());
    const char* display = algorithm->GetDisplayName();
    facts.words = display ? display : "";
    for (int b = 0; b < algorithm->GetBlockCount(); ++b) {
        const VF1Effect& block = *algorithm->GetBlock(b);
        facts.blocks.push_back(block.GetName());
        facts.words += " " + block.GetName();
        layout = MixText(MixNumber(layout, block.GetId()), block.GetName());
    }
    for (const ArchiveParam& p : ArchiveParams(*algorithm)) {
        layout = MixText(
            MixNumber(MixNumber(MixNumber(layout, p.block), p.param->GetType()), p.param->GetOffset()),
            p.name);
        facts.values.push_back(p.param->GetValue());
        if (p.target) {
            // The cast holds because p.target came from IsTarget().
            const auto& t = static_cast<const VF1TargetParam&>(*p.param);
            facts.values.push_back(t.GetTargetMin());
            facts.values.push_back(t.GetTargetMax());
        }
    }
    facts.layout = layout;
    return facts;
}

std::vector<uint8_t> PackValues(std::span<const int> values) {
    std::vector<uint8_t> packed;
    // Room for one byte per value plus a quarter more for values that need several.
    packed.reserve(values.size() + values.size() / 4);
    for (const int v : values) {
        // Zigzag: shifting left and xoring the sign fill maps 0, -1, 1, -2 to 0, 1, 2, 3, so small
        // negatives stay short.
        auto z = (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
        // Seven bits per byte, lowest first, high bit set while more follow: 300 zigzags to 600,
        // packed as 0xD8 then 0x04.
        while (z >= 0x80) {
            packed.push_back(static_cast<uint8_t>(z | 0x80));
            z >>= 7;
        }
        packed.push_back(static_cast<uint8_t>(z));
    }
    return packed;
}

std::vector<int> UnpackValues(std::span<const uint8_t> packed) {
    std::vector<int> values;
    values.reserve(packed.size());
    uint32_t z = 0;
    int shift = 0;
    for (const uint8_t b : packed) {
        // Bits past the 32nd are dropped rather than shifted out of range; a last byte with its
        // high bit set yields no value.
        if (shift < 32) z |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (b & 0x80) {
            shift += 7;
            continue;
        }
        // Undoes the zigzag: ~(z & 1) + 1 is all ones for odd z, so 1 gives -1 and 600 gives 300.
        values.push_back(static_cast<int>((z >> 1) ^ (~(z & 1) + 1)));
        z = 0;
        shift = 0;
    }
    return values;
}
