#include "model/GlobalRecord.h"

#include <algorithm>

#include "model/Report.h"
#include "model/SysEx.h"

namespace {

constexpr const char* kOutputNames[GlobalRecord::kOutputCount] = {
    "Gtr Amp (Combo)", "Gtr Amp (Stack)", "Pwr Amp (Combo)", "Pwr Amp (Stack)", "Line"};
constexpr const char* kDirectMixNames[GlobalRecord::kDirectMixCount] = {"Off", "Patch"};

// The fields in the unit's order.
constexpr int GlobalRecord::*kFields[kGlobalValueCount] = {
    &GlobalRecord::outLevel, &GlobalRecord::nsThreshold, &GlobalRecord::reverbLevel,
    &GlobalRecord::output,   &GlobalRecord::tempo,       &GlobalRecord::directMix};

} // namespace

GlobalRecord GlobalRecord::FromBytes(std::span<const uint8_t, kGlobalSize> bytes) {
    GlobalRecord record;
    for (size_t i = 0; i < kGlobalValueCount; ++i) record.*kFields[i] = NibbleDecode16(bytes.data() + 4 * i);
    return record;
}

GlobalBytes GlobalRecord::Bytes() const {
    GlobalBytes bytes{};
    for (size_t i = 0; i < kGlobalValueCount; ++i)
        std::ranges::copy(NibbleEncode16(this->*kFields[i]), bytes.begin() + 4 * static_cast<long>(i));
    return bytes;
}

std::string LevelText(int level) {
    return Format("%d%%", 2 * level);
}

std::string ThresholdText(int threshold) {
    return Format("%d dB", threshold - 20);
}

const char* OutputName(int output) {
    return output >= 0 && output < GlobalRecord::kOutputCount ? kOutputNames[output] : "?";
}

const char* DirectMixName(int directMix) {
    return directMix >= 0 && directMix < GlobalRecord::kDirectMixCount ? kDirectMixNames[directMix] : "?";
}
