/*
 * Implements get-global and set-global over a DeviceSession opened for Out and In, and both begin
 * by reading the unit's global record with GetGlobals. get-global prints that record, hides any
 * field the record reports out of range, and fails when there was one. set-global lays the given
 * changes over the record it read and sends the whole record back with SetGlobals. It refuses to
 * send while an out-of-range field is still left without a new value.
 */
#include "cli/GlobalCommands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "midi/UnitTransaction.h"
#include "model/GlobalRecord.h"
#include "model/Report.h"

using nlohmann::ordered_json;

namespace {
// The unit's record; nothing when it did not answer (said here) or the answer was refused (said).
std::optional<GlobalRecord> ReadGlobals(DeviceSession& session) {
    // Only Cancelled gets a message here; any other result that is not Done returns nothing
    // without a further message.
    const LinkOutcome read = session.Run(GetGlobals{});
    if (read.result == LinkResult::Cancelled)
        ShowMessage("The unit did not answer the global settings request.", MessageStyle::Error);
    if (!read.Done()) return std::nullopt;
    return read.global;
}
// Names each setting the unit reported out of its range.
void SayOutOfRange(const GlobalRecord& record, const std::vector<GlobalField>& fields) {
    for (const GlobalField field : fields) ShowMessage(OutOfRangeText(record, field), MessageStyle::Error);
}

bool Contains(const std::vector<GlobalField>& fields, GlobalField field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// The option of set-global that sets a field.
const char* OptionOf(GlobalField field) {
    // Every GlobalField named here returns from the switch; the empty string after it is reached
    // only by a value outside these six.
    switch (field) {
    case GlobalField::OutLevel: return "--out-level";
    case GlobalField::NsThreshold: return "--ns-threshold";
    case GlobalField::ReverbLevel: return "--reverb-level";
    case GlobalField::Output: return "--output";
    case GlobalField::Tempo: return "--tempo";
    case GlobalField::DirectMix: return "--direct-mix";
    }
    return "";
}

} // namespace

int RunGetGlobal(VF1MIDI& midi, const PortOptions& ports, bool json) {
    DeviceSession session(midi, ports, kOutAndIn);
    const std::optional<GlobalRecord> v = ReadGlobals(session);
    if (!v) return kExitFailed;
    // A value out of its range is shown as none and named; the settings in range are shown.
    const std::vector<GlobalField> bad = v->OutOfRange();
    // A field counts as valid when it is not in bad. For example, with bad = {Tempo} the tempo
    // prints as null in JSON and as "(out of range)" in text, and the other five print normally.
    const auto valid = [&](GlobalField field) { return !Contains(bad, field); };
    if (json) {
        ordered_json j;
        const auto put = [&](const char* key, GlobalField field) {
            j[key] = valid(field) ? ordered_json(v->Value(field)) : ordered_json(nullptr);
        };
        put("outLevel", GlobalField::OutLevel);
        put("nsThreshold", GlobalField::NsThreshold);
        put("reverbLevel", GlobalField::ReverbLevel);
        put("output", GlobalField::Output);
        put("tempo", GlobalField::Tempo);
        put("directMix", GlobalField::DirectMix);
        std::printf("%s\n", DumpJson(j).c_str());
    } else {
        const auto line = [&](GlobalField field, const std::string& text) {
            // %-11s pads each field name to 11 columns so the values line up.
            std::printf("%-11s %s\n", GlobalFieldName(field), valid(field) ? text.c_str() : "(out of range)");
        };
        line(GlobalField::OutLevel, LevelText(v->outLevel));
        line(GlobalField::NsThreshold, ThresholdText(v->nsThreshold));
        line(GlobalField::ReverbLevel, LevelText(v->reverbLevel));
        line(GlobalField::Output, OutputName(v->output));
        // Tempo prints as "MIDI" when the record follows MIDI clock, and as a number otherwise.
        line(GlobalField::Tempo, v->FollowsMidiClock() ? std::string("MIDI") : std::to_string(v->tempo));
        line(GlobalField::DirectMix, DirectMixName(v->directMix));
    }
    // The table is flushed before the out-of-range messages so it comes out ahead of them.
    std::fflush(stdout);
    SayOutOfRange(*v, bad);
    // The exit status fails when any field was out of range, even though the rest printed.
    return bad.empty() ? kExitOk : kExitFailed;
}

int RunSetGlobal(VF1MIDI& midi, const PortOptions& ports, const GlobalChanges& changes) {
    DeviceSession session(midi, ports, kOutAndIn);
    std::optional<GlobalRecord> v = ReadGlobals(session);
    if (!v) return kExitFailed;
    // Every setting goes back: one the unit reported out of range only when the command line
    // gives it a value.
    std::vector<GlobalField> unset;
    // Each out-of-range field is matched with its change; the last arm of the chain stands for
    // DirectMix.
    for (const GlobalField field : v->OutOfRange()) {
        const bool given = field == GlobalField::OutLevel      ? changes.outLevel.has_value()
                           : field == GlobalField::NsThreshold ? changes.nsThreshold.has_value()
                           : field == GlobalField::ReverbLevel ? changes.reverbLevel.has_value()
                           : field == GlobalField::Output      ? changes.output.has_value()
                           : field == GlobalField::Tempo       ? changes.tempo.has_value()
                                                               : changes.directMix.has_value();
        if (!given) unset.push_back(field);
    }
    // Example: if Output and Tempo were reported out of range and only --tempo was given, unset is
    // {Output}, the message asks for --output, and nothing is sent.
    if (!unset.empty()) {
        SayOutOfRange(*v, unset);
        std::string options;
        // The option names are joined with ", ", with no separator before the first.
        for (const GlobalField field : unset) options += std::string(options.empty() ? "" : ", ") + OptionOf(field);
        ShowMessage("Nothing was sent: give " + options + " to set what the unit reported out of range.",
                    MessageStyle::Error);
        return kExitFailed;
    }
    // Fields not given keep the values just read, so the record sent back differs from the unit's
    // only where options were given.
    v->outLevel = changes.outLevel.value_or(v->outLevel);
    v->nsThreshold = changes.nsThreshold.value_or(v->nsThreshold);
    v->reverbLevel = changes.reverbLevel.value_or(v->reverbLevel);
    v->output = changes.output.value_or(v->output);
    v->tempo = changes.tempo.value_or(v->tempo);
    v->directMix = changes.directMix.value_or(v->directMix);
    // The exit status follows whether SetGlobals completed.
    return session.Run(SetGlobals{*v}).Done() ? kExitOk : kExitFailed;
}
