#include "midi/VF1Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/FileIO.h"
#include "model/Report.h"

namespace {

std::string& SettingsPath() {
    static std::string path = "settings.cfg";
    return path;
}

// What the lookup passed over, not yet said.
std::string& PendingNotice() {
    static std::string notice;
    return notice;
}

void ShowPendingNotice() {
    if (const std::string notice = VF1Settings::TakeNotice(); !notice.empty())
        ShowMessage(notice, MessageStyle::Info);
}

std::unique_ptr<VF1Settings>& InstancePtr() {
    static std::unique_ptr<VF1Settings> instance;
    return instance;
}

// The decimal value of two characters, as the file's reader takes them.
int TwoDigits(const char* c) {
    return std::atoi(std::string(c, 2).c_str());
}

// The labels are read past without being compared.
VF1Settings::Values FromText(const char* text) {
    return {TwoDigits(text + 6), TwoDigits(text + 15), TwoDigits(text + 25), "", ""};
}

// Makes the folder a new settings file goes into, and the folders above it, as the user's alone.
void MakeFolderFor(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (at == std::string::npos) return;
    }
}

// The names file is a few lines of KEY=VALUE; anything longer than this is not one.
constexpr size_t kNamesFileLimit = 4096;

std::string NamesText(const VF1Settings::Values& v) {
    // A name with a line break in it cannot be kept; the device is then found by its index alone.
    const auto keepable = [](const std::string& name) {
        return name.find_first_of("\r\n") == std::string::npos ? name : std::string();
    };
    return Format("InIdx=%d\nInName=%s\nOutIdx=%d\nOutName=%s\n", v.inIdx, keepable(v.inName).c_str(),
                  v.outIdx, keepable(v.outName).c_str());
}

// Takes the names that were written for the indexes values holds.
void ReadNames(const std::string& settingsPath, VF1Settings::Values& values) {
    std::vector<uint8_t> bytes;
    if (ReadFileQuietly(VF1Settings::NamesPath(settingsPath), kNamesFileLimit + 1, bytes,
                        FileKinds::RegularOnly) != 0 ||
        bytes.size() > kNamesFileLimit)
        return;
    const std::string text(bytes.begin(), bytes.end());
    std::string inIdx, inName, outIdx, outName;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "InIdx") inIdx = value;
        else if (key == "InName") inName = value;
        else if (key == "OutIdx") outIdx = value;
        else if (key == "OutName") outName = value;
    }
    if (inIdx == std::to_string(values.inIdx)) values.inName = inName;
    if (outIdx == std::to_string(values.outIdx)) values.outName = outName;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

void VF1Settings::SetPath(std::string path, std::string notice) {
    SettingsPath() = std::move(path);
    PendingNotice() = std::move(notice);
}

std::string VF1Settings::TakeNotice() {
    return std::exchange(PendingNotice(), {});
}

const std::string& VF1Settings::Path() {
    return SettingsPath();
}

std::string VF1Settings::PathFor(const Places& places) {
    if (!places.given.empty()) return places.given;
    if (places.inWorkingFolder) return "settings.cfg";
    // The configuration folder's variable counts only when it holds an absolute path.
    if (places.configHome.starts_with('/')) return places.configHome + "/quellin/settings.cfg";
    if (!places.home.empty()) return places.home + "/.config/quellin/settings.cfg";
    return "settings.cfg";
}

namespace {

// What a file at a settings path is to the program.
struct Inspection {
    enum class State {
        Missing,
        Ours,        // it holds the three values (maybe followed by a line break)
        OursDamaged, // it begins as ours but does not read as such, or is empty: ours to start again
        NotOurs,     // another program's, or no regular file: never written
    };
    State state = State::Missing;
    VF1Settings::Values values;
    std::vector<uint8_t> bytes; // as read
    std::string reason;         // why it is not ours
};

// A settings file is read this far: enough for the values and whatever follows them.
constexpr size_t kSettingsReadLimit = 4096;
constexpr const char* kOwnStart = "DevID=";

// Reads the file at path without ever waiting on a pipe or a device, and says what it is.
Inspection Inspect(const std::string& path) {
    using State = Inspection::State;
    Inspection file;
    const int error = ReadFileQuietly(path, kSettingsReadLimit, file.bytes, FileKinds::RegularOnly);
    if (error == ENOENT) return file;
    if (error != 0) {
        file.state = State::NotOurs;
        file.reason = FileErrorText(error);
        return file;
    }
    const std::string text(file.bytes.begin(), file.bytes.end());
    if (!text.empty() && !text.starts_with(kOwnStart)) {
        file.state = State::NotOurs;
        file.reason = Format("it does not begin with \"%s\"", kOwnStart);
        return file;
    }
    // The values, written with their labels in 27 bytes; an editor may have ended the line.
    const bool readable = text.size() >= static_cast<size_t>(kSettingsFileSize) &&
                          text.find_first_not_of(" \t\r\n", kSettingsFileSize) == std::string::npos;
    file.state = readable ? State::Ours : State::OursDamaged;
    if (readable) file.values = FromText(text.c_str());
    return file;
}

std::string NotOursText(const std::string& path, const std::string& reason) {
    return Format("\"%s\" is not a settings file of Quellin's (%s), so it was left as it is.", path.c_str(),
                  reason.c_str());
}

} // namespace

