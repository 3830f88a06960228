/*
 * Runs the MIDI LFO from the command line. RunLfo checks the wave name and, when no clock input is
 * named, derives a rate with LfoRate. It then sets up a MIDILFOStream on midi's Out device, starts
 * it, and polls every 10 ms until the time runs out, a stop is requested or the stream reports a
 * failure. With a clock input it follows MIDI clock instead of a fixed rate, listening again each
 * poll and printing each change of clock state. At the end it reports lost events, a failure, or a
 * clock that was never followed, each with its exit status.
 */
#include "cli/LfoCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/NumberOptions.h"
#include "cli/StopRequest.h"
#include "lfo/LfoFields.h"
#include "lfo/MIDILFOStream.h"
#include "midi/VF1MIDI.h"
#include "model/Report.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the run looks for its end.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

// The order matters: a wave's position in this array is the number SetWave receives.
constexpr const char* kWaveNames[kLfoWaveCount] = {"sine", "triangle", "square", "saw-up", "saw-down"};

// A field's check failed: its message, and the exit status of a usage error.
class InvalidField : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// CheckLfoField returns an empty message on success and writes the parsed value. Any message
// becomes an InvalidField, which RunLfo turns into a warning and a usage exit.
float CheckedField(const std::string& text, float min, float max) {
    float value = 0;
    const std::string message = CheckLfoField(text, min, max, value);
    if (!message.empty()) throw InvalidField(message);
    return value;
}

// The rate the options ask for, checked as the LFO panel checks its fields: from --rate, or from
// the tempo, time signature and cycles per bar as the panel's rate box would show it.
float LfoRate(const LfoOptions& options) {
    if (options.rateGiven) return CheckedField(options.rate, kLfoRateMin, kLfoRateMax);
    // With no rate, tempo, time signature or cycles given at all, the rate is a fixed 0.1 Hz.
    if (!options.tempoGiven && options.timeSig.empty() && options.cycles == 0) return 0.1f;
    const float tempo = options.tempoGiven ? CheckedField(options.tempo, kLfoTempoMin, kLfoTempoMax) : 120.0f;
    // signature is an index counted from 2/4, so the default 2 stands for 4/4 and "3/4" gives '3'
    // - '2' = 1.
    int signature = 2;
    if (!options.timeSig.empty()) {
        const std::string& t = options.timeSig;
        if (t.size() != 3 || t[0] < '2' || t[0] > '5' || t.substr(1) != "/4")
            throw UsageError("--time-sig takes 2/4, 3/4, 4/4 or 5/4: " + t);
        signature = t[0] - '2';
    }
    // cycles is passed as an index too: --cycles 1, or none given, gives 0, and --cycles 4 gives
    // 3.
    const int cycles = options.cycles == 0 ? 0 : options.cycles - 1;
    // The derived rate is checked again against the same range as --rate, so a tempo whose rate
    // falls outside kLfoRateMin..kLfoRateMax is refused just as a typed rate would be.
    return CheckedField(LfoRateTextFromTempo(tempo, signature, cycles), kLfoRateMin, kLfoRateMax);
}

} // namespace

namespace {

// The time signature's beats (2..5) from "2/4".."5/4"; 4 when none is given.
int Beats(const std::string& t) {
    if (t.empty()) return 4;
    if (t.size() != 3 || t[0] < '2' || t[0] > '5' || t.substr(1) != "/4")
        throw UsageError("--time-sig takes 2/4, 3/4, 4/4 or 5/4: " + t);
    // This is the beat count, not an index as in LfoRate: "3/4" gives 3.
    return t[0] - '0';
}

// One line each time what the LFO hears of the clock changes, or its tempo by half a BPM.
void SayClockState(LfoClockState state, float bpm, LfoClockState& said, float& saidBpm) {
    // A tempo change counts only while playing and only at 0.5 BPM or more. For example, from
    // 120.0, a reading of 120.4 prints nothing and 120.5 prints a line.
    const bool newTempo = state == LfoClockState::Playing && std::fabs(bpm - saidBpm) >= 0.5f;
    if (state == said && !newTempo) return;
    // said and saidBpm belong to the caller, and they are updated before printing so the next poll
    // compares against this line.
    said = state;
    saidBpm = bpm;
    switch (state) {
    case LfoClockState::Playing:
        std::printf("MIDI clock: playing at %.1f BPM\n", static_cast<double>(bpm));
        break;
    case LfoClockState::Stopped:
        std::printf("MIDI clock: stopped; holding the last value\n");
        break;
    case LfoClockState::Silent:
        std::printf("MIDI clock: none for two seconds; holding the last value\n");
        break;
    case LfoClockState::OutOfRange:
        std::printf("MIDI clock: clock out of range (%.1f BPM; %g to %g followed); holding the last value\n",
                    static_cast<double>(bpm), static_cast<double>(kLfoClockTempoMin),
                    static_cast<double>(kLfoClockTempoMax));
        break;
    case LfoClockState::Waiting:
        std::printf("MIDI clock: waiting for Start\n");
        break;
    case LfoClockState::Off:
        // Off prints nothing, but it is still recorded in said.
        break;
    }
    std::fflush(stdout);
}

} // namespace

