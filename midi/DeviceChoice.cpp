/*
 * Matches a remembered device name against the current lists by reducing names to keys without the
 * numbers a replug changes. DeviceKey strips an ALSA name's trailing CLIENT:PORT numbers or a JACK
 * client's -NN suffix, keeping the API prefix, and SameDevice compares those keys. ResolveDevice
 * searches twice, with exact equality first and then with SameDevice, and in each pass it tries
 * the stored index before scanning. NameToRemember and FollowChosenDevices apply this to the out
 * and in lists.
 */
#include "midi/DeviceChoice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kAlsaPrefix = "ALSA: ";
constexpr std::string_view kJackPrefix = "JACK: ";

// Empty text is not digits, so "X :1" keeps its last word.
bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// An ALSA port name ends with " CLIENT:PORT", the sequencer's numbers for it.
std::string_view WithoutAlsaNumbers(std::string_view name) {
    // For "VF-1:VF-1 MIDI 1 20:0" the last word is "20:0", both sides are digits, and the result
    // is "VF-1:VF-1 MIDI 1".
    const size_t blank = name.rfind(' ');
    if (blank == std::string_view::npos) return name;
    const std::string_view numbers = name.substr(blank + 1);
    const size_t colon = numbers.find(':');
    if (colon == std::string_view::npos || !Digits(numbers.substr(0, colon)) ||
        !Digits(numbers.substr(colon + 1)))
        return name;
    return name.substr(0, blank);
}

// JACK names a client whose name is taken NAME-01, NAME-02, ...; a port is CLIENT:PORT.
std::string WithoutJackSuffix(std::string_view name) {
    // For "vunit-01:in" the client is "vunit-01", with '-' at size-3 and "01" digits, giving
    // "vunit:in". With no colon the whole name is the client, and only exactly two digits after a
    // dash count.
    const size_t colon = name.find(':');
    const std::string_view client = name.substr(0, colon);
    // The size of at least 4 ensures that at least one character stays before "-NN".
    if (client.size() < 4 || client[client.size() - 3] != '-' || !Digits(client.substr(client.size() - 2)))
        return std::string(name);
    std::string key(client.substr(0, client.size() - 3));
    if (colon != std::string_view::npos) key += name.substr(colon);
    return key;
}

std::string DeviceKey(std::string_view name) {
    if (name.starts_with(kAlsaPrefix))
        return std::string(kAlsaPrefix) + std::string(WithoutAlsaNumbers(name.substr(kAlsaPrefix.size())));
    if (name.starts_with(kJackPrefix))
        return std::string(kJackPrefix) + WithoutJackSuffix(name.substr(kJackPrefix.size()));
    // A name without an API's prefix may be either kind.
    return WithoutJackSuffix(WithoutAlsaNumbers(name));
}

} // namespace

bool SameDevice(const std::string& a, const std::string& b) {
    // Equal names skip building keys.
    return a == b || DeviceKey(a) == DeviceKey(b);
}

DeviceChoice ResolveDevice(const std::vector<std::string>& names, int storedIndex,
                           const std::string& remembered) {
    using Outcome = DeviceChoice::Outcome;
    const bool standsAtIndex = storedIndex >= 0 && static_cast<size_t>(storedIndex) < names.size();
    // With no name, the stored index is returned unchecked, even when it is out of range.
    if (remembered.empty()) return {storedIndex, Outcome::Unnamed};
    // The exact name first, so that of two alike interfaces the one chosen is found, wherever it
    // stands now; then the name as a replug changes it.
    for (const auto same : {+[](const std::string&a, const std::string&b) { return a == b; }, &SameDevice}) {
        if (standsAtIndex && same(names[storedIndex], remembered)) return {storedIndex, Outcome::Kept};
        for (size_t i = 0; i < names.size(); ++i)
            if (same(names[i], remembered)) return {static_cast<int>(i), Outcome::Moved};
    }
    return {storedIndex, standsAtIndex ? Outcome::Replaced : Outcome::Gone};
}

std::string NameToRemember(const DeviceChoice& choice, const std::vector<std::string>& names,
                           const std::string& remembered) {
    using Outcome = DeviceChoice::Outcome;
    const bool listed = choice.index >= 0 && static_cast<size_t>(choice.index) < names.size();
    // An Unnamed choice at a listed index returns that device's current name, so a name starts
    // being remembered from then on.
    if (choice.outcome == Outcome::Gone || choice.outcome == Outcome::Replaced || !listed) return remembered;
    return names[choice.index];
}

bool FollowedDevices::AnyReplaced() const {
    return out.outcome == DeviceChoice::Outcome::Replaced || in.outcome == DeviceChoice::Outcome::Replaced;
}

bool FollowedDevices::AnyMoved() const {
    return out.outcome == DeviceChoice::Outcome::Moved || in.outcome == DeviceChoice::Outcome::Moved;
}

FollowedDevices FollowChosenDevices(const std::vector<std::string>& outNames,
                                    const std::vector<std::string>& inNames, const ChosenDevices& chosen) {
    FollowedDevices followed;
    followed.out = ResolveDevice(outNames, chosen.outIndex, chosen.outName);
    followed.in = ResolveDevice(inNames, chosen.inIndex, chosen.inName);
    // NameToRemember needs each outcome, so both devices are resolved first.
    followed.outName = NameToRemember(followed.out, outNames, chosen.outName);
    followed.inName = NameToRemember(followed.in, inNames, chosen.inName);
    return followed;
}
