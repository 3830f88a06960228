#include "design/ValueOrder.h"

#include <algorithm>

#include "model/TypeCodes.h"
#include "model/VF1Param.h"

namespace {

// Lists that a slider shows but whose entries have no order, or only in part. Entry indexes.
struct SegmentRow {
    int code;
    int first;
    int last;
    bool ordered;
};

// clang-format off
constexpr SegmentRow kSegments[] = {
    {1,   0,   65,  false}, // a control assign's source: the pedal, two controllers, MIDI numbers
    {19,  0,   0,   false}, // "Decay"
    {19,  1,   101, true},  //   then 0..100
    {46,  0,   28,  true},  // "-2 oct" .. "+2 oct"
    {46,  29,  33,  false}, //   then "Scale1" .. "Scale5"
    {47,  0,   11,  false}, // keys
    {76,  0,   4,   false}, // microphone models
    {77,  0,   6,   false},
    {78,  0,   210, true},  // Master BPM 40..250
    {78,  211, 212, false}, //   then "MIDI", "Global"
    {80,  0,   10,  true},  // "Centre", 1..10 cm
    {80,  11,  11,  false}, //   then "Off"
    {82,  0,   10,  false}, // speaker models
    {97,  0,   17,  false}, // preamp models
    {136, 0,   6,   false}, // rotor modes
};

// What the randomiser draws for the codes with ranges of their own, as stored values: the reach
// of its formulas from a draw of 0 to one just below 1.
struct ReachRow {
    int code;
    int lo;
    int hi;
};

constexpr ReachRow kRandomiserReach[] = {
    {14,  5,  26},
    {15,  1,  13},
    {54,  35, 80},
    {55,  0,  90},
    {56,  15, 85},
    {57,  20, 70},
    {58,  20, 80},
    {59,  25, 90},
    {60,  2,  22},
    {61,  7,  17},
    {62,  5,  35},
    {63,  15, 25},
    {64,  40, 64},
    {65,  40, 60},
    {66,  40, 84},
    {143, 20, 180},
};
// clang-format on

bool WithoutOrder(const VF1Param& param) {
    const ParamControlKind kind = param.GetControlKind();
    return kind == ParamControlKind::Check || kind == ParamControlKind::Toggle || param.IsSetSelector() ||
           param.IsPositionParam() || param.GetType() == TypeCode::kFxOnOff;
}

} // namespace

std::vector<ValueSegment> ValueSegments(const VF1Param& param) {
    const VF1ValueType* type = param.GetValueType();
    if (type == nullptr || type->Count() == 0) return {};
    const int last = type->Count() - 1;
    if (WithoutOrder(param)) return {{0, last, false}};
    std::vector<ValueSegment> segments;
    for (const SegmentRow& row : kSegments)
        if (row.code == param.GetType())
            segments.push_back({row.first, std::min(row.last, last), row.ordered});
    if (!segments.empty()) return segments;
    if (param.GetControlKind() == ParamControlKind::SelSlider) {
        const int split = type->SplitValue() - type->MinValue();
        if (split > 0 && split <= last) return {{0, split - 1, true}, {split, last, true}};
    }
    return {{0, last, true}};
}

const ValueSegment& SegmentOf(const std::vector<ValueSegment>& segments, int index) {
    for (const ValueSegment& segment : segments)
        if (segment.Holds(index)) return segment;
    return segments.back();
}

IndexRange RandomiserReach(const VF1Param& param) {
    const VF1ValueType* type = param.GetValueType();
    if (type == nullptr || type->Count() == 0) return {0, -1};
    const int last = type->Count() - 1;
    for (const ReachRow& row : kRandomiserReach)
        if (row.code == param.GetType()) {
            const int lo = std::clamp(row.lo - type->MinValue(), 0, last);
            return {lo, std::clamp(row.hi - type->MinValue(), lo, last)};
        }
    return {0, last};
}
