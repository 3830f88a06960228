#include "cli/PortCommands.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/NumberOptions.h"
#include "cli/StopRequest.h"
#include "midi/DeviceChoice.h"
#include "midi/TransferDialogs.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/VirtualUnitDriver.h"
#include "model/Report.h"

namespace {

// How often the tool looks for a stop request while a transaction runs.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

int FindByName(const std::vector<std::string>& names, const std::string& text) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// The devices the MIDI settings chose, looked up by name in the lists as they are now (all at
// index 0 without a settings file).
struct StoredDevices {
    std::optional<VF1Settings::Values> values;
    FollowedDevices followed;

    StoredDevices(const std::vector<std::string>& outNames, const std::vector<std::string>& inNames)
        : values(VF1Settings::ReadValues()) {
        if (!values) return;
        followed = FollowChosenDevices(outNames, inNames,
                                       {values->outIdx, values->outName, values->inIdx, values->inName});
    }

    // A device that stands at another index now keeps its place in the settings: the new index
    // goes into settings.cfg, as the window writes it at exit.
    void FollowMoves() const {
        using Outcome = DeviceChoice::Outcome;
        if (!values || !followed.AnyMoved()) return;
        VF1Settings& settings = VF1Settings::Instance();
        if (followed.out.outcome == Outcome::Moved) {
            settings.SetOutIdx(followed.out.index);
            settings.SetOutName(followed.outName);
        }
        if (followed.in.outcome == Outcome::Moved) {
            settings.SetInIdx(followed.in.index);
            settings.SetInName(followed.inName);
        }
        settings.Save();
        VF1Settings::Release();
    }
};

// The device of one direction: the option's, else the stored one; refused when the stored one is
// gone and another device now stands at its index, rather than sending to a stranger.
int ChooseDevice(const char* direction, const std::vector<std::string>& names, int index,
                 const std::string& part, const char* options, const DeviceChoice& stored,
                 const std::string& remembered, bool used) {
    if (index >= 0) return index;
    if (!part.empty()) {
        if ((index = FindByName(names, part)) >= 0) return index;
        ShowMessage(Format("No MIDI %s device's name contains \"%s\".", direction, Printable(part).c_str()),
                    MessageStyle::Error);
        throw OperationFailed();
    }
    if (used && stored.outcome == DeviceChoice::Outcome::Replaced) {
        ShowMessage(
            Format("The MIDI %s device chosen in the MIDI settings, \"%s\", is not connected, and device "
                   "%d is now \"%s\".  Say which device to use with %s.",
                   direction, Printable(remembered).c_str(), stored.index,
                   Printable(names[stored.index]).c_str(), options),
            MessageStyle::Error);
        throw OperationFailed();
    }
    return stored.index;
}

// One direction's list; the device the MIDI settings chose is marked with '*', or named below the
// list while it is not connected; the built-in virtual unit says what it is.
void PrintDevices(const char* direction, const std::vector<std::string>& names, const DeviceChoice& stored,
                  bool haveSettings, const std::string& remembered,
                  const std::function<bool(unsigned)>& isVirtual) {
    using Outcome = DeviceChoice::Outcome;
    const bool present =
        haveSettings && stored.outcome != Outcome::Gone && stored.outcome != Outcome::Replaced;
    std::printf("MIDI %s devices:\n", direction);
    for (size_t i = 0; i < names.size(); ++i)
        std::printf("%c %2zu  %s%s\n", present && static_cast<int>(i) == stored.index ? '*' : ' ', i,
                    Printable(names[i]).c_str(),
                    isVirtual(static_cast<unsigned>(i)) ? "  (built-in virtual unit)" : "");
    if (haveSettings && !present)
        std::printf("  (the MIDI %s device chosen in the MIDI settings, \"%s\", is not connected)\n",
                    direction, Printable(remembered).c_str());
}

} // namespace

LinkOutcome RunOnLink(UnitLink& link, UnitTransaction transaction) {
    const bool bank = std::holds_alternative<SendBankBytes>(transaction);
    ClearStopRequest();
    const SignalHandlers previous = StopOnSignals();
    bool stopped = false;
    const auto ticket = link.Submit(std::move(transaction), {}, [](const LinkTicket& t) {
        std::fprintf(stderr, "%s\n", BankSendProgress(t.Patches()).c_str());
    });
    std::optional<LinkOutcome> outcome;
    while (!(outcome = ticket->WaitUntil(LinkTicket::Clock::now() + kStopPoll))) {
        if (stopped || !StopRequested()) continue;
        // A bank stops after the chunk on the wire, a reception at once; a second signal ends
        // the tool as it always did.
        ticket->Cancel();
        RestoreSignals(previous);
        stopped = true;
    }
    if (!stopped) RestoreSignals(previous);
    outcome->Say();
    if (stopped && outcome->result == LinkResult::Cancelled) {
        ShowMessage(bank ? Format("Stopped after %d of %d patches.", outcome->reached, kPatchCount)
                         : std::string("Stopped before the transfer ended."),
                    MessageStyle::Error);
        throw OperationFailed();
    }
    return *std::move(outcome);
}

