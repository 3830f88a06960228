/*
 * Maps GlobalRecord's six int fields onto the unit's global data through kFields, a table of
 * member pointers indexed by GlobalField. kRanges is indexed the same way and gives each field's
 * name, bounds and range text. FromBytes and Bytes give each field four bytes, nibble-coded as a
 * 16-bit value. The remaining functions check values against the ranges and turn values into
 * display text.
 */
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

// The tempo's range runs on into the value for MIDI clock.
static_assert(GlobalRecord::kTempoFollowsMidi == GlobalRecord::kMaxTempo + 1);

struct FieldRange {
    const char* name;
    int min, max;
    const char* text;
};
// Entries must follow the order of kFields and GlobalField. The BPM maximum is kTempoFollowsMidi,
// so 251 counts as in range.
constexpr FieldRange kRanges[kGlobalValueCount] = {
    {"Out Level", 0, GlobalRecord::kMaxLevel, "0 to 100"},
    {"NS Thresh", 0, GlobalRecord::kMaxThreshold, "0 to 40"},
    {"Rev Lvl", 0, GlobalRecord::kMaxLevel, "0 to 100"},
    {"Output", 0, GlobalRecord::kOutputCount - 1, "0 to 4"},
    {"BPM", GlobalRecord::kMinTempo, GlobalRecord::kTempoFollowsMidi, "40 to 250, or 251 for MIDI"},
    {"Direct Mix", 0, GlobalRecord::kDirectMixCount - 1, "0 to 1"},
};

const FieldRange& RangeOf(GlobalField field) {
    // There is no bounds check, so field must be one of the six enumerators.
    return kRanges[static_cast<size_t>(field)];
}

} // namespace

int GlobalRecord::Value(GlobalField field) const {
    return this->*kFields[static_cast<size_t>(field)];
}

std::vector<GlobalField> GlobalRecord::OutOfRange() const {
    std::vector<GlobalField> fields;
    for (int i = 0; i < kGlobalValueCount; ++i) {
        const auto field = static_cast<GlobalField>(i);
        if (!GlobalValueInRange(field, Value(field))) fields.push_back(field);
    }
    return fields;
}

const char* GlobalFieldName(GlobalField field) {
    return RangeOf(field).name;
}

bool GlobalValueInRange(GlobalField field, int value) {
    return value >= RangeOf(field).min && value <= RangeOf(field).max;
}

std::string OutOfRangeText(const GlobalRecord& record, GlobalField field) {
    // For example: "BPM: the unit reported 300, out of range (40 to 250, or 251 for MIDI)."
    return Format("%s: the unit reported %d, out of range (%s).", RangeOf(field).name, record.Value(field),
                  RangeOf(field).text);
}

GlobalRecord GlobalRecord::FromBytes(std::span<const uint8_t, kGlobalSize> bytes) {
    GlobalRecord record;
    // Field i takes bytes 4*i to 4*i+3; tempo, index 4, starts at offset 16.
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
    // Each step is two percent: 50 gives "100%".
    return Format("%d%%", 2 * level);
}

std::string ThresholdText(int threshold) {
    // The value is offset by 20: 0 gives "-20 dB" and 40 gives "20 dB".
    return Format("%d dB", threshold - 20);
}

const char* OutputName(int output) {
    // A value outside the table shows as "?" instead of reading past the array.
    return output >= 0 && output < GlobalRecord::kOutputCount ? kOutputNames[output] : "?";
}

const char* DirectMixName(int directMix) {
    return directMix >= 0 && directMix < GlobalRecord::kDirectMixCount ? kDirectMixNames[directMix] : "?";
}
