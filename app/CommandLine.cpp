/*
 * Turns the arguments after the program name into a WindowCommandLine: flags, the settings and
 * archive paths, and the leftover file names. Parsing never stops early; only the first usage
 * error is kept. The help and version texts are built here as well.
 */
#include "app/CommandLine.h"

// Reads every argument, also after a usage error, so that --help is found wherever it stands; the
// first error is the one reported.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
    WindowCommandLine line;
    // Later errors are dropped, so the message names the first bad argument.
    const auto fail = [&line](std::string error) {
        if (line.error.empty()) line.error = std::move(error);
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument, a lone "-", or anything after "--" is a file name, even when it
        // starts with '-'.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--settings") {
            // The next argument is taken whatever it looks like, even "--help". If the option
            // comes last, nothing is taken, and it is an error while the path is still empty.
            if (i + 1 < arguments.size()) line.settings = arguments[++i];
            if (line.settings.empty()) fail("--settings needs the path of a settings file");
        } else if (argument.starts_with("--settings=")) {
            // 11 is the length of "--settings="; a repeated option replaces the earlier path.
            line.settings = argument.substr(11);
            if (line.settings.empty()) fail("--settings needs the path of a settings file");
        } else if (argument == "--archive") {
            if (i + 1 < arguments.size()) line.archive = arguments[++i];
            if (line.archive.empty()) fail("--archive needs the path of an archive");
        } else if (argument.starts_with("--archive=")) {
            // 10 is the length of "--archive=".
            line.archive = argument.substr(10);
            if (line.archive.empty()) fail("--archive needs the path of an archive");
        } else {
            // Unknown options such as "-x" only set the error; the loop goes on, so a later --help
            // is still found.
            fail("unknown option " + argument);
        }
    }
    return line;
}

std::string WindowHelpText() {
    return "Usage: quellin [OPTIONS] [FILE...]\n"
           "\n"
           "Quellin: patch editor and librarian for the BOSS VF-1. Bank files named open in the\n"
           "bank manager (the first in Bank 1, the second in Bank 2), single-patch files in the\n"
           "editor.\n"
           "\n"
           "Options:\n"
           "  -h, --help         Print this help and exit\n"
           "  --version          Print the version and exit\n"
           "  --settings PATH    The settings file to read at start and write at exit (default:\n"
           "                     ./settings.cfg if there is one, else\n"
           "                     $XDG_CONFIG_HOME/quellin/settings.cfg, made there)\n"
           "\n"
           "The toolkit's own options (-platform NAME, -style NAME, ...) are taken as well.\n";
}

std::string WindowVersionText() {
    // QUELLIN_VERSION is joined to the literals at compile time, so it must be a string literal.
    return "quellin " QUELLIN_VERSION "\n";
}
