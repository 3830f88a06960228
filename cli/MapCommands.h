#pragma once
// The tool's controller mappings: "map add", "map remove" and "map list" edit the file the window
// keeps them in (beside the settings, or --map FILE); "map run" bridges a controller to the unit
// without the window: it reads the unit's edit buffer once, then turns the controller's messages
// into edits sent as the window sends them, until --seconds have passed or Ctrl+C comes.

#include <functional>
#include <optional>

#include <CLI/CLI.hpp>

#include "cli/PortCommands.h"

class VF1MIDI;

struct MapContext {
    // The MIDI object, made only for the command that talks to the unit.
    std::function<VF1MIDI&()> midi;
    PortOptions ports;
};

// Adds "map" and its subcommands to app. The function it gives runs the one the command line
// chose, or gives nothing when none was chosen.
std::function<std::optional<int>(const MapContext&)> AddMapCommands(CLI::App& app);
