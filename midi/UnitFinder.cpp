#include "midi/UnitFinder.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "midi/MidiDriver.h"
#include "midi/SysExMessages.h"
#include "model/Report.h"
#include "model/SysEx.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDeviceIds = 32;
// No message the search waits for is longer: a longer one is not the answer.
constexpr size_t kLongestAnswer = kGlobalReplySize;

struct Answer {
    unsigned in;
    int deviceId;
    Clock::time_point at;
};

// What the In devices hear: each one's bytes gathered into messages, and the checked answers.
class Answers {
  public:
    explicit Answers(size_t ins) : gathering(ins) {}

    // A listener's thread: bytes of one In device, in whatever pieces the transport gives.
    void Hear(unsigned in, const uint8_t* bytes, size_t n) {
        std::lock_guard lock(mutex);
        Gathering& g = gathering[in];
        for (size_t i = 0; i < n; ++i) {
            switch (ClassifySysExByte(bytes[i], g.open)) {
            case SysExByte::Start:
                g.message.assign(1, bytes[i]);
                g.open = true;
                break;
            case SysExByte::Data:
                if (g.message.size() < kLongestAnswer) g.message.push_back(bytes[i]);
                else g.open = false; // too long to be the answer
                break;
            case SysExByte::End:
                g.message.push_back(bytes[i]);
                g.open = false;
                if (const std::optional<int> id = GlobalReplyDeviceId(g.message))
                    answers.push_back({in, *id, Clock::now()});
                break;
            case SysExByte::Interrupt:
                g.open = false;
                break;
            case SysExByte::Skip:
                break;
            }
        }
    }
    size_t Count() const {
        std::lock_guard lock(mutex);
        return answers.size();
    }
    std::vector<Answer> From(size_t first) const {
        std::lock_guard lock(mutex);
        return {answers.begin() + static_cast<long>(std::min(first, answers.size())), answers.end()};
    }

  private:
    struct Gathering {
        std::vector<uint8_t> message;
        bool open = false;
    };
    mutable std::mutex mutex;
    std::vector<Gathering> gathering;
    std::vector<Answer> answers;
};

std::vector<uint8_t> Requests(const std::vector<int>& ids) {
    std::vector<uint8_t> bytes;
    for (int id : ids) {
        const std::vector<uint8_t> request = GlobalRequestMessage(id);
        bytes.insert(bytes.end(), request.begin(), request.end());
    }
    return bytes;
}

