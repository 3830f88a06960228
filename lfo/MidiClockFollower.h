#pragma once
// Following a MIDI clock: 24 clocks (F8) to the quarter note, Start (FA), Continue (FB), Stop (FC)
// and Song Position Pointer (F2), each taken with the time it arrived on the driver's clock. Bytes
// and times in; the tempo, whether the song plays, and the song position at any time out. Nothing
// here reads a clock or sleeps, so a table of arrivals tests it whole.
//
// The tempo is the least-squares slope over the last beat's clocks: a steady clock with jitter gives
// a steady tempo, and a change of tempo has the window to itself one beat after it came. The song
// position is a line through the clocks since the position last moved (Start, Continue, a Song
// Position Pointer), with that slope: the position of a time ahead, where the sweep's next events
// go, comes from the clocks' spacing, not from when a thread happened to look.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

inline constexpr int kClocksPerQuarter = 24;
inline constexpr uint8_t kMidiClock = 0xF8;
inline constexpr uint8_t kMidiStart = 0xFA;
inline constexpr uint8_t kMidiContinue = 0xFB;
inline constexpr uint8_t kMidiStop = 0xFC;
inline constexpr uint8_t kMidiSongPosition = 0xF2;

// The song position as a line in time: quarter notes at origin, and how many more per unit of time.
struct SongLine {
    int64_t origin = 0;
    double position = 0;
    double quartersPerUnit = 0;

    double PositionAt(int64_t time) const {
        return position + static_cast<double>(time - origin) * quartersPerUnit;
    }
    // The time at which the song reaches a position (on the line, so possibly in the past).
    double TimeOf(double quarters) const {
        return static_cast<double>(origin) + (quarters - position) / quartersPerUnit;
    }
};

class MidiClockFollower {
  public:
    // What the transport last said. A clock that runs with no word of the transport at all (a
    // source that sends only clocks) counts as playing from its first clock.
    enum class Transport { Unknown, Playing, Stopped };

    // perSecond: units of the times given (frames per second, or nanoseconds).
    explicit MidiClockFollower(int64_t perSecond);

    // One message as it arrived (status byte first; a Song Position Pointer with its two data
    // bytes). Other messages are passed over.
    void Take(const uint8_t* bytes, size_t n, int64_t time);

    Transport State() const { return transport; }
    bool Playing() const { return transport != Transport::Stopped && (transport == Transport::Playing || clockSeen); }
    // Beats per minute from the clocks' spacing; nothing until two clocks in a row have come.
    std::optional<double> Bpm() const;
    // The song position while the song plays and the tempo is known; nothing otherwise. Until the
    // first clock after a Start or a Continue the line runs from where that clock is due.
    std::optional<SongLine> Line() const;
    // The song position in quarter notes where the song stands or stopped.
    double StoppedAt() const { return static_cast<double>(nextClock) / kClocksPerQuarter; }
    // No clock has come for two seconds up to now, counting from since (when listening began) if
    // none has come at all.
    bool Silent(int64_t now, int64_t since) const;
    // Counts the jumps of the song position (Start, Continue, a Song Position Pointer, Stop): a
    // line taken before a jump does not hold after it.
    uint64_t Jumps() const { return jumps; }
    // Where the last jump put the song, in quarter notes (where a Start, a Continue or a Song
    // Position Pointer has it go on from).
    double MovedTo() const { return movedTo; }

  private:
    void TakeClock(int64_t time);
    void Moved();
    // The slope over the tempo window, in clocks per unit of time.
    std::optional<double> ClocksPerUnit() const;

    int64_t perSecond;
    Transport transport = Transport::Unknown;
    bool clockSeen = false;
    int64_t lastClock = 0;
    // A Start or a Continue: the next clock marks nextClock, due when the running clock's next one is.
    bool awaitingFirst = false;
    int64_t movedAt = 0;
    int64_t nextClock = 0; // song position, in clocks, that the next clock marks
    uint64_t jumps = 0;
    double movedTo = 0;
    std::deque<int64_t> tempoWindow; // arrival times of consecutive clocks, one beat's worth
    struct Point {
        int64_t time;
        int64_t clock;
    };
    std::deque<Point> positionWindow; // clocks since the position last moved, one beat's worth
};
