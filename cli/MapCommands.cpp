/*
 * Builds the map command and its add, remove, list and run subcommands with CLI11. All of them
 * share one MapOptions through a shared pointer that the returned dispatcher also holds. add,
 * remove and list edit or print the controller mappings file, which is read with ReadOrFail and
 * written back only after a change succeeds. run reads the unit's edit buffer and opens it in an
 * EditSession whose real-time edits go to the unit through a RealTimeLink. It then feeds the
 * Controller In messages through a ControllerBridge until the time runs out, a stop signal arrives
 * or a send fails.
 */
#include "cli/MapCommands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/NumberOptions.h"
#include "cli/StopRequest.h"
#include "controllers/ControllerBridge.h"
#include "controllers/ControllerSetup.h"
#include "controllers/ControllerTargets.h"
#include "midi/ControllerInput.h"
#include "midi/DeviceChoice.h"
#include "midi/RealTimeLink.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "session/EditSession.h"

using ordered_json = nlohmann::ordered_json;

namespace {

using Clock = std::chrono::steady_clock;

// How often the run looks at Ctrl+C and at a Controller In that went away, when nothing comes.
constexpr auto kIdlePoll = std::chrono::milliseconds(50);
// What is still queued for the unit at the end gets this long to go out.
constexpr auto kLastSends = std::chrono::seconds(5);

// One set of fields serves every subcommand, and each subcommand reads only the fields it uses.
struct MapOptions {
    std::string file; // --map; empty: beside the settings
    // add and remove
    std::string target;
    // Empty when --cc is not given; bend needs no number.
    std::optional<int> number;
    int channel = 1;
    std::string kind = "absolute";
    // list
    bool json = false;
    // run
    std::string controllerIn;
    double seconds = 0;
    // Seconds to wait for the unit's edit buffer.
    double timeout = 5;
    bool passThrough = false;
};

// With neither --map nor a settings path there is nowhere to keep the mappings, so that is a usage
// error.
std::string SetupPath(const MapOptions& o) {
    if (!o.file.empty()) return o.file;
    if (VF1Settings::Path().empty())
        throw UsageError("there is no settings file to keep the mappings beside: give --map FILE");
    return ControllerSetupPath(VF1Settings::Path());
}

// When the read fails, the message says nothing was changed and OperationFailed is thrown, so no
// caller goes on to write over a file it could not read.
ControllerSetup ReadOrFail(const std::string& path) {
    ControllerSetupRead read = ReadControllerSetup(path);
    if (!read.setup) {
        ShowMessage(Format("Can't read the controller mappings \"%s\": %s.  Nothing was changed.", path.c_str(),
                           read.failure.c_str()),
                    MessageStyle::Error);
        throw OperationFailed();
    }
    return std::move(*read.setup);
}

ControllerSource SourceFrom(const MapOptions& o) {
    const std::optional<ControllerKind> kind = KindFromName(o.kind);
    if (!kind) throw UsageError("--kind takes absolute, relative64, relative2c, cc14, nrpn or bend: " + o.kind);
    if (*kind != ControllerKind::Bend && !o.number)
        throw UsageError(std::string("--cc is needed for a controller of kind ") + o.kind);
    // Bend takes number 0 whatever --cc says. For every other kind --cc is required, and
    // ValidSource checks it against LargestNumber for that kind.
    ControllerSource source{*kind, o.channel, *kind == ControllerKind::Bend ? 0 : *o.number};
    if (!ValidSource(source))
        throw UsageError(Format("--cc takes 0..%d for a controller of kind %s: %d", LargestNumber(*kind),
                                o.kind.c_str(), source.number));
    return source;
}

int RunAdd(const MapOptions& o) {
    const std::string path = SetupPath(o);
    ControllerMapping mapping{SourceFrom(o), o.target};
    // A target must contain ':' and be known to some block, so it is refused before the mappings
    // file is even read.
    if (mapping.target.find(':') == std::string::npos || !KnownTarget(mapping.target))
        throw UsageError("no block of any algorithm has the parameter \"" + Printable(mapping.target) +
                         "\" (BLOCK: PARAMETER, as show names them)");
    ControllerSetup setup = ReadOrFail(path);
    // Map returns the mappings it displaced; a mapping identical to the new one is not announced
    // as lost.
    for (const ControllerMapping& gone : setup.Map(mapping))
        if (!(gone == mapping))
            std::printf("No longer mapped: %s to %s\n", SourceText(gone.source).c_str(), Printable(gone.target).c_str());
    // The success line prints only after the file has been written.
    if (!WriteControllerSetup(path, setup)) return kExitFailed;
    std::printf("Mapped %s to %s\n", SourceText(mapping.source).c_str(), Printable(mapping.target).c_str());
    return kExitOk;
}

int RunRemove(const MapOptions& o) {
    const std::string path = SetupPath(o);
    ControllerSetup setup = ReadOrFail(path);
    // This copy, taken before the change, is compared after the write to name each mapping that
    // was removed.
    std::vector<ControllerMapping> before = setup.mappings;
    bool removed = false;
    // A target, when given, takes precedence. Otherwise --cc, or kind bend, which has no number,
    // selects by controller.
    if (!o.target.empty()) removed = setup.Forget(o.target);
    else if (o.number || o.kind == "bend") removed = setup.ForgetSource(SourceFrom(o));
    else throw UsageError("map remove takes a BLOCK: PARAMETER or --cc (with --channel)");
    if (!removed) {
        ShowMessage("No controller is mapped to that.  Nothing was changed.", MessageStyle::Error);
        return kExitFailed;
    }
    if (!WriteControllerSetup(path, setup)) return kExitFailed;
    for (const ControllerMapping& m : before)
        if (std::find(setup.mappings.begin(), setup.mappings.end(), m) == setup.mappings.end())
            std::printf("Removed: %s to %s\n", SourceText(m.source).c_str(), Printable(m.target).c_str());
    return kExitOk;
}

int RunList(const MapOptions& o) {
    const std::string path = SetupPath(o);
    const ControllerSetup setup = ReadOrFail(path);
    if (o.json) {
        ordered_json j;
        j["file"] = path;
        j["controllerIn"] = setup.controllerIn;
        j["passThrough"] = setup.passThrough;
        ordered_json rows = ordered_json::array();
        for (const ControllerMapping& m : setup.mappings) {
            ordered_json row;
            row["kind"] = KindName(m.source.kind);
            row["channel"] = m.source.channel;
            row["number"] = m.source.number;
            row["controller"] = SourceText(m.source);
            row["target"] = m.target;
            rows.push_back(std::move(row));
        }
        j["mappings"] = std::move(rows);
        std::printf("%s\n", DumpJson(j).c_str());
        return kExitOk;
    }
    std::printf("Controller In: %s\n", setup.controllerIn.empty() ? "none" : Printable(setup.controllerIn).c_str());
    std::printf("Pass-through: %s\n", setup.passThrough ? "on" : "off");
    for (const ControllerMapping& m : setup.mappings)
        std::printf("%-32s %-10s %s\n", SourceText(m.source).c_str(), KindName(m.source.kind),
                    Printable(m.target).c_str());
    return kExitOk;
}

// The device the controller sends on: --controller-in (an index or a part of a name), else the one
// the window chose, found by its name.
unsigned ControllerDevice(VF1MIDI& midi, const MapOptions& o, const ControllerSetup& setup) {
    if (!o.controllerIn.empty()) return InDeviceNamed(midi, o.controllerIn);
    if (setup.controllerIn.empty())
        throw UsageError("--controller-in names the MIDI In device the controller sends on (see 'ports')");
    // -1 passes no index, so the device is looked for by the stored name. Only the Kept and Moved
    // outcomes count as found, and any other outcome stops the run.
    const DeviceChoice found = ResolveDevice(midi.GetInDevNames(), -1, setup.controllerIn);
    if (found.outcome != DeviceChoice::Outcome::Kept && found.outcome != DeviceChoice::Outcome::Moved) {
        ShowMessage(Format("The Controller In \"%s\" is not there.", Printable(setup.controllerIn).c_str()),
                    MessageStyle::Error);
        throw OperationFailed();
    }
    return static_cast<unsigned>(found.index);
}

int RunBridge(VF1MIDI& midi, const PortOptions& ports, const MapOptions& o) {
    const std::string path = SetupPath(o);
    ControllerSetup setup = ReadOrFail(path);
    if (o.passThrough) setup.passThrough = true;
    if (setup.mappings.empty() && !setup.passThrough) {
        ShowMessage(Format("No controller is mapped in \"%s\" (map add maps one).", path.c_str()), MessageStyle::Error);
        return kExitFailed;
    }

    DeviceSession session(midi, ports, kOutAndIn);
    const unsigned device = ControllerDevice(midi, o, setup);
    ControllerInput input(*midi.GetDriver());
    // When the open fails, the driver's own description of the device's trouble is appended if it
    // has one.
    if (const int rc = input.Open(device); rc != kMidiOk) {
        const std::vector<std::string> names = midi.GetInDevNames();
        const std::string trouble = midi.GetDriver()->DeviceTrouble(false, device);
        ShowMessage(Format("The Controller In \"%s\" can't be heard (error %d)%s%s.",
                           device < names.size() ? Printable(names[device]).c_str() : "", rc,
                           trouble.empty() ? "" : ": ", trouble.c_str()),
                    MessageStyle::Error);
        return kExitFailed;
    }

    // The edit buffer as the unit holds it: the values the controllers move start from there.
    const LinkOutcome answer = session.Run(ReceivePatchFrom{PatchTarget::EditBuffer(), ReceiveEnd{o.timeout, 300}});
    // The link is borrowed from the session, which outlives every use of it below.
    UnitLink& link = session.Link();
    if (answer.result == LinkResult::Cancelled) {
        ShowMessage(Format("The unit did not answer the request for its edit buffer within %g seconds.", o.timeout),
                    MessageStyle::Error);
        return kExitFailed;
    }
    // Any result other than Done, or Done without a patch, ends the run here.
    if (!answer.Done() || !answer.patch) return kExitFailed;

    std::mutex failureMutex;
    std::string failure;
    std::atomic<bool> failed{false};
    // Only the first reason is kept. The mutex guards failure against the callbacks that call
    // onFailure, and the atomic flag ends the loop.
    auto onFailure = [&](const LinkOutcome& outcome) {
        std::lock_guard lock(failureMutex);
        if (failure.empty()) failure = outcome.Reason().empty() ? "A message could not reach the unit." : outcome.Reason();
        failed = true;
    };
    // The edit buffer open in a session of its own, each edit going to the unit through the link.
    RealTimeLink sends(link, onFailure);
    EditSession editing(&sends);
    editing.SetRealTimeEdits(true);
    // If the received data does not load as a patch, the run ends before any controller is
    // followed.
    if (!editing.Patches().LoadFromPatchData(*answer.patch)) return kExitFailed;
    // This is the session's current algorithm: bridge edits and FindTarget below both act on it.
    VF1Algorithm& patch = *editing.Current();

    std::printf("Editing the unit's edit buffer: %s \"%s\"\n", patch.GetDisplayName(), Printable(patch.GetName()).c_str());
    std::printf("Controller In: \"%s\"%s\n", Printable(input.Name()).c_str(),
                setup.passThrough ? "; what no mapping follows goes on to the unit" : "");
    // A mapping whose target this patch lacks is still listed, but marked.
    for (const ControllerMapping& m : setup.mappings)
        std::printf("Following %s: %s%s\n", SourceText(m.source).c_str(), Printable(m.target).c_str(),
                    FindTarget(patch, m.target) ? "" : " (not in this patch)");
    std::fflush(stdout);


    ControllerBridge bridge(setup);
    ClearStopRequest();
    const SignalHandlers previous = StopOnSignals();
    // duration_cast turns fractional seconds into clock ticks; when seconds is 0 the end is not
    // used.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    long long edits = 0;
    bool away = false;
    while (!StopRequested() && !failed && (o.seconds <= 0 || Clock::now() < end)) {
        // Each wait is at most kIdlePoll but never past the end, so with 20 ms left the wait is 20
        // ms rather than 50.
        const auto wake = o.seconds <= 0 ? Clock::now() + kIdlePoll : std::min(Clock::now() + kIdlePoll, end);
        input.WaitUntil(wake);
        // Take hands over every message queued since the previous call.
        for (const ControllerInput::Message& m : input.Take()) {
            const ControllerHeard heard = bridge.Hear(m.bytes, m.ms, &patch);
            if (heard.edit) {
                // The parameter's own setter: the unit hears it as it hears the window's edits.
                heard.edit->param->SetValue(heard.edit->value);
                ++edits;
            } else if (heard.passOn) {
                // Messages passed on go straight through the link, and only a Failed result is
                // routed to onFailure.
                link.Submit(PassMessage{m.bytes}, [&onFailure](const LinkOutcome& outcome) {
                    if (outcome.result == LinkResult::Failed) onFailure(outcome);
                });
            }
        }
        // away keeps the went-away line to one per absence, and ListenAgain is tried on every poll
        // until it succeeds.
        if (!input.Listening()) {
            if (!away) {
                std::printf("Controller In: \"%s\" went away; waiting for it to come back\n",
                            Printable(input.Name()).c_str());
                std::fflush(stdout);
                away = true;
            }
            if (input.ListenAgain()) {
                std::printf("Controller In: \"%s\" is back\n", Printable(input.Name()).c_str());
                std::fflush(stdout);
                away = false;
            }
        }
    }
    // Real-time edits are turned off and the input is closed before the link is drained, so no new
    // edit is queued while it empties.
    editing.SetRealTimeEdits(false);
    input.Close();
    // The last turn still reaches the unit.
    link.WaitIdle(Clock::now() + kLastSends);
    RestoreSignals(previous);
    // failure is read under the same mutex that guards its writes.
    if (failed) {
        std::lock_guard lock(failureMutex);
        ShowMessage(failure, MessageStyle::Error);
        return kExitFailed;
    }
    std::printf("stopped after %lld edit%s\n", edits, edits == 1 ? "" : "s");
    return kExitOk;
}

void AddFileOption(CLI::App* command, MapOptions& o) {
    command->add_option("--map", o.file,
                        "The mappings file (default: beside the settings, settings.controllers.cfg)")
        ->type_name("FILE");
}

void AddControllerOptions(CLI::App* command, MapOptions& o) {
    command->add_option("--cc", o.number, "The controller's number: a Control Change 0..127 (cc14: its MSB, 0..31), "
                                          "an NRPN 0..16383; none for bend")
        ->type_name("N");
    AddWholeNumber(command, "--channel", o.channel, 1, 16, "MIDI channel 1..16 (default 1)");
    command->add_option("--kind", o.kind, "absolute (default), relative64, relative2c, cc14, nrpn or bend")
        ->check(CLI::IsMember({"absolute", "relative64", "relative2c", "cc14", "nrpn", "bend"}));
}

} // namespace