DeviceSession::DeviceSession(VF1MIDI& midi_, const PortOptions& ports, PortUse use) : midi(midi_) {
    const std::vector<std::string> outNames = system.OutDeviceNames();
    const std::vector<std::string> inNames = system.InDeviceNames();
    // A MIDI server that let the tool in no client: its ports are missing below, and this says why.
    if (const std::string trouble = system.ListingTrouble(); !trouble.empty())
        ShowMessage(Format("The JACK server's MIDI ports are not listed: %s.", trouble.c_str()), MessageStyle::Error);
    const StoredDevices stored(outNames, inNames);
    const VF1Settings::Values none;
    const VF1Settings::Values& values = stored.values ? *stored.values : none;
    const int out = ChooseDevice("Out", outNames, ports.out, ports.outName, "--out or --out-name",
                                 stored.followed.out, values.outName, use.out);
    const int in = ChooseDevice("In", inNames, ports.in, ports.inName, "--in or --in-name",
                                stored.followed.in, values.inName, use.in);
    stored.FollowMoves();
    // The MIDI object is given the session's driver only once the devices are chosen: a refusal
    // leaves it as it was.
    midi.SetDriver(&system);
    midi.SetDeviceID(ports.deviceId);
    midi.SetOutDevice(static_cast<unsigned>(out));
    midi.SetInDevice(static_cast<unsigned>(in));
    // Listened to only where it is the unit's for sure: named, or the one the settings remember.
    using Outcome = DeviceChoice::Outcome;
    const Outcome inOutcome = stored.followed.in.outcome;
    const bool inKnown = ports.in >= 0 || !ports.inName.empty() ||
                         (inOutcome != Outcome::Gone && inOutcome != Outcome::Replaced);
    midi.SetListenWhileSending(use.listenWhileSending && inKnown && in >= 0 &&
                               static_cast<size_t>(in) < inNames.size());
    SayWhenVirtual(static_cast<unsigned>(out), static_cast<unsigned>(in), use);
}

DeviceSession::~DeviceSession() {
    // What the link was handed has ended; the output closes on this thread once it is gone.
    link.reset();
    midi.CloseOutput();
    midi.SetListenWhileSending(false);
    midi.SetDriver(nullptr);
}

LinkOutcome DeviceSession::Run(UnitTransaction transaction) {
    return RunOnLink(Link(), std::move(transaction));
}

UnitLink& DeviceSession::Link() {
    if (!link) link = std::make_unique<UnitLink>(midi);
    return *link;
}

void DeviceSession::SayWhenVirtual(unsigned out, unsigned in, PortUse use) {
    const bool virtualOut = use.out && system.IsVirtualOut(out);
    const bool virtualIn = use.in && system.IsVirtualIn(in);
    if (!virtualOut && !virtualIn) return;
    std::fprintf(stderr, "quellin-cli: %s the built-in virtual unit (\"%s\"), not a VF-1 on a MIDI port.\n",
                 virtualOut && virtualIn ? "MIDI Out and In are"
                 : virtualOut            ? "MIDI Out is"
                                         : "MIDI In is",
                 kVirtualDeviceName);
}

unsigned InDeviceNamed(VF1MIDI& midi, const std::string& text) {
    const std::vector<std::string> names = midi.GetInDevNames();
    if (const std::optional<int> index = ParseWholeNumber(text, 0, 999)) {
        if (static_cast<size_t>(*index) < names.size()) return static_cast<unsigned>(*index);
        ShowMessage(Format("There is no MIDI In device %d.", *index), MessageStyle::Error);
        throw OperationFailed();
    }
    if (const int index = FindByName(names, text); index >= 0) return static_cast<unsigned>(index);
    ShowMessage(Format("No MIDI In device's name contains \"%s\".", Printable(text).c_str()), MessageStyle::Error);
    throw OperationFailed();
}

int RunPorts() {
    MidiSystem system;
    const auto outs = system.OutDeviceNames();
    const auto ins = system.InDeviceNames();
    const StoredDevices stored(outs, ins);
    const bool haveSettings = stored.values.has_value();
    PrintDevices("Out", outs, stored.followed.out, haveSettings, haveSettings ? stored.values->outName : "",
                 [&](unsigned i) { return system.IsVirtualOut(i); });
    PrintDevices("In", ins, stored.followed.in, haveSettings, haveSettings ? stored.values->inName : "",
                 [&](unsigned i) { return system.IsVirtualIn(i); });
    if (haveSettings)
        std::printf("* the devices chosen in the MIDI settings (%s)\n", VF1Settings::Path().c_str());
    return kExitOk;
}
