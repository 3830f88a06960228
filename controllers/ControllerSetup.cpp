/*
 * Reads, writes and edits the controller setup. A small table links each ControllerKind to its
 * file name, and its order sets the order AllKinds returns. ControllerSource::SameController
 * treats the four Control Change kinds as sharing one number space, which ControllerSetup::Map
 * uses to keep each target and each controller in at most one mapping. ControllerSetupBytes writes
 * a heading, the two settings and one "Map=" line per mapping. ParseControllerSetup reads that
 * text back line by line and refuses the whole file at the first line it can't read.
 * ReadControllerSetup and WriteControllerSetup wrap these with the file helpers.
 */
#include "controllers/ControllerSetup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

#include "controllers/ControllerTargets.h"
#include "model/FileIO.h"
#include "model/Report.h"

namespace {

struct KindEntry {
    ControllerKind kind;
    const char* name;
};

// The order of this table is the order AllKinds returns, and each name is the word used in "Map="
// lines.
constexpr KindEntry kKinds[] = {
    {ControllerKind::Absolute, "absolute"}, {ControllerKind::Relative64, "relative64"},
    {ControllerKind::Relative2c, "relative2c"}, {ControllerKind::Cc14, "cc14"},
    {ControllerKind::Nrpn, "nrpn"},         {ControllerKind::Bend, "bend"},
};

// Written as the file's first line; the parser skips it, like every line that starts with '#'.
constexpr std::string_view kHeading = "# Quellin's controllers: the Controller In, whether the messages of "
                                      "controllers no mapping follows go on to the unit, and a line a mapping "
                                      "(kind, channel, number, block: parameter).\n";

// These four kinds all arrive as Control Changes, so SameController compares them by number
// whatever their kind.
bool IsControlChange(ControllerKind kind) {
    return kind == ControllerKind::Absolute || kind == ControllerKind::Relative64 ||
           kind == ControllerKind::Relative2c || kind == ControllerKind::Cc14;
}

// The target as SameTarget compares it: loosely, and without a blank after a colon.
std::string TargetKey(std::string_view target) {
    // For example, "Delay:  FB Lvl" becomes "delay: fb lvl" through LooseName, then "delay:fb lvl"
    // once the blank after each colon is removed.
    std::string key = LooseName(target);
    for (size_t colon = key.find(": "); colon != std::string::npos; colon = key.find(": ", colon + 1))
        key.erase(colon + 1, 1);
    return key;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The next blank-separated word of text, taken off it.
std::string_view NextWord(std::string_view& text) {
    // Only a space ends a word; tabs can't appear inside a word, because the parser rejects
    // control characters first.
    text = Trimmed(text);
    const size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

std::optional<int> WholeNumber(std::string_view word) {
    int value = 0;
    // Six digits at most keeps the value within int; from_chars accepts a leading '-', so
    // negatives are rejected afterwards, and any trailing characters fail the `end` test.
    if (word.empty() || word.size() > 6) return std::nullopt;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
    return value;
}

bool HasControlCharacters(std::string_view text) {
    // Tab counts as a control character here, as does DEL (0x7F).
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string LineFailure(size_t line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

} // namespace

const char* KindName(ControllerKind kind) {
    for (const KindEntry& entry : kKinds)
        if (entry.kind == kind) return entry.name;
    return "absolute";
}

std::optional<ControllerKind> KindFromName(std::string_view name) {
    for (const KindEntry& entry : kKinds)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

const std::vector<ControllerKind>& AllKinds() {
    // The list is built once, on the first call, and the same vector is returned every time after.
    static const std::vector<ControllerKind> kinds = [] {
        std::vector<ControllerKind> all;
        for (const KindEntry& entry : kKinds) all.push_back(entry.kind);
        return all;
    }();
    return kinds;
}

bool ControllerSource::SameController(const ControllerSource& other) const {
    if (channel != other.channel) return false;
    // For example, absolute 20 and relative64 20 are one controller, and cc14 7 is the same
    // controller as absolute 39.
    if (IsControlChange(kind) && IsControlChange(other.kind)) {
        // A cc14 takes its MSB's number and the LSB's, 32 above it.
        auto covers = [](const ControllerSource& s, int n) {
            return s.number == n || (s.kind == ControllerKind::Cc14 && s.number + 32 == n);
        };
        return covers(*this, other.number) || covers(other, number) ||
               (kind == ControllerKind::Cc14 && other.kind == ControllerKind::Cc14 && number == other.number);
    }
    // Outside Control Changes the kinds must match: every bend on a channel is one controller,
    // while NRPNs also need the same number, so NRPN 20 and CC 20 differ.
    if (kind != other.kind) return false;
    return kind == ControllerKind::Bend || number == other.number;
}

int LargestNumber(ControllerKind kind) {
    switch (kind) {
    // A cc14's MSB stops at 31 so that its LSB, 32 above, stays at or below 63.
    case ControllerKind::Cc14:
        return 31;
    case ControllerKind::Nrpn:
        return 16383;
    case ControllerKind::Bend:
        return 0;
    default:
        return 127;
    }
}

bool ValidSource(const ControllerSource& source) {
    // The channel must be 1..16 and the number 0..LargestNumber; bend therefore allows only number
    // 0.
    return source.channel >= 1 && source.channel <= 16 && source.number >= 0 &&
           source.number <= LargestNumber(source.kind);
}

std::string SourceText(const ControllerSource& source) {
    const std::string channel = " on channel " + std::to_string(source.channel);
    switch (source.kind) {
    case ControllerKind::Relative64:
    case ControllerKind::Relative2c:
        return "CC " + std::to_string(source.number) + " (relative)" + channel;
    case ControllerKind::Cc14:
        return "CC " + std::to_string(source.number) + "/" + std::to_string(source.number + 32) + channel;
    case ControllerKind::Nrpn:
        return "NRPN " + std::to_string(source.number) + channel;
    case ControllerKind::Bend:
        return "pitch bend" + channel;
    default:
        return "CC " + std::to_string(source.number) + channel;
    }
}

bool SameTarget(std::string_view a, std::string_view b) {
    return TargetKey(a) == TargetKey(b);
}

// Removes every mapping that shares the target or the controller, then appends the new one at the
// end; because the bridge uses the first matching mapping, this order matters.
std::vector<ControllerMapping> ControllerSetup::Map(const ControllerMapping& mapping) {
    std::vector<ControllerMapping> replaced;
    std::erase_if(mappings, [&](const ControllerMapping& m) {
        const bool goes = SameTarget(m.target, mapping.target) || m.source.SameController(mapping.source);
        if (goes) replaced.push_back(m);
        return goes;
    });
    mappings.push_back(mapping);
    return replaced;
}

bool ControllerSetup::Forget(std::string_view target) {
    // erase_if returns the number of mappings removed, so the result is true only if at least one
    // went.
    return std::erase_if(mappings, [&](const ControllerMapping& m) { return SameTarget(m.target, target); }) > 0;
}

bool ControllerSetup::ForgetSource(const ControllerSource& source) {
    return std::erase_if(mappings, [&](const ControllerMapping& m) { return m.source.SameController(source); }) > 0;
}

const ControllerMapping* ControllerSetup::ForTarget(std::string_view target) const {
    const auto found = std::find_if(mappings.begin(), mappings.end(),
                                    [&](const ControllerMapping& m) { return SameTarget(m.target, target); });
    return found == mappings.end() ? nullptr : &*found;
}

std::vector<uint8_t> ControllerSetupBytes(const ControllerSetup& setup) {
    std::string text(kHeading);
    // Written as is, but the parser trims the value, so blanks at either end of a device name
    // don't survive a round trip.
    text += "ControllerIn=" + setup.controllerIn + "\n";
    text += std::string("PassThrough=") + (setup.passThrough ? "1" : "0") + "\n";
    for (const ControllerMapping& m : setup.mappings)
        text += "Map=" + std::string(KindName(m.source.kind)) + " " + std::to_string(m.source.channel) + " " +
                std::to_string(m.source.number) + " " + m.target + "\n";
    return {text.begin(), text.end()};
}

ControllerSetupRead ParseControllerSetup(std::string_view text) {
    ControllerSetup setup;
    size_t number = 0;
    // Lines are counted from 1, blank and comment lines included, so a reported line number
    // matches the file.
    while (!text.empty()) {
        ++number;
        // A last line with no newline is still read whole.
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A CR before the LF is dropped, so files with CRLF endings read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank and '#' lines are skipped before the control-character check, so a comment may
        // contain tabs.
        if (Trimmed(line).empty() || Trimmed(line).front() == '#') continue;
        // The first bad line returns with no setup, so a partly read file never yields mappings.
        if (HasControlCharacters(line)) return {std::nullopt, LineFailure(number, "holds control characters")};
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return {std::nullopt, LineFailure(number, "is no setting")};
        const std::string_view key = Trimmed(line.substr(0, equals));
        // The value is left untrimmed here; NextWord and Trimmed strip it as each setting needs.
        std::string_view value = line.substr(equals + 1);
        if (key == "ControllerIn") {
            // A later ControllerIn line overrides an earlier one.
            setup.controllerIn = std::string(Trimmed(value));
        } else if (key == "PassThrough") {
            const std::string_view flag = Trimmed(value);
            if (flag != "0" && flag != "1") return {std::nullopt, LineFailure(number, "PassThrough is 0 or 1")};
            setup.passThrough = flag == "1";
        } else if (key == "Map") {
            ControllerMapping mapping;
            const std::string_view kindWord = NextWord(value);
            const auto kind = KindFromName(kindWord);
            if (!kind) return {std::nullopt, LineFailure(number, "no kind \"" + std::string(kindWord) + "\"")};
            const auto channel = WholeNumber(NextWord(value));
            const auto controller = WholeNumber(NextWord(value));
            // The placeholders only fill the struct; a missing channel or number still fails
            // through the checks on the next line. For example, "cc14 1 40" fails because 40
            // exceeds 31.
            mapping.source = {*kind, channel.value_or(0), controller.value_or(-1)};
            if (!channel || !controller || !ValidSource(mapping.source))
                return {std::nullopt, LineFailure(number, "the channel or number is out of range")};
            mapping.target = std::string(Trimmed(value));
            // Only a colon is required here; the target is not checked against any patch.
            if (mapping.target.find(':') == std::string::npos)
                return {std::nullopt, LineFailure(number, "names no block: parameter")};
            // Adding through Map means a later line replaces an earlier one that has the same
            // target or controller.
            setup.Map(mapping);
        } else {
            return {std::nullopt, LineFailure(number, "no setting \"" + std::string(key) + "\"")};
        }
    }
    return {std::move(setup), {}};
}

ControllerSetupRead ReadControllerSetup(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Reading one byte past the limit is how an oversized file is detected below.
    if (const int error = ReadFileQuietly(path, kControllerSetupLimit + 1, bytes, FileKinds::RegularOnly)) {
        // A missing file gives an empty default setup and no failure.
        if (error == ENOENT) return {ControllerSetup{}, {}};
        return {std::nullopt, FileErrorText(error)};
    }
    if (bytes.size() > kControllerSetupLimit) return {std::nullopt, "the file is longer than 1 MiB"};
    return ParseControllerSetup(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool WriteControllerSetup(const std::string& path, const ControllerSetup& setup) {
    return WriteFileReplacing(path, ControllerSetupBytes(setup), FileKinds::RegularOnly);
}

std::string ControllerSetupPath(const std::string& settingsPath) {
    return SiblingPath(settingsPath, ".controllers");
}