// The returned function is called after parsing and runs whichever subcommand was chosen. It
// returns nothing when map was not on the command line.
std::function<std::optional<int>(const MapContext&)> AddMapCommands(CLI::App& app) {
    auto o = std::make_shared<MapOptions>();
    auto* map = app.add_subcommand("map", "Map controllers to parameters, and bridge a controller to the unit");
    // map on its own is refused: exactly one subcommand must follow it.
    map->require_subcommand(1);

    auto* add = map->add_subcommand("add", "Map a controller to a parameter (\"BLOCK: PARAMETER\")");
    AddControllerOptions(add, *o);
    add->add_option("target", o->target, "The parameter as show names it: \"Delay: FB Lvl\"")->required();
    AddFileOption(add, *o);

    auto* remove = map->add_subcommand("remove", "Remove the mapping of a parameter, or of a controller");
    remove->add_option("target", o->target, "The parameter as show names it");
    AddControllerOptions(remove, *o);
    AddFileOption(remove, *o);

    auto* list = map->add_subcommand("list", "List the mappings");
    list->add_flag("--json", o->json, "Print JSON");
    AddFileOption(list, *o);

    auto* run = map->add_subcommand(
        "run", "Read the unit's edit buffer, then turn the controller's messages into edits of it until "
               "--seconds or Ctrl+C");
    run->add_option("--controller-in", o->controllerIn,
                    "The MIDI In device the controller sends on (index or name, as --in); default: the "
                    "window's Controller In")
        ->type_name("DEVICE");
    // --seconds accepts up to a year; its default of 0 means the run lasts until Ctrl+C.
    AddSeconds(run, "--seconds", o->seconds, 0.001, 86400 * 365, "Stop after this many seconds (default: at Ctrl+C)");
    AddSeconds(run, "--timeout", o->timeout, 0.001, 86400, "Seconds to wait for the unit's edit buffer (default 5)");
    run->add_flag("--pass-through", o->passThrough,
                  "Pass what no mapping follows on to the unit's Out (default: as the window chose)");
    AddFileOption(run, *o);

    // The options and the subcommand pointers are captured by value; the pointers refer to
    // subcommands owned by app.
    return [=](const MapContext& context) -> std::optional<int> {
        // A CLI11 App converts to true when that subcommand was given on the command line.
        if (!*map) return std::nullopt;
        if (*add) return RunAdd(*o);
        if (*remove) return RunRemove(*o);
        if (*list) return RunList(*o);
        if (*run) return RunBridge(context.midi(), context.ports, *o);
        return std::nullopt;
    };
}
