#pragma once
// The tool's archive commands: import files into the patch archive, find, show and export what it
// holds, and look after it.

#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

struct ArchiveSettings {
    std::string path; // --archive; empty: the default place
    int deviceId = 0; // for the files written
};

// Adds the "archive" command and its subcommands to app. The function it gives runs the one the
// command line chose, with the settings given before it, or gives nothing when none was chosen.
std::function<std::optional<int>(const ArchiveSettings&)> AddArchiveCommands(CLI::App& app);
