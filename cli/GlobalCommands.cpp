#include "cli/GlobalCommands.h"

#include <cstdio>

#include "cli/CliSupport.h"
#include "midi/VF1MIDI.h"
#include "model/GlobalRecord.h"
#include "model/Report.h"

using nlohmann::ordered_json;

namespace {
// The unit's record; nothing when it did not answer (said here) or the answer was refused (said).
std::optional<GlobalRecord> ReadGlobals(VF1MIDI& midi) {
    const GlobalReception read = midi.GetGlobal();
    if (read.result == ReceiveResult::Cancelled)
        ShowMessage("The unit did not answer the global settings request.", MessageStyle::Error);
    if (read.result != ReceiveResult::Received) return std::nullopt;
    return read.record;
}
} // namespace

int RunGetGlobal(VF1MIDI& midi, const PortOptions& ports, bool json) {
    DeviceSession session(midi, ports, 0, kOutAndIn);
    const std::optional<GlobalRecord> v = ReadGlobals(midi);
    if (!v) return kExitFailed;
    if (json) {
        ordered_json j;
        j["outLevel"] = v->outLevel;
        j["nsThreshold"] = v->nsThreshold;
        j["reverbLevel"] = v->reverbLevel;
        j["output"] = v->output;
        j["tempo"] = v->tempo;
        j["directMix"] = v->directMix;
        std::printf("%s\n", DumpJson(j).c_str());
        return kExitOk;
    }
    std::printf("Out Level   %s\n", LevelText(v->outLevel).c_str());
    std::printf("NS Thresh   %s\n", ThresholdText(v->nsThreshold).c_str());
    std::printf("Rev Lvl     %s\n", LevelText(v->reverbLevel).c_str());
    std::printf("Output      %s\n", OutputName(v->output));
    if (v->FollowsMidiClock()) std::printf("BPM         MIDI\n");
    else std::printf("BPM         %d\n", v->tempo);
    std::printf("Direct Mix  %s\n", DirectMixName(v->directMix));
    return kExitOk;
}

int RunSetGlobal(VF1MIDI& midi, const PortOptions& ports, const GlobalChanges& changes) {
    DeviceSession session(midi, ports, 0, kOutAndIn);
    std::optional<GlobalRecord> v = ReadGlobals(midi);
    if (!v) return kExitFailed;
    v->outLevel = changes.outLevel.value_or(v->outLevel);
    v->nsThreshold = changes.nsThreshold.value_or(v->nsThreshold);
    v->reverbLevel = changes.reverbLevel.value_or(v->reverbLevel);
    v->output = changes.output.value_or(v->output);
    v->tempo = changes.tempo.value_or(v->tempo);
    v->directMix = changes.directMix.value_or(v->directMix);
    return midi.SetGlobal(*v) ? kExitOk : kExitFailed;
}
