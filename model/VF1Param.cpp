/*
 * Implements parameter storage, value lookup through the shared value type, nibble I/O, real-time
 * addressing and the change path. A change goes SetValue → OnValueChanged, which records the edit
 * with the observer and opens a ChangeScope on the patch so that nested changes are marked. It
 * then sends the value, or the whole block, to the unit, and finally lets the owning block handle
 * any position or layout consequences. Reading and SetStoredValue bypass this path. Randomise
 * draws values within ranges chosen per type code.
 */
#include "model/VF1Param.h"

#include <algorithm>
#include <cmath>

#include "model/PatchLayout.h"
#include "model/Random.h"
#include "model/RealTime.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"

// Example: 0x95 gives 0x15 + 0x100 = 0x115. Bits above 7 are dropped, so offsets must stay below
// 256.
int HeaderAddressWord(int headerOffset) {
    return (headerOffset & 0x7F) + ((headerOffset & 0x80) << 1);
}

// The offset is placed before the Dummy check, so a Dummy still consumes its bytes.
VF1Param::VF1Param(ParamPlacer& placer, std::string label_, std::string name_, int width_, int default_,
                   int type_, int p1, int p2, int p3, int targetRule)
    : value(default_), defaultValue(default_), offset(placer.Place(width_)), label(std::move(label_)),
      name(std::move(name_)), type(type_), width(width_) {
    // A Dummy takes its bytes and nothing else: no target number, no value type.
    if (IsDummy()) return;
    target = placer.Target(targetRule);
    // The Target of a control assign has no list of its own: it names entries of the Master's table.
    if (!IsTarget()) valueType = ValueTypeFor(type, p1, p2, p3);
}

void VF1Param::SetValueIndex(int index) {
    SetValue(ValueAt(index));
}

std::string VF1Param::GetEntryText(int index) const {
    return valueType ? valueType->TextAt(index) : "";
}

std::string VF1Param::GetTextForValue(int v) const {
    // Entries are indexed from the minimum, so v maps to index v - min.
    return valueType ? valueType->TextAt(v - valueType->MinValue()) : "";
}

int VF1Param::GetValueIndex() const {
    return valueType ? valueType->IndexOf(value) : 0;
}
int VF1Param::GetMin() const {
    // Without a value type (Dummies and Targets) the getters return 0, empty text, None or -1.
    return valueType ? valueType->MinValue() : 0;
}
int VF1Param::GetMax() const {
    return valueType ? valueType->MaxValue() : 0;
}
ParamControlKind VF1Param::GetControlKind() const {
    return valueType ? valueType->ControlKind() : ParamControlKind::None;
}
int VF1Param::GetControlWidth() const {
    return valueType ? valueType->ControlWidth() : -1;
}
int VF1Param::GetDefaultIndex() const {
    return valueType ? valueType->IndexOf(defaultValue) : 0;
}
int VF1Param::ValueAt(int index) const {
    return valueType ? valueType->ValueAt(index) : 0;
}
int VF1Param::GetSplitValue() const {
    return valueType ? valueType->SplitValue() : 0;
}
std::string VF1Param::GetFirstModeLabel() const {
    return valueType ? valueType->FirstModeLabel() : "";
}
std::string VF1Param::GetSecondModeLabel() const {
    return valueType ? valueType->SecondModeLabel() : "";
}

// A non-Dummy whose width is neither 2 nor 4 writes nothing.
void VF1Param::Write(PatchStream& stream) const {
    if (IsDummy()) {
        stream.PutZeros(static_cast<size_t>(width));
    } else if (width == 2) {
        stream.Put(NibbleEncode8(value).data(), 2);
    } else if (width == 4) {
        stream.Put(NibbleEncode16(value).data(), 4);
    }
}

void VF1Param::Read(PatchStream& stream) {
    if (IsDummy()) {
        stream.Skip(static_cast<size_t>(width));
        return;
    }
    const uint8_t* bytes = nullptr;
    int decoded = 0;
    if (width == 2 && (bytes = stream.Take(2))) {
        decoded = NibbleDecode8(bytes);
    } else if (width == 4 && (bytes = stream.Take(4))) {
        decoded = NibbleDecode16(bytes);
    } else {
        // When the stream has too few bytes, the value is left unchanged.
        return;
    }
    const auto v = static_cast<unsigned>(decoded);
    if (v < static_cast<unsigned>(GetMin()) || v > static_cast<unsigned>(GetMax()))
        decoded = type == TypeCode::kFxOnOff ? 1 : GetMin();
    value = decoded;
}

void VF1Param::SetValue(int v) {
    const int old = value;
    value = v;
    // Setting an equal value notifies no one.
    if (old != value) OnValueChanged(old);
}

void VF1Param::ResetToDefault() {
    SetValue(defaultValue);
}

