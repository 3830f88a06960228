#include "lfo/MidiClockFollower.h"

#include <algorithm>
#include <cmath>

namespace {
// One beat of clocks: 24 intervals.
constexpr size_t kWindow = kClocksPerQuarter + 1;
// A clock further from the one before than this many of the clock's periods ends a run of clocks
// (the source stopped sending for a while): the spacing across the gap is no tempo.
constexpr double kGapPeriods = 4;
// Without a tempo, a gap longer than half a second does (a clock at 10 BPM is 250 ms apart).
constexpr double kGapSecondsUnknown = 0.5;
constexpr double kSilenceSeconds = 2;
// A change of tempo shows in the spacing of this many clocks (four intervals) ...
constexpr size_t kRecent = 5;
// ... as a share this far from the window's tempo.
constexpr double kTempoChange = 0.04;
// A clock due after a Start is predicted from a clock at most this old.
constexpr double kPredictSeconds = 1;
} // namespace

MidiClockFollower::MidiClockFollower(int64_t perSecond_) : perSecond(perSecond_ > 0 ? perSecond_ : 1) {}

void MidiClockFollower::Take(const uint8_t* bytes, size_t n, int64_t time) {
    if (n == 0) return;
    switch (bytes[0]) {
    case kMidiClock:
        TakeClock(time);
        break;
    case kMidiStart:
        transport = Transport::Playing;
        nextClock = 0;
        awaitingFirst = true;
        movedAt = time;
        Moved();
        break;
    case kMidiContinue:
        transport = Transport::Playing;
        awaitingFirst = true;
        movedAt = time;
        Moved();
        break;
    case kMidiStop:
        transport = Transport::Stopped;
        awaitingFirst = false;
        Moved();
        break;
    case kMidiSongPosition:
        if (n < 3 || bytes[1] > 0x7F || bytes[2] > 0x7F) return;
        // Sixteenth notes, six clocks each.
        nextClock = (static_cast<int64_t>(bytes[2]) << 7 | bytes[1]) * 6;
        // Sent while the song plays, it places the clock that comes next.
        awaitingFirst = transport != Transport::Stopped;
        movedAt = time;
        Moved();
        break;
    default:
        break;
    }
}

void MidiClockFollower::Moved() {
    positionWindow.clear();
    movedTo = static_cast<double>(nextClock) / kClocksPerQuarter;
    ++jumps;
}

void MidiClockFollower::TakeClock(int64_t time) {
    if (clockSeen && time < lastClock) return; // out of order: not a clock of this run
    if (!tempoWindow.empty()) {
        const double gap = static_cast<double>(time - lastClock);
        const std::optional<double> rate = ClocksPerUnit();
        const double longest = rate ? kGapPeriods / *rate : kGapSecondsUnknown * static_cast<double>(perSecond);
        if (gap > longest) {
            tempoWindow.clear();
            positionWindow.clear();
        }
    }
    // A new tempo: the last few clocks' spacing away from the window's by more than jitter makes
    // (a millisecond each way on a busy machine is 2.4 % of four clocks at 120 BPM). The window
    // keeps only those clocks then, so that a change is followed within a few clocks, while the
    // jitter of a steady clock averages out over the whole beat.
    if (const std::optional<double> rate = ClocksPerUnit(); rate && tempoWindow.size() >= kRecent) {
        const double recent = static_cast<double>(time - tempoWindow[tempoWindow.size() - kRecent + 1]) /
                              static_cast<double>(kRecent - 1);
        if (std::fabs(recent * *rate - 1) > kTempoChange) {
            tempoWindow.erase(tempoWindow.begin(), tempoWindow.end() - static_cast<long>(kRecent - 1));
            while (positionWindow.size() > kRecent - 1) positionWindow.pop_front();
        }
    }
    tempoWindow.push_back(time);
    if (tempoWindow.size() > kWindow) tempoWindow.pop_front();
    clockSeen = true;
    lastClock = time;
    if (transport == Transport::Stopped) return;
    awaitingFirst = false;
    positionWindow.push_back({time, nextClock});
    if (positionWindow.size() > kWindow) positionWindow.pop_front();
    ++nextClock;
}

std::optional<double> MidiClockFollower::ClocksPerUnit() const {
    const size_t n = tempoWindow.size();
    if (n < 2) return std::nullopt;
    // Least squares of the clock's index on its time, times taken from the first.
    const int64_t t0 = tempoWindow.front();
    double meanT = 0;
    for (int64_t t : tempoWindow) meanT += static_cast<double>(t - t0);
    meanT /= static_cast<double>(n);
    const double meanI = static_cast<double>(n - 1) / 2;
    double sTI = 0, sTT = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dt = static_cast<double>(tempoWindow[i] - t0) - meanT;
        sTI += dt * (static_cast<double>(i) - meanI);
        sTT += dt * dt;
    }
    if (!(sTT > 0) || !(sTI > 0)) return std::nullopt;
    return sTI / sTT;
}

std::optional<double> MidiClockFollower::Bpm() const {
    const std::optional<double> rate = ClocksPerUnit();
    if (!rate) return std::nullopt;
    return *rate * static_cast<double>(perSecond) * 60.0 / kClocksPerQuarter;
}

std::optional<SongLine> MidiClockFollower::Line() const {
    if (!Playing()) return std::nullopt;
    const std::optional<double> rate = ClocksPerUnit();
    if (!rate) return std::nullopt;
    const double slope = *rate / kClocksPerQuarter;
    if (!positionWindow.empty() && !awaitingFirst) {
        // Through the clocks' mean, with the tempo's slope, anchored at the last clock.
        const int64_t origin = positionWindow.back().time;
        double sum = 0;
        for (const Point& p : positionWindow)
            sum += static_cast<double>(p.clock) + *rate * static_cast<double>(origin - p.time);
        const double clocks = sum / static_cast<double>(positionWindow.size());
        return SongLine{origin, clocks / kClocksPerQuarter, slope};
    }
    if (!awaitingFirst || !clockSeen) return std::nullopt;
    // The first clock after a Start or a Continue is due when the running clock's next one is.
    const double period = 1 / *rate;
    if (static_cast<double>(movedAt - lastClock) > kPredictSeconds * static_cast<double>(perSecond))
        return std::nullopt;
    const double periods = std::max(1.0, std::ceil(static_cast<double>(movedAt - lastClock) / period - 0.01));
    const auto due = lastClock + static_cast<int64_t>(std::llround(periods * period));
    return SongLine{due, static_cast<double>(nextClock) / kClocksPerQuarter, slope};
}

bool MidiClockFollower::Silent(int64_t now, int64_t since) const {
    const int64_t last = clockSeen ? std::max(lastClock, since) : since;
    return static_cast<double>(now - last) > kSilenceSeconds * static_cast<double>(perSecond);
}