int RunLfo(VF1MIDI& midi, const PortOptions& ports, const LfoOptions& options) {
    // The wave is matched by exact name, and its position in kWaveNames becomes the stream's wave
    // number.
    const auto wave = std::find(std::begin(kWaveNames), std::end(kWaveNames), options.wave);
    if (wave == std::end(kWaveNames))
        throw UsageError("--wave takes sine, triangle, square, saw-up or saw-down");
    const bool onClock = !options.clockIn.empty();
    // Beats runs even without a clock, so a malformed --time-sig is refused in either mode.
    const int beats = Beats(options.timeSig);
    // In clock mode, a cycles value of 0 means one cycle per bar.
    const int cycles = options.cycles == 0 ? 1 : options.cycles;
    float rate = 0;
    // Rate options are checked only without a clock; on a clock the speed comes from the heard
    // tempo and the bar share instead.
    if (!onClock) {
        try {
            rate = LfoRate(options);
        } catch (const InvalidField& e) {
            ShowMessage(e.what(), MessageStyle::Warning);
            return kExitUsage;
        }
    }

    // The session is opened for Out only; a clock, if any, is heard through the stream's own clock
    // input.
    DeviceSession session(midi, ports, kOutOnly);
    MIDILFOStream lfo(midi);
    lfo.SetChannel(options.channel);
    lfo.SetController(options.controller);
    lfo.SetWave(static_cast<int>(wave - std::begin(kWaveNames)));
    if (onClock) {
        lfo.SetClockInput(InDeviceNamed(midi, options.clockIn));
        lfo.SetBarShare(beats, cycles);
    } else {
        lfo.SetRate(rate);
    }
    std::atomic<bool> failed{false};
    // The handler only sets an atomic flag, and the polling loop below acts on it.
    lfo.SetFailureHandler([&failed] { failed = true; });

    // A failed start returns before any signal handlers are replaced.
    if (!lfo.Start()) return kExitFailed;
    ClearStopRequest();
    const SignalHandlers previous = StopOnSignals();
    const std::vector<std::string> names = midi.GetOutDevNames();
    const unsigned device = midi.GetOutDevice();
    const std::string to = device < names.size() ? Printable(names[device]) : "";
    if (onClock) {
        const std::vector<std::string> ins = midi.GetInDevNames();
        const unsigned in = *lfo.ClockInput();
        std::printf("%s on channel %d, controller %d, %d cycle%s a %d/4 bar on the MIDI clock of \"%s\" to \"%s\"\n",
                    options.wave.c_str(), options.channel, options.controller, cycles, cycles == 1 ? "" : "s", beats,
                    in < ins.size() ? Printable(ins[in]).c_str() : "", to.c_str());
    } else {
        std::printf("%s on channel %d, controller %d at %s Hz to \"%s\"\n", options.wave.c_str(), options.channel,
                    options.controller, Format("%f", static_cast<double>(rate)).c_str(), to.c_str());
    }
    std::fflush(stdout);
    LfoClockState said = LfoClockState::Off;
    float saidBpm = 0;
    // With seconds at 0 or below, end is ignored by the loop condition.
    const auto end = Clock::now() + std::chrono::duration<double>(options.seconds);
    while (!StopRequested() && !failed && (options.seconds <= 0 || Clock::now() < end)) {
        std::this_thread::sleep_for(kStopPoll);
        if (onClock) {
            // The clock's program ended and started again: its port is listened to again.
            lfo.ListenAgain();
            SayClockState(lfo.ClockState(), lfo.HeardBpm(), said, saidBpm);
        }
    }
    // The stream is stopped before its lost-event count and failure text are read.
    lfo.Stop();
    RestoreSignals(previous);
    const uint64_t lost = lfo.LostEvents();
    if (failed) {
        const std::string& why = lfo.FailureText();
        ShowMessage(why.empty() ? std::string(kLfoDeviceError)
                                : std::string(kLfoDeviceError) + "\n\n(" + why + ")",
                    MessageStyle::Error);
        return kExitFailed;
    }
    // What xruns of the transport may have taken, counted by the driver.
    if (lost == 0) std::printf("stopped; no events lost to xruns\n");
    else
        std::printf("stopped; %llu events may have been lost to xruns\n",
                    static_cast<unsigned long long>(lost));
    std::fflush(stdout);
    // A run on a clock that never once followed it did nothing it was asked.
    if (onClock && !lfo.FollowedClock()) {
        ShowMessage("The LFO never heard a MIDI clock it could follow: none came, the song never started, "
                    "or the clock was out of range.",
                    MessageStyle::Error);
        return kExitFailed;
    }
    return kExitOk;
}
