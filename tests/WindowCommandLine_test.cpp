// The window's command line: what it asks for, and the usage errors that end it with status 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

// Each case runs through ParseWindowCommandLine and has all six fields checked, so a case with an
// error string must still get help, version, settings, archive and files right.
TEST(WindowCommandLine, ReadsTheOptionsAndFindsHelpWherever) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool help, version;
        std::string settings;
        std::vector<std::string> files;
        std::string error;
        // Defaults to empty so cases without --archive can leave it out; of the fourteen cases,
        // only "--archive PATH" and "--archive=PATH" give it.
        std::string archive = "";
    };
    // An error does not end the parse. In "--help after an error still helps", -platform is
    // refused, yet the xcb after it is kept as a file and --help still sets help.
    const Case cases[] = {
        {"nothing", {}, false, false, "", {}, ""},
        {"--settings PATH", {"--settings", "a.cfg"}, false, false, "a.cfg", {}, ""},
        {"--settings=PATH", {"--settings=/x/b.cfg"}, false, false, "/x/b.cfg", {}, ""},
        {"--settings last, without its path",
         {"--settings"},
         false,
         false,
         "",
         {},
         "--settings needs the path of a settings file"},
        {"--settings= empty",
         {"--settings="},
         false,
         false,
         "",
         {},
         "--settings needs the path of a settings file"},
        {"files beside options",
         {"a.syx", "--settings", "s.cfg", "b.syx"},
         false,
         false,
         "s.cfg",
         {"a.syx", "b.syx"},
         ""},
        {"--archive PATH", {"--archive", "a.db", "b.syx"}, false, false, "", {"b.syx"}, "", "a.db"},
        {"--archive=PATH", {"--archive=/x/b.db"}, false, false, "", {}, "", "/x/b.db"},
        {"--archive last, without its path",
         {"--archive"},
         false,
         false,
         "",
         {},
         "--archive needs the path of an archive"},
        {"after -- everything is a file", {"--", "--help", "-x"}, false, false, "", {"--help", "-x"}, ""},
        {"an unknown option", {"--bogus", "a.syx"}, false, false, "", {"a.syx"}, "unknown option --bogus"},
        {"--help after an error still helps",
         {"-platform", "xcb", "--help"},
         true,
         false,
         "",
         {"xcb"},
         "unknown option -platform"},
        {"-h", {"-h"}, true, false, "", {}, ""},
        {"--version", {"--version"}, false, true, "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument list has no program name in front, since the first element (a.syx in "files
        // beside options") comes back as a file.
        const WindowCommandLine line = ParseWindowCommandLine(c.arguments);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.settings, c.settings);
        EXPECT_EQ(line.archive, c.archive);
        EXPECT_EQ(line.files, c.files);
        // The error is compared as exact text, so rewording a usage message in the parser means
        // changing this table too.
        EXPECT_EQ(line.error, c.error);
    }
}
