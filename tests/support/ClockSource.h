#pragma once
// A MIDI clock source on the tests' JACK server, as a sequencer sends one: 24 clocks (F8) to the
// quarter note, each written at its own frame, and a script of what happens at which clock: Start,
// Stop, Continue and Song Position Pointer (written at the frame of that clock, before it), a new
// tempo from that clock on, or silence (the clocks from there on not sent). Every clock it writes
// and every transport message is kept with its frame, for the expected sweep.
// Header-only, like the server.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace clock_source {

inline constexpr const char* kName = "quellin-clock";

struct Action {
    enum Kind { Start, Stop, Continue, SongPosition, Tempo, Silence };
    int64_t clock; // at the clock of this index (counted from the first the source sends)
    Kind kind;
    double value = 0;   // Tempo: BPM; SongPosition: sixteenth notes; Silence: 1 on, 0 off
    bool after = false; // after that clock rather than before it (at its frame either way)
};

struct Sent {
    uint64_t frame;
    uint8_t status;
    int64_t clock; // the clock it came with
};

class ClockSource {
  public:
    ClockSource(double bpm, std::vector<Action> script_, size_t capacity = 200000)
        : script(std::move(script_)), sent(capacity), clockPeriod(Period(bpm)) {
        jack_status_t status{};
        client = jack_client_open(kName, JackNoStartServer, &status);
        if (!client) return;
        rate = jack_get_sample_rate(client);
        clockPeriod = Period(bpm);
        port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &ClockSource::Process, this);
        if (!port || jack_activate(client) != 0) {
            jack_client_close(client);
            client = nullptr;
        }
    }
    ~ClockSource() {
        if (client) jack_client_close(client);
    }
    ClockSource(const ClockSource&) = delete;
    ClockSource& operator=(const ClockSource&) = delete;

    bool Ok() const { return client != nullptr; }
    std::string PortName() const { return std::string(kName) + ":out"; }
    uint32_t SampleRate() const { return rate; }
    // Starts sending, a short while from now (the clock's first frame).
    void Go() { going.store(true, std::memory_order_release); }
    int64_t ClocksSent() const { return clocks.load(std::memory_order_acquire); }
    std::vector<Sent> Log() const {
        return std::vector<Sent>(sent.begin(), sent.begin() + static_cast<long>(count.load(std::memory_order_acquire)));
    }

  private:
    double Period(double bpm) const { return rate * 60.0 / bpm / 24.0; }

    void Write(void* buffer, jack_nframes_t offset, const uint8_t* bytes, size_t n, uint64_t frame) {
        if (jack_midi_event_write(buffer, offset, bytes, n) != 0) return;
        const size_t at = count.load(std::memory_order_relaxed);
        if (at < sent.size()) {
            sent[at] = {frame, bytes[0], clock};
            count.store(at + 1, std::memory_order_release);
        }
    }

    // The script's actions at the clock in hand, before or after it is written (in the script's order).
    void Act(void* buffer, jack_nframes_t offset, uint64_t frame, bool after) {
        for (; step < script.size() && script[step].clock <= clock && script[step].after == after; ++step) {
            const Action& a = script[step];
                switch (a.kind) {
                case Action::Start: {
                    const uint8_t b = 0xFA;
                    Write(buffer, offset, &b, 1, frame);
                    break;
                }
                case Action::Stop: {
                    const uint8_t b = 0xFC;
                    Write(buffer, offset, &b, 1, frame);
                    break;
                }
                case Action::Continue: {
                    const uint8_t b = 0xFB;
                    Write(buffer, offset, &b, 1, frame);
                    break;
                }
                case Action::SongPosition: {
                    const auto v = static_cast<unsigned>(a.value);
                    const uint8_t b[3] = {0xF2, static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7 & 0x7F)};
                    Write(buffer, offset, b, 3, frame);
                    break;
                }
                case Action::Tempo:
                    clockPeriod = Period(a.value);
                    break;
                case Action::Silence:
                    silent = a.value != 0;
                    break;
                }
            }
    }

    static int Process(jack_nframes_t frames, void* self) {
        auto& s = *static_cast<ClockSource*>(self);
        void* buffer = jack_port_get_buffer(s.port, frames);
        jack_midi_clear_buffer(buffer);
        const uint32_t low = jack_last_frame_time(s.client);
        uint64_t start = (s.lastStart & ~uint64_t{0xFFFFFFFF}) | low;
        if (start + 0x80000000u < s.lastStart) start += uint64_t{1} << 32;
        s.lastStart = start;
        if (!s.going.load(std::memory_order_acquire)) return 0;
        if (!s.started) {
            s.started = true;
            s.next = static_cast<double>(start + frames);
        }
        // Each clock on the frame nearest its time, which must lie in this period.
        while (static_cast<uint64_t>(std::llround(s.next)) < start + frames) {
            const auto frame = static_cast<uint64_t>(std::llround(s.next));
            const auto offset = static_cast<jack_nframes_t>(frame > start ? frame - start : 0);
            s.Act(buffer, offset, frame, false);
            if (!s.silent) {
                const uint8_t b = 0xF8;
                s.Write(buffer, offset, &b, 1, frame);
            }
            s.Act(buffer, offset, frame, true);
            ++s.clock;
            s.clocks.store(s.clock, std::memory_order_release);
            s.next += s.clockPeriod;
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    uint32_t rate = 48000;
    std::vector<Action> script;
    std::vector<Sent> sent;
    std::atomic<size_t> count{0};
    std::atomic<bool> going{false};
    std::atomic<int64_t> clocks{0};
    // The process callback's own.
    double clockPeriod;
    bool started = false;
    bool silent = false;
    double next = 0;
    int64_t clock = 0;
    size_t step = 0;
    uint64_t lastStart = 0;
};

} // namespace clock_source
