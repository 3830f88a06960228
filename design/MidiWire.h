#pragma once
// The MIDI wire as a sender sees it: 31250 baud, ten bits a byte, so 3125 bytes a second, and busy
// until the last message put on it has gone out. A sender that starts a message only on a free
// wire never puts more on it than it carries, and never builds up a queue behind it. Times are
// seconds on the caller's steady clock.

#include <algorithm>

inline constexpr int kMidiWireBytesPerSecond = 3125;

class MidiWire {
  public:
    explicit MidiWire(int bytesPerSecond = kMidiWireBytesPerSecond) : rate(bytesPerSecond) {}

    // Seconds from now until the wire is free; 0 when it is.
    double WaitAt(double now) const { return std::max(0.0, freeAt - now); }
    // A message of bytes goes out from now, or from when the wire is free again.
    void Carry(int bytes, double now) { freeAt = std::max(now, freeAt) + static_cast<double>(bytes) / rate; }
    double FreeAt() const { return freeAt; }

  private:
    double rate;
    double freeAt = 0;
};
