#pragma once
// The MIDI ports of a JACK server as a driver, on the program's one JACK client (JackClient):
// device names are the other clients' MIDI ports, "JACK: client:port", in the server's order.
// Opening a device connects our output (or input) port to it; the stream plays through the same
// output port, each event written at its own frame. Without a server the lists are empty; a
// server that starts later is found at the next listing.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/MidiDriver.h"
#include "midi/drivers/JackClient.h"
#include "midi/drivers/MidiInputQueue.h"
#include "midi/drivers/MidiStreamPlayer.h"

class JackDriver : public MidiDriver {
  public:
    explicit JackDriver(JackClient::Options options = {});
    ~JackDriver() override;

    bool Available() const { return client && client->Ok(); }
    // The client under the driver (null while no server runs), for the tests.
    JackClient* Client() { return client.get(); }

    std::vector<std::string> OutDeviceNames() override;
    int OpenOutput(unsigned device, MidiOutputDriver::Callback callback) override;
    int CloseOutput() override;
    int PrepareLong(MidiLongMessage& message) override;
    int SendLong(MidiLongMessage& message) override;
    int UnprepareLong(MidiLongMessage& message) override;
    int OpenStream(unsigned device, MidiOutputDriver::Callback callback) override;
    int CloseStream() override;
    MidiStream* OpenedStream() override { return stream.IsOpen() ? &stream : nullptr; }
    MidiPortState OutputState() override;
    int SendGraceMs() const override;
    std::string DeviceTrouble(bool output, unsigned device) override;

    std::vector<std::string> InDeviceNames() override;
    int OpenInput(unsigned device, MidiInputDriver::Callback callback) override;
    int PrepareInput(MidiInBuffer& buffer) override { return input.Prepare(buffer); }
    int AddBuffer(MidiInBuffer& buffer) override { return input.Add(buffer); }
    int StartInput() override;
    int StopInput() override { return input.Stop(); }
    int ResetInput() override { return input.Reset(); }
    int UnprepareInput(MidiInBuffer& buffer) override { return input.Unprepare(buffer); }
    int CloseInput() override;
    MidiPortState InputState() override;
    std::unique_ptr<MidiListener> Listen(unsigned device, MidiListener::Callback callback, int& rc) override;
    std::unique_ptr<MidiTalker> Talk(unsigned device, int& rc) override;

  private:
    // The stream on JACK's frame clock: reports the port's failure and the events xruns may
    // have taken.
    class Stream : public MidiStreamPlayer, public StreamClock {
      public:
        explicit Stream(JackDriver& d) : driver(d) {}
        int Failure() const override;
        uint64_t LostEvents() const override;
        int64_t Now() const override;
        int64_t PerSecond() const override;
        int64_t Lead() const override;
        MidiTimeBase Base() const override { return MidiTimeBase::JackFrames; }
        uint64_t lostAtOpen = 0;

      private:
        JackDriver& driver;
    };

    // Opens the client when there is none (or its server went away) and nothing is open on it.
    void Reopen();
    int ConnectOut(unsigned device);
    // The port the device of the last listing names, or empty.
    std::string PortOf(bool output, unsigned device) const;
    MidiPortState StateOf(bool output) const;
    void Finished(const JackClient::Job& job, const JackClient::Outcome& outcome, bool settled);

    JackClient::Options options;
    JackClientPtr client;
    // A client that could not be opened in time (a server whose graph had stopped) is tried
    // again only after a while, so that each listing does not wait as long again.
    std::chrono::steady_clock::time_point retryAfter{};
    bool openStalled = false;
    std::vector<std::string> listedOut, listedIn;

    MidiOutputDriver::Callback outputCallback;
    bool outputOpen = false;
    std::mutex mutex; // messages in flight; the callback's notices come from the notice thread
    std::map<const JackClient::Job*, MidiLongMessage*> inFlight;
    unsigned long xrunsAtOpenOut = 0, xrunsAtOpenIn = 0;

    Stream stream{*this};

    MidiInputQueue input;
    bool inputOpen = false;
    uint64_t overrunsAtStart = 0;
    uint64_t inputSince = 0; // when the input started (JACK's microseconds)
};
