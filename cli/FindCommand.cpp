/*
 * Asks the MIDI devices for units through a UnitLink over a MidiSystem driver that midi borrows
 * for the search. It prints what answered as text or JSON, and can store the first unit's ID and
 * port pair in the MIDI settings. The driver is handed to midi before the link exists and taken
 * back only after the link has ended and the device names have been read, so the names match the
 * indexes the search reported.
 */
#include "cli/FindCommand.h"

#include <cstdio>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/PortCommands.h"
#include "midi/UnitLink.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "midi/drivers/MidiSystem.h"
#include "model/Report.h"

using nlohmann::ordered_json;

int RunFind(VF1MIDI& midi, const FindOptions& options) {
    MidiSystem system;
    const std::optional<VF1Settings::Values> stored = VF1Settings::ReadValues();
    // An explicit --device-id wins; otherwise the stored ID is used, and 0 when there are no
    // stored settings.
    const int configured = options.deviceId.value_or(stored ? stored->devId : 0);
    midi.SetDriver(&system);
    midi.SetDeviceID(configured);
    std::vector<FoundUnit> units;
    {
        // The link lives only in this block, so it has ended before the driver is detached below.
        UnitLink link(midi);
        units = RunOnLink(link, SearchForUnits{}).units;
    }
    // The lists as the search saw them: their indexes name the devices found.
    const std::vector<std::string> outNames = system.OutDeviceNames();
    const std::vector<std::string> inNames = system.InDeviceNames();
    // midi must stop pointing at system, a local that is destroyed when this function returns.
    midi.SetDriver(nullptr);
    // An index past the end of its list gives an empty name instead of reading out of bounds.
    const auto name = [](const std::vector<std::string>& names, unsigned i) {
        return i < names.size() ? names[i] : std::string();
    };

    if (options.json) {
        ordered_json list = ordered_json::array();
        for (const FoundUnit& u : units) {
            ordered_json j;
            j["deviceId"] = u.deviceId;
            j["out"] = u.out;
            j["outName"] = name(outNames, u.out);
            j["in"] = u.in;
            j["inName"] = name(inNames, u.in);
            list.push_back(j);
        }
        std::printf("%s\n", DumpJson(list).c_str());
    } else {
        for (const FoundUnit& u : units)
            std::printf("device ID %2d  Out %2u \"%s\"  In %2u \"%s\"\n", u.deviceId, u.out,
                        Printable(name(outNames, u.out)).c_str(), u.in,
                        Printable(name(inNames, u.in)).c_str());
    }
    // The results are printed first, so an empty JSON array still appears before the error and the
    // failure exit.
    if (units.empty()) {
        ShowMessage("No unit answered.", MessageStyle::Error);
        return kExitFailed;
    }
    // Only the first unit found is saved. The path is printed only in text mode, so JSON output
    // stays a single document.
    if (options.save) {
        const FoundUnit& first = units.front();
        VF1Settings& settings = VF1Settings::Instance();
        settings.SetDevID(first.deviceId);
        settings.SetOutIdx(static_cast<int>(first.out));
        settings.SetOutName(name(outNames, first.out));
        settings.SetInIdx(static_cast<int>(first.in));
        settings.SetInName(name(inNames, first.in));
        settings.Save();
        VF1Settings::Release();
        if (!options.json) std::printf("saved in %s\n", VF1Settings::Path().c_str());
    }
    return kExitOk;
}
