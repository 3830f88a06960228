/*
 * Opens patch data into a model algorithm built from its header and stream halves, and writes the
 * work back out. The constructor records the spans and the bytes the model writes right after
 * opening; Result compares the model's current output against those.
 */
#include "design/PatchWork.h"

#include <algorithm>

std::unique_ptr<PatchWork> PatchWork::Open(const PatchData& data) {
    auto patch = VF1AlgorithmList::BuildFromPatchData(data.data(), data.data() + kHeaderHalfSize);
    if (patch == nullptr) return nullptr;
    return std::unique_ptr<PatchWork>(new PatchWork(data, std::move(patch)));
}

// spans and opened are initialised from patch, so patch must stay declared before them.
PatchWork::PatchWork(const PatchData& data, std::unique_ptr<VF1Algorithm> patch_)
    : source(data), patch(std::move(patch_)), spans(BlockSpans(*patch)), opened(patch->GetPatchData()) {}

PatchData PatchWork::Result(const PatchWork* other) const {
    const PatchData now = patch->GetPatchData();
    PatchData result = source;
    auto take = [&](int from, int size) {
        const auto begin = now.begin() + from;
        const auto end = begin + size;
        // Compared with opened rather than source, so bytes the model writes differently from the
        // source don't count as a change.
        if (std::equal(begin, end, opened.begin() + from)) return;
        const bool others = other != nullptr && std::equal(begin, end, other->opened.begin() + from);
        const PatchData& bytes = others ? other->source : now;
        std::copy(bytes.begin() + from, bytes.begin() + from + size, result.begin() + from);
    };
    for (const BlockSpan& span : spans) take(kHeaderHalfSize + span.start, span.size);
    take(kControlAssignAreaOffset, kControlAssignAreaSize);
    return result;
}
