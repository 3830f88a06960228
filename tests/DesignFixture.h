#pragma once
// Patches for the sound-design tests: every block randomised, the control assigns pointed at
// parameters of the patch (modules included), as a musician's patch might be; and what loading
// makes of a patch's data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "design/ControlAssigns.h"
#include "design/PatchWork.h"
#include "model/Random.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "model/VF1MasterEffect.h"
#include "tests/support/TestSupport.h"

// A patch of the algorithm, randomised from seed (the Master's levels too), with its four control assigns on
// entries of the target table drawn from seed too, each with a range inside its parameter's.
inline PatchData VariedPatch(int number, uint32_t seed) {
    VF1Algorithm patch(number);
    SeededDraws draws(seed);
    for (int b = 0; b < patch.GetBlockCount(); ++b)
        if (!patch.GetBlock(b)->IsMaster()) patch.GetBlock(b)->RandomiseAll();
    VF1MasterEffect& master = *patch.GetMaster();
    for (int i = 0; i < master.GetOwnParamCount(); ++i) master.GetParam(i)->Randomise();
    for (VF1TargetParam* target : AssignTargets(patch)) {
        target->SetValueIndex(RandomDraw() % (master.GetLastIndex() + 1));
        const VF1Param& param = *target->GetTargetParam();
        const int span = param.GetMax() - param.GetMin() + 1;
        target->SetTargetMin(param.GetMin() + RandomDraw() % span);
        target->SetTargetMax(param.GetMin() + RandomDraw() % span);
    }
    patch.SetName(Format("Varied %u", seed));
    return patch.GetPatchData();
}

// The patch loading builds from data; null when there is none.
inline std::unique_ptr<VF1Algorithm> OpenPatch(const PatchData& data) {
    return VF1AlgorithmList::BuildFromPatchData(data.data(), data.data() + kHeaderHalfSize);
}

// Whether data is a patch the unit can hold as it stands: loading says nothing, finds every value
// in its parameter's list and every control assign's parameter, and writes back the same bytes.
inline ::testing::AssertionResult LoadsAsItIs(const PatchData& data) {
    MessageRecorder messages;
    const auto patch = OpenPatch(data);
    if (patch == nullptr) return ::testing::AssertionFailure() << "no algorithm";
    if (!messages.Messages().empty())
        return ::testing::AssertionFailure() << "loading says " << messages.Messages()[0];
    for (int b = 0; b < patch->GetBlockCount(); ++b)
        for (VF1Param* p : patch->GetBlock(b)->LiveParams())
            if (p->GetValueType() && p->GetValueType()->IndexOf(p->GetValue()) < 0)
                return ::testing::AssertionFailure()
                       << "block " << b << " " << p->GetName() << " holds " << p->GetValue();
    if (!AssignsHold(*patch)) return ::testing::AssertionFailure() << "a control assign lost its parameter";
    const PatchData written = patch->GetPatchData();
    for (size_t i = 0; i < data.size(); ++i)
        if (written[i] != data[i]) return ::testing::AssertionFailure() << "loading changes byte " << i;
    return ::testing::AssertionSuccess();
}

// Whether the bytes from..from+size of a and b are the same.
inline bool SameBytes(const PatchData& a, const PatchData& b, int from, int size) {
    return std::equal(a.begin() + from, a.begin() + from + size, b.begin() + from);
}