VF1Settings::Location VF1Settings::Locate(const std::string& given) {
    using State = Inspection::State;
    Location location;
    if (!given.empty()) {
        const Inspection file = Inspect(given);
        if (file.state == State::NotOurs) location.refusal = NotOursText(given, file.reason);
        else location.path = given;
        return location;
    }
    const Inspection working = Inspect("settings.cfg");
    Places places{"", working.state == State::Ours || working.state == State::OursDamaged,
                  Environment("XDG_CONFIG_HOME"), Environment("HOME")};
    if (places.home.empty())
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) places.home = user->pw_dir;
    location.path = PathFor(places);
    if (location.path != "settings.cfg" && Inspect(location.path).state == State::NotOurs) {
        // Not even the configuration folder's file is ours: this run keeps its settings to itself.
        location.notice = NotOursText(location.path, Inspect(location.path).reason) +
                          "  The settings are not kept this time.";
        location.path.clear();
    }
    if (working.state == State::NotOurs)
        location.notice = Format(
            "The file \"settings.cfg\" in the working folder is not a settings file of Quellin's (%s), so "
            "it was left as it is.  %s",
            working.reason.c_str(),
            location.path.empty()
                ? "The settings are not kept this time."
                : Format("The settings are kept in \"%s\".", location.path.c_str()).c_str());
    return location;
}

VF1Settings& VF1Settings::Instance() {
    auto& instance = InstancePtr();
    ShowPendingNotice();
    if (!instance) instance.reset(new VF1Settings());
    return *instance;
}

void VF1Settings::Release() {
    InstancePtr().reset();
}

VF1Settings::VF1Settings() {
    const std::string& path = SettingsPath();
    if (path.empty()) return;
    Inspection file = Inspect(path);
    using State = Inspection::State;
    switch (file.state) {
    case State::Ours:
        DevID = file.values.devId;
        InIdx = file.values.inIdx;
        OutIdx = file.values.outIdx;
        ReadNames(path, file.values);
        InName = std::move(file.values.inName);
        OutName = std::move(file.values.outName);
        stored = std::move(file.bytes);
        break;
    case State::Missing:
    case State::OursDamaged:
        // Start again from zeros and an empty file. Nothing is reported.
        MakeFolderFor(path);
        WriteFileSafely(path, {}, FileKinds::RegularOnly);
        break;
    case State::NotOurs:
        // Someone else's file, found after the lookup: never written.
        kept = false;
        break;
    }
    std::vector<uint8_t> names;
    if (ReadFileQuietly(NamesPath(path), kNamesFileLimit + 1, names, FileKinds::RegularOnly) == 0)
        storedNames = std::move(names);
}

std::optional<VF1Settings::Values> VF1Settings::ReadValues() {
    ShowPendingNotice();
    if (SettingsPath().empty()) return std::nullopt;
    Inspection file = Inspect(SettingsPath());
    if (file.state != Inspection::State::Ours) return std::nullopt;
    ReadNames(SettingsPath(), file.values);
    return file.values;
}

std::string VF1Settings::NamesPath(const std::string& settingsPath) {
    return SiblingPath(settingsPath, ".devices");
}

VF1Settings::~VF1Settings() = default;

void VF1Settings::Save() {
    if (!kept || SettingsPath().empty()) return;
    const std::string text = Format("DevID=%.2d;InIdx=%.2d;OutIdx=%.2d", DevID, InIdx, OutIdx);
    const std::string names = NamesText({DevID, InIdx, OutIdx, InName, OutName});
    // What the files hold already is not written again: a file of ours keeps its bytes as they are
    // (an ended line, say) while its values stay.
    const bool same = stored.size() >= text.size() && std::equal(text.begin(), text.end(), stored.begin()) &&
                      Inspect(SettingsPath()).state == Inspection::State::Ours;
    if (!same) {
        // A settings file that can't be written is not reported: the next start falls back to zeros.
        WriteFileSafely(SettingsPath(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                        FileKinds::RegularOnly);
        stored.assign(text.begin(), text.end());
    }
    if (storedNames != std::vector<uint8_t>(names.begin(), names.end())) {
        WriteFileReplacing(NamesPath(SettingsPath()),
                           std::span(reinterpret_cast<const uint8_t*>(names.data()), names.size()),
                           FileKinds::RegularOnly);
        storedNames.assign(names.begin(), names.end());
    }
}
