#pragma once
// A knob box on the tests' JACK server: a client with an output port that sends the channel
// messages handed to it (each in the next period, at its first frame), and an input port that
// notes the frame of every message arriving on it (connected to the port that feeds the unit, it
// times the way from a knob to the unit on the frame clock). Header-only, like the server.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace knob_source {

inline constexpr const char* kName = "quellin-knob";

// A message and the frame it was written or heard at.
struct Event {
    uint64_t frame = 0;
    std::array<uint8_t, 3> head{}; // its first bytes
    uint32_t size = 0;
};

class KnobSource {
  public:
    explicit KnobSource(size_t capacity = 1 << 16)
        : outgoing(jack_ringbuffer_create(capacity * sizeof(Pending))),
          sent(jack_ringbuffer_create(capacity * sizeof(Event))),
          heard(jack_ringbuffer_create(capacity * sizeof(Event))) {
        jack_status_t status{};
        client = jack_client_open(kName, JackNoStartServer, &status);
        if (!client) return;
        out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        watch = jack_port_register(client, "watch", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &KnobSource::Process, this);
        if (!out || !watch || jack_activate(client) != 0) {
            jack_client_close(client);
            client = nullptr;
        }
    }
    ~KnobSource() {
        if (client) jack_client_close(client);
        jack_ringbuffer_free(outgoing);
        jack_ringbuffer_free(sent);
        jack_ringbuffer_free(heard);
    }
    KnobSource(const KnobSource&) = delete;
    KnobSource& operator=(const KnobSource&) = delete;

    bool Ok() const { return client != nullptr; }
    jack_client_t* Client() const { return client; }
    std::string PortName() const { return std::string(kName) + ":out"; }
    std::string WatchName() const { return std::string(kName) + ":watch"; }
    uint32_t SampleRate() const { return client ? jack_get_sample_rate(client) : 48000; }
    uint32_t Period() const { return client ? jack_get_buffer_size(client) : 256; }

    // Queues one message of up to three bytes for the next period; false when the queue is full.
    bool Send(std::initializer_list<uint8_t> bytes) {
        Pending p;
        p.size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 3));
        std::copy_n(bytes.begin(), p.size, p.bytes.begin());
        if (jack_ringbuffer_write_space(outgoing) < sizeof p) return false;
        jack_ringbuffer_write(outgoing, reinterpret_cast<const char*>(&p), sizeof p);
        return true;
    }
    bool ControlChange(int channel, int number, int value) {
        return Send({static_cast<uint8_t>(0xB0 | (channel - 1)), static_cast<uint8_t>(number),
                     static_cast<uint8_t>(value)});
    }

    // The messages written and heard since the last call, in order.
    std::vector<Event> TakeSent() { return Drain(sent); }
    std::vector<Event> TakeHeard() { return Drain(heard); }

    // Connects the watch port to whatever feeds port (the unit's MIDI IN): what the unit is sent.
    bool WatchFeedersOf(const std::string& port) {
        jack_port_t* target = jack_port_by_name(client, port.c_str());
        if (!target) return false;
        const char** feeders = jack_port_get_all_connections(client, target);
        if (!feeders) return false;
        bool any = false;
        for (const char** f = feeders; *f; ++f) any = jack_connect(client, *f, WatchName().c_str()) == 0 || any;
        jack_free(feeders);
        return any;
    }

  private:
    struct Pending {
        std::array<uint8_t, 3> bytes{};
        uint32_t size = 0;
    };

    static std::vector<Event> Drain(jack_ringbuffer_t* ring) {
        std::vector<Event> events;
        Event e;
        while (jack_ringbuffer_read_space(ring) >= sizeof e) {
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(&e), sizeof e);
            events.push_back(e);
        }
        return events;
    }

    static void Note(jack_ringbuffer_t* ring, const Event& e) {
        if (jack_ringbuffer_write_space(ring) >= sizeof e)
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&e), sizeof e);
    }

    static int Process(jack_nframes_t frames, void* self) {
        auto& s = *static_cast<KnobSource*>(self);
        const uint64_t start = jack_last_frame_time(s.client);
        void* buffer = jack_port_get_buffer(s.out, frames);
        jack_midi_clear_buffer(buffer);
        Pending p;
        while (jack_ringbuffer_read_space(s.outgoing) >= sizeof p) {
            jack_ringbuffer_peek(s.outgoing, reinterpret_cast<char*>(&p), sizeof p);
            if (jack_midi_event_write(buffer, 0, p.bytes.data(), p.size) != 0) break; // the next period
            jack_ringbuffer_read_advance(s.outgoing, sizeof p);
            Event e;
            e.frame = start;
            e.head = p.bytes;
            e.size = p.size;
            Note(s.sent, e);
        }
        void* in = jack_port_get_buffer(s.watch, frames);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0) continue;
            Event e;
            e.frame = start + event.time;
            e.size = static_cast<uint32_t>(event.size);
            for (size_t k = 0; k < 3 && k < event.size; ++k) e.head[k] = event.buffer[k];
            Note(s.heard, e);
        }
        return 0;
    }

    jack_ringbuffer_t* outgoing;
    jack_ringbuffer_t* sent;
    jack_ringbuffer_t* heard;
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* watch = nullptr;
};

} // namespace knob_source