// The requests on one Out device, through the driver's output, opened for them alone.
bool SendOn(MidiDriver& driver, unsigned out, const std::vector<uint8_t>& bytes, const FindTimings& timings) {
    if (driver.OpenOutput(out, nullptr) != kMidiOk) return false;
    MidiLongMessage message;
    message.data = bytes.data();
    message.size = bytes.size();
    bool sent = driver.PrepareLong(message) == kMidiOk && driver.SendLong(message) == kMidiOk;
    const auto end = Clock::now() + std::chrono::milliseconds(timings.sent);
    while (sent && !message.done.load() && message.failure.load() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sent = sent && message.done.load();
    if (message.prepared) driver.UnprepareLong(message);
    driver.CloseOutput();
    return sent;
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// Waits until done() holds or the time runs out; true when done() held.
template <class Done> bool WaitUntil(Clock::time_point end, Done done) {
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

std::vector<FoundUnit> FindUnits(MidiDriver& driver, int configuredId, const FindTimings& timings) {
    const std::vector<std::string> outNames = driver.OutDeviceNames();
    const std::vector<std::string> inNames = driver.InDeviceNames();
    std::vector<unsigned> outs;
    for (unsigned i = 0; i < outNames.size(); ++i)
        if (outNames[i] != kInvalidDeviceName && !driver.BuiltInDevice(true, i)) outs.push_back(i);

    // The listeners and the talkers are opened side by side: on a MIDI server each is a client of
    // its own that waits for the server's cycles to take its connection, and those waits overlap.
    Answers answers(inNames.size());
    std::vector<std::future<std::unique_ptr<MidiListener>>> opening;
    for (unsigned i = 0; i < inNames.size(); ++i) {
        if (inNames[i] == kInvalidDeviceName || driver.BuiltInDevice(false, i)) continue;
        opening.push_back(std::async(std::launch::async, [&driver, &answers, i] {
            int rc = kMidiOk;
            return driver.Listen(
                i, [&answers, i](const uint8_t* bytes, size_t n, int64_t) { answers.Hear(i, bytes, n); }, rc);
        }));
    }
    std::vector<std::pair<unsigned, std::future<std::unique_ptr<MidiTalker>>>> talking;
    for (unsigned out : outs)
        talking.emplace_back(out, std::async(std::launch::async, [&driver, out] {
                                 int rc = kMidiOk;
                                 return driver.Talk(out, rc);
                             }));
    std::vector<std::unique_ptr<MidiListener>> listeners;
    for (auto& f : opening)
        if (auto listener = f.get()) listeners.push_back(std::move(listener));
    // A talker on every Out device that has one: the requests then go out on all of them back to
    // back; the others are opened, one at a time, for their requests.
    std::map<unsigned, std::unique_ptr<MidiTalker>> talkers;
    for (auto& [out, f] : talking)
        if (auto talker = f.get()) talkers[out] = std::move(talker);
    if (outs.empty() || listeners.empty()) return {};

    const auto sendOn = [&](unsigned out, const std::vector<uint8_t>& bytes) {
        const auto t = talkers.find(out);
        if (t != talkers.end()) t->second->Send(bytes.data(), bytes.size());
        else SendOn(driver, out, bytes, timings);
    };

    // The configured ID on every Out device, then the others.
    configuredId = std::clamp(configuredId, 0, kDeviceIds - 1);
    std::vector<int> others;
    for (int id = 0; id < kDeviceIds; ++id)
        if (id != configuredId) others.push_back(id);
    const std::vector<uint8_t> first = Requests({configuredId});
    for (unsigned out : outs) sendOn(out, first);
    const Clock::time_point firstSent = Clock::now();
    const std::vector<uint8_t> rest = Requests(others);
    for (unsigned out : outs) sendOn(out, rest);
    const Clock::time_point lastSent = Clock::now();

    // Answers keep the wait going a little while they come; while none has come, the wait is
    // a busy unit's.
    const auto limit = lastSent + std::chrono::milliseconds(timings.longest);
    const auto quiet = lastSent + std::chrono::milliseconds(timings.answers);
    Clock::time_point end = std::max(quiet, lastSent + std::chrono::milliseconds(timings.unanswered));
    size_t seen = 0;
    while (Clock::now() < std::min(end, limit)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<Answer> fresh = answers.From(seen);
        if (seen == 0 && !fresh.empty()) end = quiet;
        seen += fresh.size();
        for (const Answer& a : fresh) end = std::max(end, a.at + std::chrono::milliseconds(timings.afterAnswer));
    }

    // Each unit once, the configured ID's first; and how long the slowest took to answer.
    struct Unit {
        unsigned in;
        int deviceId;
        std::vector<unsigned> candidates; // Out devices, likeliest first
        size_t next = 0;
        std::optional<unsigned> out;
    };
    std::vector<Unit> units;
    Clock::duration slowest{};
    for (const Answer& a : answers.From(0)) {
        const bool known = std::any_of(units.begin(), units.end(),
                                       [&](const Unit& u) { return u.in == a.in && u.deviceId == a.deviceId; });
        slowest = std::max(slowest, a.at - (a.deviceId == configuredId ? firstSent : lastSent));
        if (!known) units.push_back({a.in, a.deviceId, {}, 0, std::nullopt});
    }
    std::stable_partition(units.begin(), units.end(), [&](const Unit& u) { return u.deviceId == configuredId; });
    if (units.empty()) return {};

    for (Unit& u : units) {
        u.candidates = outs;
        std::stable_sort(u.candidates.begin(), u.candidates.end(), [&](unsigned a, unsigned b) {
            return CommonPrefix(outNames[a], inNames[u.in]) > CommonPrefix(outNames[b], inNames[u.in]);
        });
        // A single Out device reached it: no need to ask again.
        if (outs.size() == 1) u.out = outs[0];
    }
    const auto window = std::max(std::chrono::milliseconds(timings.pairing),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(3 * slowest) +
                                     std::chrono::milliseconds(50));
    for (;;) {
        // One round: each unit still unpaired asks its next Out device, an ID on one Out device
        // at a time, so that an answer names the Out device it came through.
        std::map<unsigned, std::vector<int>> asked; // Out device -> IDs
        std::map<int, unsigned> askedOn;            // ID -> Out device
        for (Unit& u : units) {
            if (u.out || u.next >= u.candidates.size() || askedOn.count(u.deviceId)) continue;
            const unsigned out = u.candidates[u.next++];
            askedOn[u.deviceId] = out;
            asked[out].push_back(u.deviceId);
        }
        if (asked.empty()) break;
        const size_t mark = answers.Count();
        for (const auto& [out, ids] : asked) sendOn(out, Requests(ids));
        const auto answered = [&](const Unit& u) {
            for (const Answer& a : answers.From(mark))
                if (a.in == u.in && a.deviceId == u.deviceId) return true;
            return false;
        };
        WaitUntil(Clock::now() + window, [&] {
            return std::all_of(units.begin(), units.end(), [&](const Unit& u) {
                return u.out || !askedOn.count(u.deviceId) || answered(u);
            });
        });
        for (Unit& u : units)
            if (!u.out && askedOn.count(u.deviceId) && answered(u)) u.out = askedOn[u.deviceId];
    }

    std::vector<FoundUnit> found;
    for (const Unit& u : units)
        if (u.out) found.push_back({*u.out, u.in, u.deviceId});
    return found;
}

std::string FoundUnitText(const FoundUnit& unit, const std::vector<std::string>& outNames,
                          const std::vector<std::string>& inNames) {
    const auto name = [](const std::vector<std::string>& names, unsigned i) {
        return i < names.size() ? names[i] : std::string("?");
    };
    return Format("ID %d: Out \"%s\", In \"%s\"", unit.deviceId + 1, name(outNames, unit.out).c_str(),
                  name(inNames, unit.in).c_str());
}
