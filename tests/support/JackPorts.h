#pragma once
// JACK clients standing in for other programs' ports on the tests' JACK server: one with a MIDI
// port each way ("in" and "out"), and one that sends what the test gives it. Header-only, like the
// server.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

class JackPorts {
  public:
    explicit JackPorts(const char* clientName) {
        jack_status_t status{};
        client = jack_client_open(clientName, JackNoStartServer, &status);
        if (!client) return;
        jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        // A client that runs no cycles never takes a connection into the graph of a server that
        // waits for every client: a program's ports are processed, if only to read nothing.
        jack_set_process_callback(client, [](jack_nframes_t, void*) { return 0; }, nullptr);
        jack_activate(client);
    }
    ~JackPorts() {
        if (client) jack_client_close(client);
    }
    JackPorts(const JackPorts&) = delete;
    JackPorts& operator=(const JackPorts&) = delete;

    bool Open() const { return client != nullptr; }

  private:
    jack_client_t* client = nullptr;
};

// A client without ports that looks at the graph: whether a port has a connection, so that a test
// waits for another program to have connected rather than for a while.
class JackGraph {
  public:
    JackGraph() {
        jack_status_t status{};
        client = jack_client_open("quellin-test-graph", JackNoStartServer, &status);
    }
    ~JackGraph() {
        if (client) jack_client_close(client);
    }
    JackGraph(const JackGraph&) = delete;
    JackGraph& operator=(const JackGraph&) = delete;

    bool Open() const { return client != nullptr; }
    bool Connected(const char* portName) const {
        jack_port_t* port = client ? jack_port_by_name(client, portName) : nullptr;
        return port != nullptr && jack_port_connected(port) > 0;
    }

  private:
    jack_client_t* client = nullptr;
};

// A JACK client with one MIDI out port ("out") that plays bytes the test shapes, byte by byte, as a
// unit would send them: at most bytesPerCycle of them in each period, as events of that size (a
// long message spans several), so that a transfer takes as long as the test wants.
class JackSender {
  public:
    JackSender(const char* clientName, size_t bytesPerCycle_) : bytesPerCycle(bytesPerCycle_) {
        jack_status_t status{};
        client = jack_client_open(clientName, JackNoStartServer, &status);
        if (!client) return;
        port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &JackSender::Process, this);
        jack_activate(client);
    }
    ~JackSender() {
        if (client) jack_client_close(client);
    }
    JackSender(const JackSender&) = delete;
    JackSender& operator=(const JackSender&) = delete;

    bool Open() const { return client != nullptr && port != nullptr; }
    bool Connected() const { return port != nullptr && jack_port_connected(port) > 0; }
    // Queues bytes to play; the process callback takes them from the next period on.
    void Send(std::vector<uint8_t> bytes) {
        std::lock_guard lock(mutex);
        pending.insert(pending.end(), bytes.begin(), bytes.end());
    }
    bool Done() {
        std::lock_guard lock(mutex);
        return sent == pending.size();
    }

  private:
    // The test's own client: a period that finds the queue being filled just plays nothing.
    static int Process(jack_nframes_t frames, void* self) {
        auto& s = *static_cast<JackSender*>(self);
        void* buffer = jack_port_get_buffer(s.port, frames);
        jack_midi_clear_buffer(buffer);
        std::unique_lock lock(s.mutex, std::try_to_lock);
        if (!lock || s.sent == s.pending.size()) return 0;
        const size_t n = std::min(s.bytesPerCycle, s.pending.size() - s.sent);
        if (jack_midi_event_write(buffer, 0, s.pending.data() + s.sent, n) == 0) s.sent += n;
        return 0;
    }

    size_t bytesPerCycle;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::mutex mutex;
    std::vector<uint8_t> pending;
    size_t sent = 0;
};
