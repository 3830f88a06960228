/*
 * Builds value types, which are ordered lists of display text and stored value, and caches them
 * for the whole process so that each type code, and each distinct generic triple, resolves to one
 * shared object. ValueTypeFor takes a lock, then looks in one of three stores: generic types keyed
 * by p1, p2 and p3, one array slot per code below kTypeCodeCount, or a list of stray codes. On a
 * miss, Build fills the entries and calls Finish to fix the minimum and maximum. The release
 * functions destroy cached types, so pointers handed out earlier for them stop being usable.
 */
#include "model/VF1ValueType.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

#include "model/Report.h"
#include "model/TypeCodes.h"

VF1ValueType::VF1ValueType(int code) : typeCode(code) {}

int VF1ValueType::ValueAt(int index) const {
    // An out-of-range index gives 0, which can also be a real stored value.
    if (index < 0 || index >= Count()) return 0;
    return entries[static_cast<size_t>(index)].value;
}

std::string VF1ValueType::TextAt(int index) const {
    if (index < 0 || index >= Count()) return {};
    return entries[static_cast<size_t>(index)].text;
}

// Linear search; with duplicate values the first match wins, and -1 means absent.
int VF1ValueType::IndexOf(int value) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [value](const VF1ValueEntry& e) { return e.value == value; });
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

void VF1ValueType::Add(std::string text, int value) {
    entries.push_back({std::move(text), value});
}

// Values always rise from firstValue while the texts may run down. Example: from 3 to 1 with
// firstValue 10 gives step -1 and count 3, so texts 3, 2, 1 get values 10, 11, 12; from equal to
// to gives one entry.
void VF1ValueType::AddRange(int from, int to, int firstValue, const char* format) {
    const int step = to > from ? 1 : -1;
    const int count = to > from ? to - from + 1 : from - to + 1;
    for (int k = 0; k < count; ++k) Add(Format(format, from + step * k), firstValue + k);
}

void VF1ValueType::SetSplit(int split, std::string first, std::string second) {
    splitValue = split;
    firstModeLabel = std::move(first);
    secondModeLabel = std::move(second);
}

void VF1ValueType::Finish() {
    // Min and max come from the first and last entries, so they are right only when entries were
    // added in ascending value order; an empty type gets 0 and 0.
    minValue = entries.empty() ? 0 : entries.front().value;
    maxValue = entries.empty() ? 0 : entries.back().value;
}

namespace {

struct GenericRecord {
    int p1, p2, p3;
    std::unique_ptr<VF1ValueType> type;
};

// Built on first request and kept until released, so every parameter of a code (of a triple,
// for code 85) holds the same object.
struct ValueTypeCache {
    std::array<std::unique_ptr<VF1ValueType>, kTypeCodeCount> slots;
    std::vector<GenericRecord> generic;
    // Codes outside 0..152 reach here only through a faulty caller; they still get an empty type
    // that stays valid like any other.
    std::vector<std::unique_ptr<VF1ValueType>> strays;
};

ValueTypeCache& Cache() {
    // A function-local static is built on first use, and its initialization is thread-safe.
    static ValueTypeCache cache;
    return cache;
}

// The archive builds patches on threads of its own beside the window's: the cache is looked up
// and filled under this lock. A type once built stays until released (at exit, and in tests).
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

// A generic type uses p1, p2 and p3 as the range's from, to and first value, with plain integer
// text. Any other code is filled from the type table, and a code it cannot fill reports a message
// but still returns an empty, finished type.
std::unique_ptr<VF1ValueType> Build(int code, int p1, int p2, int p3) {
    auto type = std::make_unique<VF1ValueType>(code);
    if (code == TypeCode::kGeneric) type->AddRange(p1, p2, p3, "%d");
    else if (!FillFromTypeTable(*type)) ShowMessage(Format("not handling paramtype %d", code));
    type->Finish();
    return type;
}

bool HasSlot(int code) {
    return code >= 0 && code < kTypeCodeCount;
}

} // namespace

const VF1ValueType* ValueTypeFor(int typeCode, int p1, int p2, int p3) {
    const std::lock_guard<std::mutex> hold(CacheLock());
    ValueTypeCache& cache = Cache();
    if (typeCode == TypeCode::kGeneric) {
        // Linear scan by triple; records hold unique_ptrs, so growing the vector moves no type
        // already handed out.
        for (const GenericRecord& r : cache.generic)
            if (r.p1 == p1 && r.p2 == p2 && r.p3 == p3) return r.type.get();
        cache.generic.push_back({p1, p2, p3, Build(typeCode, p1, p2, p3)});
        return cache.generic.back().type.get();
    }
    if (HasSlot(typeCode)) {
        auto& slot = cache.slots[static_cast<size_t>(typeCode)];
        if (!slot) slot = Build(typeCode, 0, 0, 0);
        return slot.get();
    }
    // Codes outside the slot range are found by a scan of the strays.
    for (const auto& stray : cache.strays)
        if (stray->TypeCode() == typeCode) return stray.get();
    cache.strays.push_back(Build(typeCode, 0, 0, 0));
    return cache.strays.back().get();
}

void ReleaseValueType(int typeCode) {
    const std::lock_guard<std::mutex> hold(CacheLock());
    ValueTypeCache& cache = Cache();
    // Releasing the generic code drops every generic triple, not just one.
    if (typeCode == TypeCode::kGeneric) cache.generic.clear();
    else if (HasSlot(typeCode)) cache.slots[static_cast<size_t>(typeCode)].reset();
    else std::erase_if(cache.strays, [typeCode](const auto& t) { return t->TypeCode() == typeCode; });
}

void ReleaseAllValueTypes() {
    const std::lock_guard<std::mutex> hold(CacheLock());
    ValueTypeCache& cache = Cache();
    for (auto& slot : cache.slots) slot.reset();
    cache.generic.clear();
    cache.strays.clear();
}

int CachedGenericTypeCount() {
    const std::lock_guard<std::mutex> hold(CacheLock());
    return static_cast<int>(Cache().generic.size());
}
