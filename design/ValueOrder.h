#pragma once
// How a parameter's list of values is ordered, for the functions that move a value by steps: which
// parts of the list are a scale (a level, a time, a frequency) and which are choices without an
// order (a switch, an amp model, a module), and how far the randomiser reaches in the list.

#include <vector>

class VF1Param;

// A run of entries of a value list, by entry index, both ends included.
struct ValueSegment {
    int first;
    int last;
    bool ordered; // a scale: nearby entries are nearby sounds

    bool Holds(int index) const { return index >= first && index <= last; }
};

// The parts of the parameter's list, in list order, covering it whole. What the panel shows as a
// check box or as option buttons, a selector, a position and "FX On/Off" are one part without
// order; a slider with a named part (times and BPM notes) is two scales; a plain slider is one,
// but for the lists of named models and keys, which have no order, and the numbered runs with a
// named value apart ("Decay", "Off", "Scale1".."Scale5", "MIDI" and "Global"). Empty for a
// parameter without a list (a Dummy, a control assign's Target).
std::vector<ValueSegment> ValueSegments(const VF1Param& param);

// The part of segments that holds index (the last part when none does).
const ValueSegment& SegmentOf(const std::vector<ValueSegment>& segments, int index);

// The entry indexes the randomiser draws the parameter's values from: the whole list, but for the
// codes to which it gives ranges of their own (levels that stay audible, a drive that stays sane).
struct IndexRange {
    int lo;
    int hi;
};
IndexRange RandomiserReach(const VF1Param& param);
