#pragma once
// The unit's global settings as one value: six numbers in the order the unit keeps them, each as
// four nibble bytes (24 bytes on the wire), with their ranges and the texts the window's Global
// section and the tool show for them. Nothing else takes these bytes apart.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kGlobalValueCount = 6;
inline constexpr int kGlobalSize = 4 * kGlobalValueCount; // 24
using GlobalBytes = std::array<uint8_t, kGlobalSize>;

// The six settings, in the unit's order.
enum class GlobalField { OutLevel, NsThreshold, ReverbLevel, Output, Tempo, DirectMix };

struct GlobalRecord {
    // Out Level and Rev Lvl: 0..100, shown as twice that in percent.
    static constexpr int kMaxLevel = 100;
    // NS Thresh: 0..40, shown as the value - 20 dB.
    static constexpr int kMaxThreshold = 40;
    // Output: the five output types; Direct Mix: Off or Patch.
    static constexpr int kOutputCount = 5;
    static constexpr int kDirectMixCount = 2;
    // The tempo in BPM, or the value that makes it follow MIDI clock.
    static constexpr int kMinTempo = 40;
    static constexpr int kMaxTempo = 250;
    static constexpr int kTempoFollowsMidi = 251;

    int outLevel = 0;
    int nsThreshold = 0;
    int reverbLevel = 0;
    int output = 0;
    int tempo = 0;
    int directMix = 0;

    // The record as the unit sends it, and the bytes it is sent as.
    static GlobalRecord FromBytes(std::span<const uint8_t, kGlobalSize> bytes);
    GlobalBytes Bytes() const;

    bool FollowsMidiClock() const { return tempo == kTempoFollowsMidi; }

    int Value(GlobalField field) const;
    // The settings whose values lie outside their ranges, in the unit's order. The unit never
    // holds such a value; whatever reported one is not to be believed on it, nor given it back.
    std::vector<GlobalField> OutOfRange() const;

    friend bool operator==(const GlobalRecord&, const GlobalRecord&) = default;
};

// The texts of the values: "200%", "-20 dB", "Gtr Amp (Combo)", "Off". An output or direct mix
// the unit has no name for is "?".
std::string LevelText(int level);
std::string ThresholdText(int threshold);
const char* OutputName(int output);
const char* DirectMixName(int directMix);

// The setting's name as the window and the tool show it: "Out Level", ..., "BPM", "Direct Mix".
const char* GlobalFieldName(GlobalField field);
// Whether value lies in the setting's range (the tempo's includes kTempoFollowsMidi).
bool GlobalValueInRange(GlobalField field, int value);
// What is said of a setting the unit reported out of its range:
// "Out Level: the unit reported 65535, out of range (0 to 100)."
std::string OutOfRangeText(const GlobalRecord& record, GlobalField field);
