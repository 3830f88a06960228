#pragma once
// Controllers mapped to parameters: which message of a knob box or a keyboard's encoder moves which
// parameter, the In device the controllers come in on, and whether what is not mapped goes on to
// the unit. One file keeps it beside the settings, so that the window and the tool share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a controller's messages are read.
enum class ControllerKind {
    Absolute,   // a Control Change whose value is the position (0..127)
    Relative64, // a Control Change whose value is 64 + the ticks turned (63 is one back)
    Relative2c, // a Control Change whose value is the ticks turned in two's complement (127 is one back)
    Cc14,       // a pair of Control Changes, MSB at 0..31 and LSB 32 above it: a 14-bit position
    Nrpn,       // a non-registered parameter: its data entry (a 14-bit position) or increment/decrement
    Bend,       // pitch bend: a 14-bit position
};

// "absolute", "relative64", "relative2c", "cc14", "nrpn", "bend": the names the file and the tool use.
const char* KindName(ControllerKind kind);
std::optional<ControllerKind> KindFromName(std::string_view name);
// Every kind, in the order above.
const std::vector<ControllerKind>& AllKinds();

// The messages a mapping follows.
struct ControllerSource {
    ControllerKind kind = ControllerKind::Absolute;
    int channel = 1; // 1..16
    int number = 0;  // a Control Change 0..127 (cc14: the MSB's, 0..31), an NRPN 0..16383, 0 for bend

    // Whether two sources are one controller, whatever the kind: the same Control Change (a cc14's
    // MSB and LSB count as its), the same NRPN, or the bend, on the same channel.
    bool SameController(const ControllerSource& other) const;
    bool operator==(const ControllerSource&) const = default;
};

// The largest number a source of kind may have.
int LargestNumber(ControllerKind kind);
// Whether the source's channel and number are in range for its kind.
bool ValidSource(const ControllerSource& source);

// "CC 20 on channel 1", "CC 7/39 on channel 1", "NRPN 1000 on channel 2", "pitch bend on channel 1";
// a relative Control Change says so ("CC 20 (relative) on channel 1").
std::string SourceText(const ControllerSource& source);

// A parameter named by its block and its name as the panel shows them, "Delay: FB Lvl": the same
// parameter in every patch whose algorithm has that block.
struct ControllerMapping {
    ControllerSource source;
    std::string target;

    bool operator==(const ControllerMapping&) const = default;
};

struct ControllerSetup {
    // The Controller In device by its name as the device list shows it; empty: none.
    std::string controllerIn;
    // Messages of controllers no mapping follows go on to the unit's Out.
    bool passThrough = false;
    std::vector<ControllerMapping> mappings;

    // Maps source to target. A parameter follows one controller and a controller moves one
    // parameter: a mapping of either is replaced. Returns the mappings it replaced.
    std::vector<ControllerMapping> Map(const ControllerMapping& mapping);
    // Removes the mapping of target; false when there was none.
    bool Forget(std::string_view target);
    // Removes the mapping of a controller (SameController); false when there was none.
    bool ForgetSource(const ControllerSource& source);
    const ControllerMapping* ForTarget(std::string_view target) const;

    bool operator==(const ControllerSetup&) const = default;
};

// Two target names name one parameter: equal once letter case and runs of blanks are left out and a
// blank after the block's colon does not count ("delay:fb  lvl" is "Delay: FB Lvl").
bool SameTarget(std::string_view a, std::string_view b);

// The file's bytes: a line a value, a mapping a line ("Map=absolute 1 20 Delay: FB Lvl").
std::vector<uint8_t> ControllerSetupBytes(const ControllerSetup& setup);

// What reading the file gave: the setup, or why not. A missing file is an empty setup; a file that
// is not ours or holds a line that can't be read is refused whole, so that nothing writes over
// mappings it did not understand.
struct ControllerSetupRead {
    std::optional<ControllerSetup> setup;
    std::string failure; // "line 3: ..." or the system's reason
};
ControllerSetupRead ReadControllerSetup(const std::string& path);
ControllerSetupRead ParseControllerSetup(std::string_view text);

// Writes the file through the one safe writer; false, with the message shown, when it can't.
bool WriteControllerSetup(const std::string& path, const ControllerSetup& setup);

// Where the setup lives beside a settings file: "settings.cfg" keeps it in "settings.controllers.cfg".
std::string ControllerSetupPath(const std::string& settingsPath);

inline constexpr size_t kControllerSetupLimit = 1 << 20;