std::string VF1Param::OneLineName() const {
    std::string line = name;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

int VF1Param::RealTimeAddress() const {
    if (IsAssignParam()) return HeaderAddressWord(kControlAssignAreaOffset + offset);
    int l = (owner ? owner->GetAddress() : 0) + offset;
    // The low address byte must stay below 80H: 180H..1FFH continue at 200H.
    if (l >= 0x180 && l <= 0x1FF) l = l - 0x180 + 0x200;
    return l;
}

VF1Algorithm* VF1Param::Patch() const {
    return owner ? owner->GetOwner() : nullptr;
}

PatchEditObserver* VF1Param::EditObserver() const {
    const VF1Algorithm* patch = Patch();
    return patch ? patch->EditObserver() : nullptr;
}

void VF1Param::OnValueChanged(int oldValue) {
    VF1Algorithm* const patch = Patch();
    PatchEditObserver* const observer = EditObserver();
    // InChange is read before this scope opens, so the outermost edit reports false and edits made
    // from inside it report true.
    if (observer) observer->OnParamEdited(*this, oldValue, patch->InChange());
    const VF1Algorithm::ChangeScope change(patch);
    if (observer) {
        // A control assign always goes as four nibbles.
        if (IsSetSelector()) observer->OnUnitBlock(*owner);
        else observer->OnUnitValue(RealTimeAddress(), value, IsAssignParam() ? 4 : width);
    }
    // These run inside the scope, so the edits they cause are recorded as nested.
    if (IsPositionParam() && owner) owner->NotifyPositionChanged(oldValue, value);
    if (IsSetSelector() && owner) owner->NotifyLayoutChanged();
}

namespace {
// rand() / 32768 as the single-precision draw the randomiser formulas use.
float Draw() {
    return static_cast<float>(RandomDraw()) / 32768.0f;
}
int Trunc(double x) {
    return static_cast<int>(x);
}
} // namespace

void VF1Param::Randomise() {
    // Effect on/off parameters and Dummies are never randomised.
    if (type == TypeCode::kFxOnOff || IsDummy()) return;
    if (IsPositionParam()) {
        const float r = Draw();
        // A position parameter changes only when the first draw is at least 0.75.
        if (Trunc(2.0f * r + 0.5f) != 2) return;
    }
    const float r = Draw();
    const int min = GetMin();
    const int max = GetMax();
    int v;
    switch (type) {
    case 14:
        // The result is counted from zero, not from min. With max - min = 100 it lands in 5..95.
        v = Trunc((max - min - 10) * r + 0.5f + 5);
        break;
    case 15:
        v = Trunc((max - min - 2) * r + 0.5f + 1);
        break;
    case 23:
    case 24:
    case 25:
    case 26: {
        // k picks the span above min: 20 for k<4, 35 for k<7, 50 for k<9, and the full range for
        // k=9.
        const int k = Trunc(9.0f * r + 0.5f);
        if (k < 4) v = Trunc(min + 20.0f * r + 0.5f);
        else if (k < 7) v = Trunc(min + 35.0f * r + 0.5f);
        else if (k < 9) v = Trunc(min + 50.0f * r + 0.5f);
        else v = Trunc(min + (max - min) * r + 0.5f);
        break;
    }
    case 54:
        v = Trunc(45.0f * r + 0.5f + 35);
        break;
    case 55:
        // The same r decides the branch, so the 90 span is used only when r is at least 5/6,
        // giving 75..90.
        v = Trunc(3.0f * r + 0.5f) == 3 ? Trunc(90.0f * r + 0.5f) : Trunc(50.0f * r + 0.5f);
        break;
    case 56:
        v = Trunc(70.0f * r + 0.5f + 15);
        break;
    case 57:
        v = Trunc(50.0f * r + 0.5f + 20);
        break;
    case 58:
        v = Trunc(60.0f * r + 0.5f + 20);
        break;
    case 59:
        v = Trunc(65.0f * r + 0.5f + 25);
        break;
    case 60:
        v = Trunc(20.0f * r + 0.5f + 2);
        break;
    case 61:
        v = Trunc(10.0f * r + 0.5f + 7);
        break;
    case 62:
        v = Trunc(30.0f * r + 0.5f + 5);
        break;
    case 63:
        v = Trunc(10.0f * r + 0.5f + 15);
        break;
    case 64:
    case 65:
    case 66:
        v = Trunc((max - 40) * r + 0.5f + 40);
        break;
    case 143:
        v = Trunc(160.0f * r + 0.5f + 20);
        break;
    default:
        // This rounds to the nearest value in min..max.
        v = Trunc(min + (max - min) * r + 0.5f);
        break;
    }
    // The value goes through SetValue, so it is recorded and sent like an edit.
    SetValue(v);
}
